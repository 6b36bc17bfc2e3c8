/*
 * Extracts the version resource of a PE file through a ByteSource without loading the whole file.
 * readHeaders() must succeed first, since it records the extent of the resource tree and the
 * section table. versionData() then walks the tree, and its reads pass through readRva(), which
 * uses that table to turn virtual addresses into file offsets. A read that cannot be met in full
 * yields empty bytes, which the callers turn into nullopt.
 */
#include "platform/system/pefile.h"

#include <QtEndian>

#include <vector>

namespace pefile {
namespace {

constexpr quint32 kResourceTypeVersion = 16;
// In a resource entry this bit marks a target as a subdirectory, or a name as a string reference
// instead of a numeric id.
constexpr quint32 kHighBit = 0x80000000u;
constexpr int kMaxSections = 96;
constexpr int kDirectoryHeader = 16;
constexpr int kDirectoryEntry = 8;

// There is no bounds check here or in get32, so callers first make sure that the bytes are
// present.
quint16 get16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 get32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// readSections fills this by position, so the order of the fields must match the order used there.
struct Section
{
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
};

class PeReader
{
public:
    explicit PeReader(const ByteSource &source) : m_source(source) {}

    bool readHeaders()
    {
        const QByteArray dos = m_source.read(0, 64);
        if (dos.size() < 64 || !dos.startsWith("MZ"))
            return false;
        const quint32 peOffset = get32(dos, 0x3C);
        const QByteArray coff = m_source.read(peOffset, 24);
        if (coff.size() < 24 || !coff.startsWith(QByteArrayView("PE\0\0", 4)))
            return false;
        const int sectionCount = get16(coff, 6);
        const int optionalSize = get16(coff, 20);
        if (sectionCount > kMaxSections)
            return false;
        // The 24 bytes are the 4-byte signature and the 20-byte COFF header. The section table
        // follows the optional header, whose length the file itself states.
        const quint64 optionalAt = quint64(peOffset) + 24;
        if (!readResourceDirectory(optionalAt, optionalSize))
            return false;
        return readSections(optionalAt + optionalSize, sectionCount);
    }

    // The walk is exactly three levels deep, so a directory that points back at itself cannot keep
    // it going. Clearing the high bit turns a target such as 0x80000018 into the offset 0x18 from
    // the start of the tree.
    std::optional<QByteArray> versionData() const
    {
        // type -> name -> language: the first two levels lead to directories,
        // the last to a data entry.
        std::optional<quint32> entry = findEntry(0, kResourceTypeVersion);
        if (!entry || !(*entry & kHighBit))
            return std::nullopt;
        entry = firstEntry(*entry & ~kHighBit);
        if (!entry || !(*entry & kHighBit))
            return std::nullopt;
        entry = firstEntry(*entry & ~kHighBit);
        if (!entry || (*entry & kHighBit))
            return std::nullopt;
        const QByteArray data = readDirectory(*entry, 16);
        if (data.size() < 16)
            return std::nullopt;
        // The data entry holds a virtual address and not an offset into the tree, so the bytes are
        // fetched with readRva and may lie outside the tree's extent.
        const quint32 rva = get32(data, 0);
        const quint32 size = get32(data, 4);
        if (size == 0 || size > kMaxResourceSize)
            return std::nullopt;
        QByteArray bytes = readRva(rva, size);
        if (bytes.isEmpty())
            return std::nullopt;
        return bytes;
    }

private:
    bool readResourceDirectory(quint64 at, int optionalSize)
    {
        const QByteArray opt = m_source.read(at, optionalSize);
        if (opt.size() < optionalSize || optionalSize < 2)
            return false;
        const quint16 magic = get16(opt, 0);
        int countAt = 0;
        if (magic == 0x10B)
            countAt = 92; // PE32
        else if (magic == 0x20B)
            countAt = 108; // PE32+
        else
            return false;
        if (optionalSize < countAt + 4)
            return false;
        const quint32 directories = get32(opt, countAt);
        // The directories follow the count with 8 bytes each, and the resource directory is the
        // third: 92 + 4 + 16 = 112 for PE32 and 128 for PE32+.
        const qsizetype resourceAt = countAt + 4 + 2 * 8;
        if (directories < 3 || optionalSize < resourceAt + 8)
            return false;
        m_resourceRva = get32(opt, resourceAt);
        m_resourceSize = get32(opt, resourceAt + 4);
        return m_resourceRva != 0 && m_resourceSize >= kDirectoryHeader;
    }

