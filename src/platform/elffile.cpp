/*
 * Finds one named section in an ELF image read through a ByteSource, and can also build a small
 * three-section image in memory. section() creates an ElfReader, whose readHeader() has to succeed
 * before find() runs, because it settles the word size, byte order and table position that the
 * later reads depend on. Section headers and names are fetched one at a time as the search reaches
 * them. Short reads and inconsistent headers end in nullopt, so the caller cannot tell a missing
 * section from a damaged image.
 */
#include "platform/elffile.h"

#include <QtEndian>

namespace elffile {
namespace {

constexpr quint32 kNoBits = 8; // SHT_NOBITS: occupies no file space
// In the name-table index field this value is a marker, not an index: the real one is in the link
// field of section header 0.
constexpr quint32 kExtendedIndex = 0xFFFF;
constexpr qsizetype kMaxNameLength = 256;

class ElfReader
{
public:
    // Keeps only a reference, so the source must outlive the reader.
    explicit ElfReader(const ByteSource &source) : m_source(source) {}

    bool readHeader()
    {
        const QByteArray h = m_source.read(0, 64);
        // 52 bytes is a whole 32-bit header, and a tiny 32-bit image may hold less than the 64
        // asked for. The 64-byte minimum for wide images is checked below, once the class byte is
        // known.
        if (h.size() < 52 || !h.startsWith("\x7f" "ELF"))
            return false;
        m_wide = h[4] == 2;
        m_big = h[5] == 2;
        if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2) || (m_wide && h.size() < 64))
            return false;
        m_tableAt = m_wide ? u64(h, 0x28) : u32(h, 0x20);
        m_entrySize = u16(h, m_wide ? 0x3A : 0x2E);
        m_count = u16(h, m_wide ? 0x3C : 0x30);
        m_namesIndex = u16(h, m_wide ? 0x3E : 0x32);
        // Entries may be larger than the fields read here, since the size serves as the stride,
        // but not smaller. A table offset of 0 means the image has no section table.
        if (m_entrySize < (m_wide ? 64u : 40u) || m_tableAt == 0)
            return false;
        return readExtendedCounts();
    }

    std::optional<QByteArray> find(QByteArrayView name, qsizetype maxSize) const
    {
        const std::optional<Header> names = header(m_namesIndex);
        if (!names || names->type == kNoBits)
            return std::nullopt;
        // Section 0 is the reserved null entry, so the search starts at 1.
        for (quint32 i = 1; i < m_count; ++i) {
            const std::optional<Header> s = header(i);
            if (!s || s->nameOffset >= names->size)
                return std::nullopt;
            // Reading one byte more than the name brings in its terminator: a search for ".text"
            // reads ".text." from ".text.hot" and does not match.
            const QByteArray candidate =
                m_source.read(names->offset + s->nameOffset, name.size() + 1);
            if (candidate != name.toByteArray() + '\0')
                continue;
            // The first section of that name decides the result. Its size comes from the image, so
            // it is held against maxSize before any buffer of that size is requested.
            if (s->type == kNoBits || s->size > quint64(maxSize))
                return std::nullopt;
            const QByteArray bytes = m_source.read(s->offset, qsizetype(s->size));
            if (bytes.size() != qsizetype(s->size))
                return std::nullopt;
            return bytes;
        }
        return std::nullopt;
    }

private:
    struct Header
    {
        quint32 nameOffset = 0;
        quint32 type = 0;
        quint64 offset = 0;
        quint64 size = 0;
        quint32 link = 0;
    };

    // A file with more sections than a 16-bit field holds keeps the count
    // and the name-table index in section header 0.
    bool readExtendedCounts()
    {
        if (m_count != 0 && m_namesIndex != kExtendedIndex)
            return m_count <= kMaxSections && m_namesIndex < m_count;
        const std::optional<Header> zero = header(0);
        if (!zero)
            return false;
        // A count beyond kMaxSections is turned into 0, which the final check refuses.
        if (m_count == 0)
            m_count = zero->size > kMaxSections ? 0 : quint32(zero->size);
        if (m_namesIndex == kExtendedIndex)
            m_namesIndex = zero->link;
        return m_count > 0 && m_namesIndex < m_count;
    }

