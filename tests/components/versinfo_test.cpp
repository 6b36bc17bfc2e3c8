/*
 * Checks TVersionInfoResource against version blocks that the tests build themselves.
 * VersionBlockBuilder makes the bytes, pefile::buildImage wraps them in an executable image, and
 * writePe stores that image in a temporary directory, from which setFilename loads it. The cases
 * cover reading by index, by name and by property, the choice among translations, names that yield
 * no block, and reading again on request. The last test makes no file and reads the block linked
 * into the test program.
 */
#include "components/VersInfo.h"
#include "core/versionblock.h"
#include "versionwriter/peimage.h"
#include "versionwriter/versionblockwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class VersionInfo : public testing::Test
{
protected:
    // With the default name a second call in the same test replaces the first file, as WriteOnly
    // truncates; a test that needs two files at once must pass a name. The file is closed when f
    // goes out of scope, so the data is written out before the caller opens the path.
    QString writePe(const QByteArray &block, const QString &name = QStringLiteral("a.exe"))
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // ASSERT_TRUE cannot stand here because it returns without a value; a failed open is
        // reported and the path is still returned.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pefile::buildImage(block));
        return path;
    }

    // The strings sit in a table named after the translation: language 0x0409 and code page 0x04E4
    // become the eight hex digits 040904E4. LegalTrademarks is present with an empty value.
    static QByteArray fullBlock()
    {
        VersionBlockBuilder b;
        b.addTranslation({0x0409, 0x04E4});
        const QString t = QStringLiteral("040904E4");
        const char *pairs[][2] = {
            {"CompanyName", "Maker"},          {"FileDescription", "Description"},
            {"FileVersion", "1.2.3.4"},        {"InternalName", "Internal"},
            {"LegalCopyright", "(c) Someone"}, {"LegalTrademarks", ""},
            {"OriginalFilename", "x.exe"},     {"ProductName", "Product"},
            {"ProductVersion", "1.2"},         {"Comments", "Remarks"}};
        for (const auto &p : pairs)
            b.addString(t, QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return b.build();
    }

    // Made anew for each test and removed with its contents afterwards, so no test sees the a.exe
    // of another.
    QTemporaryDir m_dir;
};

TEST_F(VersionInfo, StringsByIndexAndName)
{
    TVersionInfoResource info;
    info.setFilename(writePe(fullBlock()));
    const char *expected[] = {"Description", "1.2.3.4", "Internal", "(c) Someone", "",
                              "x.exe",       "Product", "1.2",      "Remarks"};
    // The indices follow the order of the pairs in fullBlock without CompanyName, so 0 is
    // FileDescription and 8 is Comments.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(info.StringAt(i), QString::fromLatin1(expected[i])) << i;
    // One step outside either end of 0 to 8 reads as empty. QString() equals an empty string, so
    // this does not tell null from empty.
    EXPECT_EQ(info.StringAt(-1), QString());
    EXPECT_EQ(info.StringAt(9), QString());
    EXPECT_EQ(info.CompanyName(), QStringLiteral("Maker"));
    EXPECT_EQ(info.FileDescription(), QStringLiteral("Description"));
    EXPECT_EQ(info.ProductName(), QStringLiteral("Product"));
    EXPECT_EQ(info.property("Comments").toString(), QStringLiteral("Remarks"));
    EXPECT_EQ(info.Translations(), QStringList{QStringLiteral("040904E4")});
    EXPECT_EQ(info.TranslationIndex(), 0);
    EXPECT_EQ(info.QueryString(QStringLiteral("NoSuchKey")), QString());
}

TEST_F(VersionInfo, NothingIsReadBeforeLoading)
{
    TVersionInfoResource info;
    EXPECT_FALSE(info.hasVersionBlock());
    EXPECT_EQ(info.Filename(), QString());
    EXPECT_TRUE(info.Translations().isEmpty());
}

