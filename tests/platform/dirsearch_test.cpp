/*
 * Runs searchDirectory with DOS-style patterns against a temporary drive C: whose Temp folder the
 * fixture fills afresh for each test. Results are compared as sorted path lists, so the tests do
 * not depend on the order in which a directory is read.
 */
#include "walktree_helper.h"

#include "platform/dirsearch.h"

#include <gtest/gtest.h>

#include <QDir>

#include <unistd.h>

using walktest::TempDrive;

namespace {

QStringList paths(const QList<DirSearchEntry> &entries)
{
    QStringList out;
    for (const DirSearchEntry &e : entries)
        out << e.entry.path;
    out.sort();
    return out;
}

class DirSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive.folder("Temp");
        drive.file("Temp/A.TMP");
        drive.file("Temp/b.tmp");
        drive.file("Temp/c.txt");
        drive.folder("Temp/sub.tmp");
        drive.link("A.TMP", "Temp/link.tmp");
    }
    TempDrive drive;
};

TEST_F(DirSearchTest, EntriesOfEveryKindWithTheDirectoryPartAsGiven)
{
    const QList<DirSearchEntry> found = searchDirectory(u"c:\\temp\\*.tmp"_qs);
    // The folder part stays "c:\temp" as the pattern has it, although the disk has "Temp"; the
    // name part takes the spelling on disk.
    EXPECT_EQ(paths(found), (QStringList{u"c:\\temp\\A.TMP"_qs, u"c:\\temp\\b.tmp"_qs,
                                         u"c:\\temp\\link.tmp"_qs, u"c:\\temp\\sub.tmp"_qs}));
    for (const DirSearchEntry &e : found) {
        EXPECT_EQ(e.entry.hostPath, drive.host("Temp/" + e.name.toUtf8()));
        EXPECT_EQ(e.entry.isDirectory(), e.name == u"sub.tmp");
        EXPECT_NE(e.entry.ino, 0u);
    }
}

TEST_F(DirSearchTest, PatternsThatFindNothing)
{
    for (const QString &p : {u"c:\\temp\\"_qs, u"c:\\missing\\*.tmp"_qs, u"Q:\\*.*"_qs,
                             u"c:\\temp\\*.none"_qs, QString()}) {
        EXPECT_TRUE(searchDirectory(p).isEmpty()) << p.toStdString();
    }
}

TEST_F(DirSearchTest, NeverDotOrDotDot)
{
    const QStringList all = paths(searchDirectory(u"c:\\temp\\*"_qs));
    // The five are A.TMP, b.tmp, c.txt, link.tmp and sub.tmp.
    EXPECT_EQ(all.size(), 5);
    EXPECT_FALSE(all.contains(u"c:\\temp\\."_qs));
    EXPECT_FALSE(all.contains(u"c:\\temp\\.."_qs));
}

TEST_F(DirSearchTest, LiteralNamesAndBareNames)
{
    EXPECT_EQ(paths(searchDirectory(u"c:\\temp\\a.tmp"_qs)), QStringList{u"c:\\temp\\A.TMP"_qs});
    const QByteArray old = QDir::currentPath().toUtf8();
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked. Without a backslash after the colon, "c:*.txt" searches the working folder too and
    // keeps its bare "c:" prefix.
    ASSERT_EQ(::chdir(drive.host("Temp").constData()), 0);
    const QStringList bare = paths(searchDirectory(u"*.txt"_qs));
    const QStringList onDrive = paths(searchDirectory(u"c:*.txt"_qs));
    ASSERT_EQ(::chdir(old.constData()), 0);
    EXPECT_EQ(bare, QStringList{u"c.txt"_qs});
    EXPECT_EQ(onDrive, QStringList{u"c:c.txt"_qs});
}

} // namespace