    std::optional<Header> header(quint32 index) const
    {
        // The index is widened before multiplying so that the product cannot wrap at 32 bits.
        const QByteArray e = m_source.read(m_tableAt + quint64(index) * m_entrySize,
                                           m_wide ? 64 : 40);
        if (e.size() < (m_wide ? 64 : 40))
            return std::nullopt;
        Header h;
        h.nameOffset = u32(e, 0);
        h.type = u32(e, 4);
        // Flags and address come before the offset and take 8 bytes each in the wide layout, which
        // shifts the later fields.
        h.offset = m_wide ? u64(e, 0x18) : u32(e, 0x10);
        h.size = m_wide ? u64(e, 0x20) : u32(e, 0x14);
        h.link = u32(e, m_wide ? 0x28 : 0x18);
        return h;
    }

    // The three readers do no bounds check; callers must have made sure that the whole value lies
    // inside b.
    quint16 u16(const QByteArray &b, qsizetype at) const
    {
        return m_big ? qFromBigEndian<quint16>(b.constData() + at)
                     : qFromLittleEndian<quint16>(b.constData() + at);
    }
    quint32 u32(const QByteArray &b, qsizetype at) const
    {
        return m_big ? qFromBigEndian<quint32>(b.constData() + at)
                     : qFromLittleEndian<quint32>(b.constData() + at);
    }
    quint64 u64(const QByteArray &b, qsizetype at) const
    {
        return m_big ? qFromBigEndian<quint64>(b.constData() + at)
                     : qFromLittleEndian<quint64>(b.constData() + at);
    }

    const ByteSource &m_source;
    bool m_wide = false;
    bool m_big = false;
    quint64 m_tableAt = 0;
    quint32 m_entrySize = 0;
    quint32 m_count = 0;
    quint32 m_namesIndex = 0;
};

} // namespace

// Lays out header, names, data and then the section table, rounded up to 8. For a wide image with
// the name ".x" and 5 data bytes, the names take 14 bytes at 64, the data starts at 78, the table
// at 88, and the total is 280.
QByteArray buildImage(QByteArrayView name, const QByteArray &data, bool wide, bool bigEndian)
{
    // section 0 (none), 1 the names, 2 the data
    const QByteArray names = QByteArray(1, '\0') + ".shstrtab" + '\0' + name.toByteArray() + '\0';
    const qsizetype headerSize = wide ? 64 : 52;
    const qsizetype entrySize = wide ? 64 : 40;
    const qsizetype namesAt = headerSize;
    const qsizetype dataAt = namesAt + names.size();
    const qsizetype tableAt = (dataAt + data.size() + 7) / 8 * 8;
    QByteArray b(tableAt + 3 * entrySize, '\0');
    // Writes the low bytes of v in the chosen order: the value 1 in 2 bytes becomes 00 01 when
    // big-endian and 01 00 otherwise.
    auto put = [&](qsizetype at, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
            b[at + i] = char((v >> shift) & 0xFF);
        }
    };
    const int word = wide ? 8 : 4;
    b.replace(0, 4, "\x7f" "ELF");
    b[4] = wide ? 2 : 1;
    b[5] = bigEndian ? 2 : 1;
    b[6] = 1; // format version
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
        put(e + (wide ? 0x18 : 0x10), quint64(offset), word);
        put(e + (wide ? 0x20 : 0x14), quint64(size), word);
    };
    // Name offsets count from the start of names: 1 skips the leading zero, and 11 also skips the
    // nine characters of ".shstrtab" and its terminator. Changing that string means changing the
    // 11.
    section(1, 1, 3, namesAt, names.size()); // string table
    section(2, 11, 1, dataAt, data.size());  // program data
    return b;
}

bool looksLikeElf(const ByteSource &source)
{
    return source.read(0, 4) == "\x7f" "ELF";
}

std::optional<QByteArray> section(const ByteSource &source, QByteArrayView name,
                                  qsizetype maxSize)
{
    // An empty name would match any unnamed section, and the upper limit bounds the read made for
    // each candidate.
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return std::nullopt;
    ElfReader reader(source);
    if (!reader.readHeader())
        return std::nullopt;
    return reader.find(name, maxSize);
}

} // namespace elffile
