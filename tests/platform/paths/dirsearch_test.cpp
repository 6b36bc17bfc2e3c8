/*
 * Runs searchDirectory against temporary drives looked up through DriveMap::current(). The first
 * fixture has one plain folder and covers pattern forms, entry kinds and spelling under the
 * default rules. The second has files and folders that differ only in letter case, and covers the
 * rules argument: which twins a name stands for, when a name is reported as unclear, and how
 * folders are resolved to their real place. Tests that change the working folder restore it before
 * they compare.
 */
#include "support/walktree_helper.h"

#include "platform/paths/dirsearch.h"
#include "platform/paths/drivemap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

using walktest::TempDrive;

namespace {

// Sorting makes the comparison independent of the order in which the directory is read. QString
// sorts by code unit, so upper case comes before lower case, and expected lists must be written in
// that order.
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
    const QList<DirSearchEntry> found = searchDirectory(u"c:\\temp\\*.tmp"_qs, DriveMap::current());
    // Only the last component takes its spelling from the disk: the folder stays "c:\temp" as
    // typed, while "*.tmp" finds "A.TMP".
    EXPECT_EQ(paths(found), (QStringList{u"c:\\temp\\A.TMP"_qs, u"c:\\temp\\b.tmp"_qs,
                                         u"c:\\temp\\link.tmp"_qs, u"c:\\temp\\sub.tmp"_qs}));
    for (const DirSearchEntry &e : found) {
        // The host path uses the real folder name "Temp", unlike the displayed path, so it can be
        // used on a file system that tells letter case apart.
        EXPECT_EQ(e.entry.hostPath, drive.host("Temp/" + e.name.toUtf8()));
        EXPECT_EQ(e.entry.isDirectory(), e.name == u"sub.tmp");
        EXPECT_NE(e.entry.ino, 0u);
    }
}

TEST_F(DirSearchTest, PatternsThatFindNothing)
{
    // In turn: an empty last component, a missing folder, a letter with no drive, a name that
    // matches nothing, and a null pattern. Each gives an empty list.
    for (const QString &p : {u"c:\\temp\\"_qs, u"c:\\missing\\*.tmp"_qs, u"Q:\\*.*"_qs,
                             u"c:\\temp\\*.none"_qs, QString()}) {
        EXPECT_TRUE(searchDirectory(p, DriveMap::current()).isEmpty()) << p.toStdString();
    }
}

TEST_F(DirSearchTest, NeverDotOrDotDot)
{
    const QStringList all = paths(searchDirectory(u"c:\\temp\\*"_qs, DriveMap::current()));
    // A.TMP, b.tmp, c.txt, link.tmp and sub.tmp make five; a "." or ".." entry would raise the
    // count.
    EXPECT_EQ(all.size(), 5);
    EXPECT_FALSE(all.contains(u"c:\\temp\\."_qs));
    EXPECT_FALSE(all.contains(u"c:\\temp\\.."_qs));
}

TEST_F(DirSearchTest, LiteralNamesAndBareNames)
{
    EXPECT_EQ(paths(searchDirectory(u"c:\\temp\\a.tmp"_qs, DriveMap::current())),
              QStringList{u"c:\\temp\\A.TMP"_qs});
    const QByteArray old = QDir::currentPath().toUtf8();
    ASSERT_EQ(::chdir(drive.host("Temp").constData()), 0);
    const QStringList bare = paths(searchDirectory(u"*.txt"_qs, DriveMap::current()));
    // "c:" without a backslash is relative to the working folder, so this finds the same file as
    // the bare pattern but keeps the "c:" in front.
    const QStringList onDrive = paths(searchDirectory(u"c:*.txt"_qs, DriveMap::current()));
    ASSERT_EQ(::chdir(old.constData()), 0);
    EXPECT_EQ(bare, QStringList{u"c.txt"_qs});
    EXPECT_EQ(onDrive, QStringList{u"c:c.txt"_qs});
}

} // namespace

namespace {

// Files and folders whose names differ only in letter case.
class DirSearchTwins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This needs a file system that tells letter case apart; elsewhere Sub2 and sub2 would be
        // one folder and the twins would collapse.
        drive.folder("forced");
        drive.folder("Sub2");
        drive.folder("sub2");
        drive.file("forced/Report.TMP");
        drive.file("forced/report.tmp");
        drive.file("forced/Only.tmp");
        drive.file("Sub2/a.tmp");
        drive.file("sub2/b.tmp");
    }
    TempDrive drive;
};

