/*
 * Checks that a version block stored in a PE resource or an ELF section comes back byte for byte,
 * and that damaged or unsuitable files give no value. The image builders make whole files in
 * memory, which the pefile and elffile tests read through a BufferByteSource after changing single
 * fields. The VersionFile tests write such images to a temporary folder and go through
 * readVersionBlock(), which takes a path. The last test reads the program's own executables, so
 * these have to be built before it runs.
 */
#include "core/versionblock.h"
#include "platform/system/bytesource.h"
#include "platform/system/elffile.h"
#include "platform/system/pefile.h"
#include "platform/system/versionfile.h"
#include "versionwriter/elfimage.h"
#include "versionwriter/peimage.h"
#include "versionwriter/versionblockwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray sampleBlock(const QString &product = QStringLiteral("Purlox 98"))
{
    VersionBlockBuilder b;
    b.setFileVersion(2, 2, 2, 13);
    b.addTranslation({0x0409, 0x04E4});
    // The table name is the translation pair in hexadecimal: language 0409, code page 04E4.
    b.addString(QStringLiteral("040904E4"), QStringLiteral("ProductName"), product);
    return b.build();
}

// Overwrites two bytes in place and does not grow the array, so at + 2 must not pass its end. The
// type of v sets the number of bytes written.
void put16(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}

void put32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

std::optional<QByteArray> peResource(const QByteArray &image)
{
    return pefile::versionResource(BufferByteSource(image));
}

TEST(PeFile, FindsTheVersionResource)
{
    const QByteArray block = sampleBlock();
    const QByteArray image = pefile::buildImage(block);
    EXPECT_TRUE(pefile::looksLikePe(BufferByteSource(image)));
    const auto found = peResource(image);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, block);
}

// Offsets in the image pefile::buildImage() lays out.
constexpr qsizetype kPeAt = 0x40;
// The 4-byte signature and the 20-byte file header come before the optional header, which puts it
// at 0x58.
constexpr qsizetype kOptionalAt = kPeAt + 24;
// A 32-bit optional header is 96 bytes plus 16 data directories of 8 bytes, 224 in all, so the
// section table is at 0x138.
constexpr qsizetype kSectionAt = kOptionalAt + 224;
// This is a position in the file. The same bytes have the virtual address 0x1000, which is what
// the headers and data entries refer to.
constexpr qsizetype kResourceAt = 0x200;

struct PeDamage
{
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores.
    const char *name;
    std::function<void(QByteArray &)> damage;
};

class PeFileDamaged : public testing::TestWithParam<PeDamage>
{
};

TEST_P(PeFileDamaged, GivesNoResource)
{
    // The image is sound before the one change, as FindsTheVersionResource shows, so a missing
    // result comes from the damage named by the case.
    QByteArray image = pefile::buildImage(sampleBlock());
    GetParam().damage(image);
    EXPECT_FALSE(peResource(image).has_value());
}

// The header fields hit are the PE offset at 0x3C, the section count at PE + 6, the optional
// header's size at PE + 20, the resource directory's address at optional + 112 (96 + 2 * 8) and
// the section's file position at + 20. In the resource tree a directory has its count of numbered
// entries at + 14 and 8-byte entries from + 16, so one entry makes 0x18 bytes: types at 0, names
// at 0x18, languages at 0x30, then the data entry at 0x48 with its size at 0x4C. The top bit marks
// a name in an ID and a sub-directory in a target.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeFileDamaged,
    testing::Values(
        PeDamage{"NoMz", [](QByteArray &b) { b[0] = 'Z'; }},
        PeDamage{"PeOffsetPastEnd", [](QByteArray &b) { put32(b, 0x3C, 0xFFFFFFF0); }},
        PeDamage{"NoPeSignature", [](QByteArray &b) { b[kPeAt] = 'X'; }},
        PeDamage{"UnknownOptionalMagic", [](QByteArray &b) { put16(b, kOptionalAt, 0x999); }},
        PeDamage{"OptionalHeaderTooShort", [](QByteArray &b) { put16(b, kPeAt + 20, 8); }},
        PeDamage{"TooManySections", [](QByteArray &b) { put16(b, kPeAt + 6, 5000); }},
        PeDamage{"NoResourceDirectory", [](QByteArray &b) { put32(b, kOptionalAt + 112, 0); }},
        PeDamage{"ResourceOutsideSections",
                 [](QByteArray &b) { put32(b, kOptionalAt + 112, 0x9000); }},
        PeDamage{"SectionDataPastFile", [](QByteArray &b) { put32(b, kSectionAt + 20, 0x100000); }},
        PeDamage{"NoVersionType", [](QByteArray &b) { put32(b, kResourceAt + 16, 3); }},
        PeDamage{"NamedTypeIsNotVersion",
                 [](QByteArray &b) { put32(b, kResourceAt + 16, 0x80000000u | 16); }},
        PeDamage{"TypeIsNotADirectory", [](QByteArray &b) { put32(b, kResourceAt + 20, 0x18); }},
        PeDamage{"EntryCountPastTree", [](QByteArray &b) { put16(b, kResourceAt + 14, 0xFFFF); }},
        PeDamage{"LanguageIsADirectory",
                 [](QByteArray &b) { put32(b, kResourceAt + 0x30 + 20, 0x80000000u | 0x48); }},
        PeDamage{"DataPastSection", [](QByteArray &b) { put32(b, kResourceAt + 0x4C, 0x10000); }},
        PeDamage{"DataTooLarge", [](QByteArray &b) { put32(b, kResourceAt + 0x4C, 0x7FFFFFFF); }},
        PeDamage{"DataSizeZero", [](QByteArray &b) { put32(b, kResourceAt + 0x4C, 0); }},
        PeDamage{"Truncated", [](QByteArray &b) { b.truncate(0x220); }}),
    [](const testing::TestParamInfo<PeDamage> &info) { return std::string(info.param.name); });

