/*
 * Finds a section by name in an ELF file, reading only headers, names and the wanted bytes through
 * a ByteSource. section() first has readHeader() settle the word size, the byte order and the
 * place of the section table. find() depends on those members, so it may run only after
 * readHeader() has returned true. Short reads and numbers out of range end in false or nullopt.
 */
#include "platform/system/elffile.h"

#include <QtEndian>

namespace elffile {
namespace {

constexpr quint32 kNoBits = 8; // SHT_NOBITS: occupies no file space
constexpr quint32 kExtendedIndex = 0xFFFF;
constexpr qsizetype kMaxNameLength = 256;

class ElfReader
{
public:
    explicit ElfReader(const ByteSource &source) : m_source(source) {}

    bool readHeader()
    {
        const QByteArray h = m_source.read(0, 64);
        // 52 bytes are a whole 32-bit header. A 64-bit one needs all 64, which is tested once the
        // class byte is known.
        if (h.size() < 52 || !h.startsWith("\177ELF"))
            return false;
        m_wide = h[4] == 2;
        m_big = h[5] == 2;
        if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2) || (m_wide && h.size() < 64))
            return false;
        m_tableAt = m_wide ? u64(h, 0x28) : u32(h, 0x20);
        m_entrySize = u16(h, m_wide ? 0x3A : 0x2E);
        m_count = u16(h, m_wide ? 0x3C : 0x30);
        m_namesIndex = u16(h, m_wide ? 0x3E : 0x32);
        // The entry size is the stride between headers, so a larger one is accepted, but not one
        // too small for the fields that header() reads. A table offset of 0 means that the file
        // has no section headers.
        if (m_entrySize < (m_wide ? 64u : 40u) || m_tableAt == 0)
            return false;
        return readExtendedCounts();
    }

    std::optional<QByteArray> find(QByteArrayView name, qsizetype maxSize) const
    {
        const std::optional<Header> names = header(m_namesIndex);
        if (!names || names->type == kNoBits)
            return std::nullopt;
        // Section 0 is the reserved null entry and is skipped.
        for (quint32 i = 1; i < m_count; ++i) {
            const std::optional<Header> s = header(i);
            if (!s || s->nameOffset >= names->size)
                return std::nullopt;
            // One byte more than the name is read so that the closing NUL takes part in the
            // comparison; otherwise ".text" would match the start of ".text2".
            const QByteArray candidate =
                m_source.read(names->offset + s->nameOffset, name.size() + 1);
            if (candidate != name.toByteArray() + '\0')
                continue;
            // The first section with the name decides: if it has no file data or is too large, the
            // search does not go on to a later one.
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
        // An oversized count becomes 0, which the final test rejects: 70000 exceeds the limit of
        // 65536 and fails, while 65400 is kept.
        if (m_count == 0)
            m_count = zero->size > kMaxSections ? 0 : quint32(zero->size);
        if (m_namesIndex == kExtendedIndex)
            m_namesIndex = zero->link;
        return m_count > 0 && m_namesIndex < m_count;
    }

    std::optional<Header> header(quint32 index) const
    {
        // The index is widened to 64 bits so that the product with the entry size cannot wrap.
        const QByteArray e =
            m_source.read(m_tableAt + quint64(index) * m_entrySize, m_wide ? 64 : 40);
        if (e.size() < (m_wide ? 64 : 40))
            return std::nullopt;
        Header h;
        h.nameOffset = u32(e, 0);
        h.type = u32(e, 4);
        h.offset = m_wide ? u64(e, 0x18) : u32(e, 0x10);
        h.size = m_wide ? u64(e, 0x20) : u32(e, 0x14);
        h.link = u32(e, m_wide ? 0x28 : 0x18);
        return h;
    }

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

    // Held by reference, so the source must outlive the reader.
    const ByteSource &m_source;
    bool m_wide = false;
    bool m_big = false;
    quint64 m_tableAt = 0;
    quint32 m_entrySize = 0;
    quint32 m_count = 0;
    quint32 m_namesIndex = 0;
};

} // namespace

bool looksLikeElf(const ByteSource &source)
{
    return source.read(0, 4) == "\177ELF";
}

std::optional<QByteArray> section(const ByteSource &source, QByteArrayView name, qsizetype maxSize)
{
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return std::nullopt;
    ElfReader reader(source);
    if (!reader.readHeader())
        return std::nullopt;
    return reader.find(name, maxSize);
}

} // namespace elffile
