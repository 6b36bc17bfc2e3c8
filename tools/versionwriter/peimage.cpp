/*
 * Fills a zeroed buffer with PE headers in the first 0x200 bytes and one resource section after
 * them. Three nested directories, for type, name and language, lead to a data entry that locates
 * the version block. Positions are fixed constants that depend on each other, so a change to one
 * structure's size moves what follows it.
 */
#include "versionwriter/peimage.h"

#include <QtEndian>

namespace pefile {
namespace {

constexpr quint32 kResourceTypeVersion = 16; // RT_VERSION
constexpr quint32 kHighBit = 0x80000000u;    // the entry leads to a directory

// The caller must have sized the buffer already; nothing here grows it or checks the range.
void put16(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// One directory with a single id entry pointing at `target`.
void putDirectory(QByteArray &b, qsizetype at, quint32 id, quint32 target)
{
    put16(b, at + 14, 1);
    put32(b, at + 16, id);
    put32(b, at + 20, target);
}

} // namespace

QByteArray buildImage(const QByteArray &versionBlock, quint16 language)
{
    constexpr quint32 kFileAlign = 0x200;
    constexpr quint32 kSectionRva = 0x1000;
    constexpr qsizetype kPeAt = 0x40;
    constexpr qsizetype kOptionalAt = kPeAt + 24;
    constexpr qsizetype kSectionAt = kOptionalAt + 224;
    // Each directory takes 16 + 8 = 0x18 bytes, so the data entry is at 0x48 and, being 16 bytes
    // long, ends at 0x58.
    constexpr quint32 kBlockAt = 0x58; // after three directories and the data entry

    const quint32 resourceSize = kBlockAt + quint32(versionBlock.size());
    // For a block of 0x300 bytes, resourceSize is 0x358 and rawSize 0x400, which makes the file
    // 0x600 bytes long.
    const quint32 rawSize = (resourceSize + kFileAlign - 1) / kFileAlign * kFileAlign;
    QByteArray image(qsizetype(kFileAlign + rawSize), '\0');

    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 0x3C, kPeAt);
    // The explicit length keeps the two zero bytes, at which a plain C string would end.
    image.replace(kPeAt, 4, QByteArray("PE\0\0", 4));
    put16(image, kPeAt + 4, 0x14C); // i386
    put16(image, kPeAt + 6, 1);     // one section
    put16(image, kPeAt + 20, 224);  // optional header size
    put16(image, kPeAt + 22, 0x0102);

    put16(image, kOptionalAt, 0x10B);
    put32(image, kOptionalAt + 28, 0x400000);    // image base
    put32(image, kOptionalAt + 32, kSectionRva); // section alignment
    put32(image, kOptionalAt + 36, kFileAlign);
    put16(image, kOptionalAt + 48, 4); // subsystem version 4.0
    put32(image, kOptionalAt + 56, kSectionRva + (resourceSize + 0xFFF) / 0x1000 * 0x1000);
    put32(image, kOptionalAt + 60, kFileAlign); // size of headers
    put16(image, kOptionalAt + 68, 2);          // GUI subsystem
    put32(image, kOptionalAt + 92, 16);         // data directories
    // Entry 2 of the data directories is the resource table; each entry is 8 bytes, an address and
    // a size.
    put32(image, kOptionalAt + 96 + 2 * 8, kSectionRva);
    put32(image, kOptionalAt + 96 + 2 * 8 + 4, resourceSize);

    image.replace(kSectionAt, 5, ".rsrc");
    put32(image, kSectionAt + 8, resourceSize);
    put32(image, kSectionAt + 12, kSectionRva);
    put32(image, kSectionAt + 16, rawSize);
    put32(image, kSectionAt + 20, kFileAlign);
    put32(image, kSectionAt + 36, 0x40000040); // initialised data, readable

    const qsizetype r = kFileAlign;
    putDirectory(image, r, kResourceTypeVersion, kHighBit | 0x18);
    putDirectory(image, r + 0x18, 1, kHighBit | 0x30);
    putDirectory(image, r + 0x30, language, 0x48);
    // Directory targets are offsets from the section's start, but the data entry holds an address
    // relative to the image: 0x1000 + 0x58 = 0x1058, found in the file at 0x258.
    put32(image, r + 0x48, kSectionRva + kBlockAt);
    put32(image, r + 0x4C, quint32(versionBlock.size()));
    image.replace(r + kBlockAt, versionBlock.size(), versionBlock);
    return image;
}

} // namespace pefile
