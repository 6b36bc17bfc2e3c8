/*
 * Builds the whole ELF file in one zero-filled buffer: header, section names, data, then the
 * section header table. The offsets are worked out first, since the header has to point at the
 * table near the end. Numbers are then stored through one helper that knows the byte order, and
 * fields left alone stay zero.
 */
#include "versionwriter/elfimage.h"

namespace elffile {

QByteArray buildImage(QByteArrayView name, const QByteArray &data, bool wide, bool bigEndian)
{
    // section 0 (none), 1 the names, 2 the data
    const QByteArray names = QByteArray(1, '\0') + ".shstrtab" + '\0' + name.toByteArray() + '\0';
    const qsizetype headerSize = wide ? 64 : 52;
    const qsizetype entrySize = wide ? 64 : 40;
    const qsizetype namesAt = headerSize;
    const qsizetype dataAt = namesAt + names.size();
    // Rounds up to a multiple of 8 for the table: an end at 101 gives 104.
    const qsizetype tableAt = (dataAt + data.size() + 7) / 8 * 8;
    QByteArray b(tableAt + 3 * entrySize, '\0');
    auto put = [&](qsizetype at, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // The 2-byte value 0x34 is stored as 00 34 in big-endian order and 34 00 in
            // little-endian.
            const int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
            b[at + i] = char((v >> shift) & 0xFF);
        }
    };
    const int word = wide ? 8 : 4;
    b.replace(0, 4, "\177ELF");
    b[4] = wide ? 2 : 1;
    b[5] = bigEndian ? 2 : 1;
    b[6] = 1;      // format version
    put(16, 1, 2); // relocatable
    put(20, 1, 4);
    put(wide ? 0x28 : 0x20, quint64(tableAt), word);
    put(wide ? 0x34 : 0x28, quint64(headerSize), 2);
    put(wide ? 0x3A : 0x2E, quint64(entrySize), 2);
    put(wide ? 0x3C : 0x30, 3, 2);
    put(wide ? 0x3E : 0x32, 1, 2);
    b.replace(namesAt, names.size(), names);
    b.replace(dataAt, data.size(), data);
    auto section = [&](int index, quint32 nameAt, quint32 type, qsizetype offset, qsizetype size) {
        const qsizetype e = tableAt + index * entrySize;
        put(e, nameAt, 4);
        put(e + 4, type, 4);
        // The flags and address before this field are word-sized, hence 8 + 2 * 8 = 0x18 or 8 + 2
        // * 4 = 0x10.
        put(e + (wide ? 0x18 : 0x10), quint64(offset), word);
        put(e + (wide ? 0x20 : 0x14), quint64(size), word);
    };
    section(1, 1, 3, namesAt, names.size()); // string table
    // Name offsets count from the leading zero byte: ".shstrtab" starts at 1 and its terminator is
    // at 10, so the data section's name starts at 11.
    section(2, 11, 1, dataAt, data.size());  // program data
    return b;
}

} // namespace elffile