TEST_F(VersionInfo, AFileWithoutInformationEmptiesEverything)
{
    TVersionInfoResource info;
    info.setFilename(writePe(fullBlock()));
    ASSERT_EQ(info.ProductName(), QStringLiteral("Product"));
    for (const QString &other : {m_dir.filePath(QStringLiteral("missing")), m_dir.path()}) {
        // The full block is loaded again before each bad name, so the empty results show that a
        // failed load drops the old strings.
        info.setFilename(writePe(fullBlock()));
        info.setFilename(other);
        EXPECT_FALSE(info.hasVersionBlock());
        EXPECT_TRUE(info.Translations().isEmpty());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(info.StringAt(i), QString());
    }
    // a malformed block is not kept either
    QByteArray broken = fullBlock();
    // The block loses its last four bytes while the lengths written inside it stay as they were.
    broken.truncate(broken.size() - 4);
    info.setFilename(writePe(broken, QStringLiteral("broken.exe")));
    EXPECT_FALSE(info.hasVersionBlock());
    EXPECT_EQ(info.ProductName(), QString());
}

TEST_F(VersionInfo, TwoTranslationsListBothAndUseTheFirst)
{
    VersionBlockBuilder b;
    b.addTranslation({0x0407, 0x04B0});
    b.addTranslation({0x0409, 0x04E4});
    // The strings are added in the opposite order to the translations, so reading Deutsch shows
    // that the translation table decides which strings are used.
    b.addString(QStringLiteral("040904E4"), QStringLiteral("ProductName"),
                QStringLiteral("English"));
    b.addString(QStringLiteral("040704B0"), QStringLiteral("ProductName"),
                QStringLiteral("Deutsch"));
    TVersionInfoResource info;
    info.setFilename(writePe(b.build()));
    EXPECT_EQ(info.Translations(),
              (QStringList{QStringLiteral("040704B0"), QStringLiteral("040904E4")}));
    EXPECT_EQ(info.ProductName(), QStringLiteral("Deutsch"));
}

TEST_F(VersionInfo, NoTranslationTableReadsEmpty)
{
    VersionBlockBuilder b;
    // The string is stored, but with no translation listed no string table is chosen, so the name
    // reads empty although the block itself loads.
    b.addString(QStringLiteral("040904E4"), QStringLiteral("ProductName"), QStringLiteral("X"));
    TVersionInfoResource info;
    info.setFilename(writePe(b.build()));
    EXPECT_TRUE(info.hasVersionBlock());
    EXPECT_TRUE(info.Translations().isEmpty());
    EXPECT_EQ(info.ProductName(), QString());
}

TEST_F(VersionInfo, ValuesAreNotCached)
{
    // Rewriting the file changes nothing until the block is read again.
    TVersionInfoResource info;
    const QString path = writePe(fullBlock());
    info.setFilename(path);
    VersionBlockBuilder b;
    b.addTranslation({0x0409, 0x04E4});
    b.addString(QStringLiteral("040904E4"), QStringLiteral("ProductName"), QStringLiteral("New"));
    // The default name is the one used above, so this overwrites the file that info has already
    // read.
    writePe(b.build());
    EXPECT_EQ(info.ProductName(), QStringLiteral("Product"));
    info.ReadVersionBlock();
    EXPECT_EQ(info.ProductName(), QStringLiteral("New"));
}

TEST(VersionInfoOwn, AnEmptyNameReadsTheRunningProgram)
{
    // This test program is linked with the program's version block.
    TVersionInfoResource info;
    // With no file name set, loaded() starts the read; NothingIsReadBeforeLoading shows the state
    // without it.
    info.loaded();
    // These values must change together with the program's version block;
    // versionres_embed_test.cpp expects the same ones.
    EXPECT_EQ(info.ProductName(), QStringLiteral("Purlox 98"));
    EXPECT_EQ(info.ProductVersion(), QStringLiteral("2.2.2 - (July 27th 1998)"));
    EXPECT_EQ(info.FileVersion(), QStringLiteral("2.2.2.13"));
    EXPECT_EQ(info.CompanyName(), QStringLiteral("Norvale"));
    EXPECT_EQ(info.FileDescription(), QStringLiteral("Purlox 98 for Windows 95/98/NT4/NT5"));
    EXPECT_EQ(info.InternalName(), QStringLiteral("Purlox 98"));
    EXPECT_EQ(info.OriginalFilename(), QStringLiteral("Purlox98.exe"));
    EXPECT_EQ(info.LegalTrademarks(), QString());
    EXPECT_TRUE(info.LegalCopyright().contains(QStringLiteral("1997-1998")));
    EXPECT_TRUE(info.LegalCopyright().contains(QStringLiteral("Norvale")));
    EXPECT_TRUE(info.Comments().contains(u'@'));
    EXPECT_EQ(info.Translations(), QStringList{QStringLiteral("040904E4")});
}

} // namespace