// An image whose resource tree has a decoy type before the version type, two
// names and two languages; the first language of the first name is read.
QByteArray imageWithTwoLanguages(const QByteArray &first, const QByteArray &second)
{
    // The large payload just makes room: the tree and both blocks have to fit in the 0x400 bytes
    // cleared next. Replacing equal lengths keeps the offsets after them valid.
    QByteArray image = pefile::buildImage(QByteArray(1024, '\0'));
    const qsizetype r = kResourceAt;
    image.replace(r, 0x400, QByteArray(0x400, '\0'));
    // Writes one directory: the count of numbered entries, then (ID, target) pairs of 8 bytes. Two
    // entries take 16 + 2 * 8 = 0x20 bytes, hence the spacing of the calls below.
    auto directory = [&](qsizetype at, std::initializer_list<std::pair<quint32, quint32>> list) {
        put16(image, at + 14, quint16(list.size()));
        qsizetype e = at + 16;
        for (const auto &[id, target] : list) {
            put32(image, e, id);
            put32(image, e + 4, target);
            e += 8;
        }
    };
    directory(r + 0x00, {{3, 0x80000000u | 0x20}, {16, 0x80000000u | 0x38}});
    // Shared by the decoy type 3 and by the second name of type 16.
    directory(r + 0x20, {{1, 0x78}});
    directory(r + 0x38, {{1, 0x80000000u | 0x58}, {2, 0x80000000u | 0x20}});
    directory(r + 0x58, {{1033, 0x78}, {2057, 0x88}});
    // Rounded up to a multiple of 8 so that the blocks do not overlap: a first block of 50 bytes
    // puts the second at 0x100 + 56 = 0x138.
    const quint32 secondAt = 0x100 + quint32((first.size() + 7) / 8 * 8);
    // A data entry holds a virtual address, so the section's 0x1000 is added, while tree targets
    // count from the start of the tree.
    put32(image, r + 0x78, 0x1000 + 0x100);
    put32(image, r + 0x7C, quint32(first.size()));
    put32(image, r + 0x88, 0x1000 + secondAt);
    put32(image, r + 0x8C, quint32(second.size()));
    image.replace(r + 0x100, first.size(), first);
    image.replace(r + secondAt, second.size(), second);
    put32(image, kOptionalAt + 96 + 2 * 8 + 4, 0x400);
    return image;
}

TEST(PeFile, UsesTheFirstLanguageOfTheFirstName)
{
    const QByteArray a = sampleBlock(QStringLiteral("First"));
    const QByteArray b = sampleBlock(QStringLiteral("Second one"));
    // The blocks differ in length and are tried both ways round, so the position in the tree
    // decides and not the content.
    EXPECT_EQ(peResource(imageWithTwoLanguages(a, b)), a);
    EXPECT_EQ(peResource(imageWithTwoLanguages(b, a)), b);
}

QByteArray buildElf(bool wide, bool big, const QByteArray &payload)
{
    return elffile::buildImage(elffile::kVersionSection, payload, wide, big);
}

// The same file (64-bit, little-endian) with the version section marked as
// occupying no file space.
QByteArray noBitsElf(const QByteArray &payload)
{
    QByteArray b = buildElf(true, false, payload);
    // 0x28 is where a 64-bit header keeps the position of the section table. Reading it this way
    // fits the 64-bit little-endian image made above and no other.
    const qsizetype tableAt = qsizetype(qFromLittleEndian<quint64>(b.constData() + 0x28));
    // Section headers are 64 bytes long with the type at + 4, so this changes entry 2 to type 8,
    // SHT_NOBITS. Its offset and size stay as they were, and the type alone has to make the reader
    // refuse it.
    qToLittleEndian<quint32>(8, b.data() + tableAt + 2 * 64 + 4);
    return b;
}

TEST(ElfFile, ReadsTheNamedSectionInEveryClassAndByteOrder)
{
    const QByteArray block = sampleBlock();
    for (const bool wide : {false, true}) {
        for (const bool big : {false, true}) {
            const QByteArray elf = buildElf(wide, big, block);
            const auto found = elffile::section(BufferByteSource(elf), elffile::kVersionSection);
            ASSERT_TRUE(found.has_value()) << wide << big;
            EXPECT_EQ(*found, block);
            EXPECT_FALSE(elffile::section(BufferByteSource(elf), ".purlox").has_value());
        }
    }
}