TEST_F(DirSearchTwins, ANameIsTakenAsSpeltWhenItExists)
{
    using T = CaseTwins;
    const struct
    {
        const char *pattern;
        // When several entries fit and none is spelt exactly so, None yields nothing and sets the
        // unclear flag, while All yields every one of them. An exact spelling wins under either
        // rule.
        CaseTwins twins;
        QStringList paths;
        bool unclear;
    } cases[] = {
        {"c:\\forced\\Report.TMP", T::None, {"c:\\forced\\Report.TMP"}, false},
        {"c:\\forced\\report.tmp", T::None, {"c:\\forced\\report.tmp"}, false},
        {"c:\\forced\\Report.TMP", T::All, {"c:\\forced\\Report.TMP"}, false},
        // Neither spelling: nothing to delete, both to keep.
        {"c:\\forced\\REPORT.TMP", T::None, {}, true},
        {"c:\\forced\\REPORT.TMP",
         T::All,
         {"c:\\forced\\Report.TMP", "c:\\forced\\report.tmp"},
         false},
        // One entry of that name, case ignored, is no twin.
        {"c:\\forced\\only.TMP", T::None, {"c:\\forced\\Only.tmp"}, false},
        {"c:\\FORCED\\only.TMP", T::None, {"c:\\FORCED\\Only.tmp"}, false},
        // A wildcard matches with letter case ignored, as it always does.
        {"c:\\forced\\r*.tmp",
         T::None,
         {"c:\\forced\\Report.TMP", "c:\\forced\\report.tmp"},
         false},
        // Folders: the exact one, or by the rule.
        {"c:\\Sub2\\*.tmp", T::None, {"c:\\Sub2\\a.tmp"}, false},
        {"c:\\sub2\\*.tmp", T::All, {"c:\\sub2\\b.tmp"}, false},
        {"c:\\SUB2\\*.tmp", T::None, {}, true},
        {"c:\\SUB2\\*.tmp", T::All, {"c:\\SUB2\\a.tmp", "c:\\SUB2\\b.tmp"}, false},
        {"c:\\SUB2\\b.tmp", T::All, {"c:\\SUB2\\b.tmp"}, false},
    };
    for (const auto &c : cases) {
        // Starts false for each case, so a flag raised by one pattern cannot carry over to the
        // next.
        bool unclear = false;
        DirSearchRules rules;
        rules.twins = c.twins;
        const QList<DirSearchEntry> found =
            searchDirectory(QString::fromUtf8(c.pattern), DriveMap::current(), rules, &unclear);
        EXPECT_EQ(paths(found), c.paths) << c.pattern << " rule " << int(c.twins);
        EXPECT_EQ(unclear, c.unclear) << c.pattern << " rule " << int(c.twins);
        for (const DirSearchEntry &e : found) {
            // The host path is the very entry: spelt on disk as its path ends.
            EXPECT_TRUE(e.entry.hostPath.endsWith('/' + e.name.toUtf8())) << c.pattern;
            EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(e.entry.hostPath))) << c.pattern;
        }
    }
    // The host paths of the folder twins are their own folders.
    DirSearchRules all;
    // Both results are shown under "c:\SUB2", so their paths do not tell which folder each came
    // from. Only the host paths do: a.tmp lies in Sub2 and b.tmp in sub2.
    all.twins = CaseTwins::All;
    QList<QByteArray> hosts;
    for (const DirSearchEntry &e : searchDirectory(u"c:\\SUB2\\*.tmp"_qs, DriveMap::current(), all))
        hosts << e.entry.hostPath;
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (QList<QByteArray>{drive.host("Sub2/a.tmp"), drive.host("sub2/b.tmp")}));
}

// With real folders, a pattern spelt through a linked folder or relative to
// the working folder names its entries at their real drive paths.
TEST_F(DirSearchTwins, RealFoldersGiveDrivePathsOfTheRealPlace)
{
    drive.link("forced", "via");
    DirSearchRules rules;
    // With this set, the folder part of a result is the resolved drive path instead of the text of
    // the pattern.
    rules.realFolder = true;
    const QByteArray old = QDir::currentPath().toUtf8();
    ASSERT_EQ(::chdir(drive.host("Sub2").constData()), 0);
    const QStringList relative = paths(searchDirectory(u"a.tmp"_qs, DriveMap::current(), rules));
    // From Sub2, ".." climbs to the drive's root and "via" leads into forced, so the result is
    // C:\forced\Only.tmp.
    const QStringList dotted =
        paths(searchDirectory(u"./../via/Only.tmp"_qs, DriveMap::current(), rules));
    ASSERT_EQ(::chdir(old.constData()), 0);
    EXPECT_EQ(relative, QStringList{u"C:\\Sub2\\a.tmp"_qs});
    EXPECT_EQ(dotted, QStringList{u"C:\\forced\\Only.tmp"_qs});
    const QList<DirSearchEntry> linked =
        searchDirectory(QFile::decodeName(drive.host("via/Only.tmp")), DriveMap::current(), rules);
    // Stops the test here on an empty list, since front() needs at least one element.
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(linked.front().entry.path, u"C:\\forced\\Only.tmp"_qs);
    EXPECT_EQ(linked.front().entry.hostPath, drive.host("forced/Only.tmp"));
    // The entry named may be a link itself: it is named, not followed.
    const QStringList link = paths(searchDirectory(u"c:\\via"_qs, DriveMap::current(), rules));
    // Only the folder part is resolved. Following the last component as well would give C:\forced,
    // and a caller would then act on the target instead of the link.
    EXPECT_EQ(link, QStringList{u"C:\\via"_qs});
}

} // namespace