    bool readSections(quint64 at, int count)
    {
        const QByteArray table = m_source.read(at, count * 40);
        if (table.size() < count * 40)
            return false;
        for (int i = 0; i < count; ++i) {
            const qsizetype s = i * 40;
            m_sections.push_back({get32(table, s + 12), get32(table, s + 8), get32(table, s + 16),
                                  get32(table, s + 20)});
        }
        return true;
    }

    // Reads `size` bytes at a relative virtual address; nothing unless they
    // all lie in the file data of one section.
    QByteArray readRva(quint32 rva, quint32 size) const
    {
        for (const Section &s : m_sections) {
            if (rva < s.virtualAddress)
                continue;
            // Address 0x2010 in a section at 0x2000 with raw offset 0x600 is read from file offset
            // 0x610. The 64-bit type keeps the sum with size from wrapping in the test below.
            const quint64 into = quint64(rva) - s.virtualAddress;
            if (into + size > s.rawSize)
                continue;
            const QByteArray bytes = m_source.read(quint64(s.rawOffset) + into, qsizetype(size));
            return bytes.size() == qsizetype(size) ? bytes : QByteArray();
        }
        return {};
    }

    // Reads part of the resource tree at an offset from its start, which must
    // stay inside the tree's extent.
    QByteArray readDirectory(quint32 offset, quint32 size) const
    {
        if (quint64(offset) + size > m_resourceSize)
            return {};
        return readRva(m_resourceRva + offset, size);
    }

    // The entries of the directory at `offset`: pairs of (name or id, target).
    std::vector<std::pair<quint32, quint32>> entries(quint32 offset) const
    {
        const QByteArray header = readDirectory(offset, kDirectoryHeader);
        if (header.size() < kDirectoryHeader)
            return {};
        // Named entries and id entries are counted separately, and the table lists the named ones
        // first. Two 16-bit counts give at most 131070 entries, so the size of the table in bytes
        // fits in 32 bits.
        const quint32 count = quint32(get16(header, 12)) + get16(header, 14);
        const QByteArray table = readDirectory(offset + kDirectoryHeader, count * kDirectoryEntry);
        if (table.size() < qsizetype(count) * kDirectoryEntry)
            return {};
        std::vector<std::pair<quint32, quint32>> list;
        for (quint32 i = 0; i < count; ++i)
            list.emplace_back(get32(table, i * 8), get32(table, i * 8 + 4));
        return list;
    }

    std::optional<quint32> findEntry(quint32 offset, quint32 id) const
    {
        for (const auto &[name, target] : entries(offset)) {
            if (name == id) // a named entry has the high bit set and never matches
                return target;
        }
        return std::nullopt;
    }

    std::optional<quint32> firstEntry(quint32 offset) const
    {
        const auto list = entries(offset);
        if (list.empty())
            return std::nullopt;
        return list.front().second;
    }

    // Held by reference, so the source must outlive the reader.
    const ByteSource &m_source;
    quint32 m_resourceRva = 0;
    quint32 m_resourceSize = 0;
    std::vector<Section> m_sections;
};

} // namespace

bool looksLikePe(const ByteSource &source)
{
    // Only the DOS signature is tested, so a plain DOS program passes here too; versionResource
    // goes on to check the PE signature.
    return source.read(0, 2) == "MZ";
}

std::optional<QByteArray> versionResource(const ByteSource &source)
{
    PeReader reader(source);
    if (!reader.readHeaders())
        return std::nullopt;
    return reader.versionData();
}

} // namespace pefile