TEST(ElfFile, RefusesDamagedOrOversizedSections)
{
    const QByteArray block = sampleBlock();
    EXPECT_FALSE(elffile::section(BufferByteSource(noBitsElf(block)), elffile::kVersionSection));
    // The limit is one byte less than the block, so the section is refused as a whole and not cut
    // short.
    EXPECT_FALSE(elffile::section(BufferByteSource(buildElf(true, false, block)),
                                  elffile::kVersionSection, block.size() - 1));
    // From an empty file through the bare magic (4) and part of a header (40) to the complete
    // 64-bit header with nothing behind it (64) and a little more (120).
    for (qsizetype n : {0, 4, 40, 64, 120}) {
        const QByteArray cut = buildElf(true, false, block).left(n);
        EXPECT_FALSE(elffile::section(BufferByteSource(cut), elffile::kVersionSection)) << n;
    }
    QByteArray badClass = buildElf(true, false, block);
    // Byte 4 is the class, where 1 means 32-bit and 2 means 64-bit.
    badClass[4] = 3;
    EXPECT_FALSE(elffile::section(BufferByteSource(badClass), elffile::kVersionSection));
    QByteArray badNames = buildElf(true, false, block);
    qToLittleEndian<quint16>(9, badNames.data() + 0x3E); // names index past the table
    EXPECT_FALSE(elffile::section(BufferByteSource(badNames), elffile::kVersionSection));
}

TEST(ElfFile, ReadsSectionsOfARealExecutable)
{
    const QString self = versionfile::ownExecutablePath();
    QFile f(self);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const BufferByteSource source(f.readAll());
    EXPECT_TRUE(elffile::looksLikeElf(source));
    // The limit is set to 1 GiB so that the test program's code is not refused for its size.
    const auto text = elffile::section(source, ".text", 1 << 30);
    ASSERT_TRUE(text.has_value());
    EXPECT_GT(text->size(), 0);
    EXPECT_FALSE(elffile::section(source, ".no_such_section").has_value());
}

class VersionFile : public testing::Test
{
protected:
    // The file is closed, and so flushed, when f goes out of scope, before the caller can read the
    // path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(VersionFile, ReadsPeAndElfFiles)
{
    const QByteArray block = sampleBlock();
    EXPECT_EQ(versionfile::readVersionBlock(write("a.exe", pefile::buildImage(block))), block);
    EXPECT_EQ(versionfile::readVersionBlock(write("a.elf", buildElf(true, false, block))), block);
}

// Regular files without an executable header, a missing path, a folder, a device and an empty path
// all end in "no value", with no exception to catch.
TEST_F(VersionFile, OtherFilesHaveNoBlock)
{
    // A bare block is not an executable and is not read as one.
    const QStringList paths = {write("empty", {}),
                               write("text", "hello"),
                               write("bare", sampleBlock()),
                               m_dir.filePath("missing"),
                               m_dir.path(),
                               QStringLiteral("/dev/null"),
                               QString()};
    for (const QString &p : paths)
        EXPECT_FALSE(versionfile::readVersionBlock(p).has_value()) << qPrintable(p);
}

TEST_F(VersionFile, AFifoIsRefusedWithoutBlocking)
{
    const QString fifo = m_dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nobody writes to it: a read that waits for a writer never returns by
    // itself. The test then plays the writer, so that it fails instead of
    // hanging.
    auto read = std::async(std::launch::async,
                           [&] { return versionfile::readVersionBlock(fifo).has_value(); });
    // Both get() and the destructor of this future wait for the thread, so the time limit has to
    // be checked before either.
    const bool returned = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!returned) {
        // With O_NONBLOCK the open fails at once when no reader is there. If the reader is
        // waiting, opening and closing gives it an end of file, so its thread can finish.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(returned) << "the read waited for a writer";
    EXPECT_FALSE(read.get());
}

TEST(VersionFileOwn, TheProgramCarriesItsBlock)
{
    // The executables the build makes carry the version section.
    for (const char *exe : {"purlox98", "purlox98-cli"}) {
        // The macro has to expand to a string literal, as it is joined to "/" at compile time.
        const QString path = QStringLiteral(PURLOX_BINARY_DIR "/") + QString::fromLatin1(exe);
        const auto bytes = versionfile::readVersionBlock(path);
        ASSERT_TRUE(bytes.has_value()) << exe;
        const VersionBlock block = VersionBlock::parse(*bytes);
        EXPECT_EQ(block.queryString(u"\\StringFileInfo\\040904E4\\ProductName"),
                  QStringLiteral("Purlox 98"));
        EXPECT_EQ(block.queryString(u"\\StringFileInfo\\040904E4\\ProductVersion"),
                  QStringLiteral("2.2.2 - (July 27th 1998)"));
        EXPECT_EQ(block.translations(), (QList<VersionTranslation>{{0x0409, 0x04E4}}));
    }
}

} // namespace
