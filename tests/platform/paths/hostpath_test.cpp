/*
 * Turns Windows path text into host paths and back, on real folders built afresh for each test. C:
 * is the root of a TempDrive and D: is a folder beside it, so a wrong step upwards would land in a
 * neighbour that really exists. Most tests pass a path to the resolver with DriveMap::current()
 * and compare the host path, the existence flag and the Windows spelling that come back. The last
 * two leave the drives aside and check the attributes taken from a file mode and the lookup of one
 * exact host path.
 */
#include "support/walktree_helper.h"

#include "core/foundentry.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/hostpath.h"
#include "platform/posix/entrystat.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using walktest::TempDrive;

namespace {

class HostPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names mix upper and lower case on purpose: the lookups that ignore case need a
        // spelling on disk that differs from the typed one.
        drive.folder("Windows");
        drive.folder("Windows/Temp");
        drive.file("Windows/Temp/~DF1.TMP");
        drive.folder("work");
        drive.file("top.txt");
        // The folder of D: lies outside C:'s root, so it is made by its full path; mkpath creates
        // "d" and "Data" together.
        QDir().mkpath(QString::fromUtf8(drive.base() + "/d/Data"));
        // Comes after the folders are made, so that no test works with a map left over from an
        // earlier fixture.
        DriveMap::invalidate();
    }
    TempDrive drive{QStringLiteral("D=$BASE/d")};
};

TEST_F(HostPathTest, ResolvesWindowsPaths)
{
    const QByteArray c = drive.root();
    const QByteArray d = drive.base() + "/d";
    const struct
    {
        const char *path;
        // For a missing entry this is still a full path, with the missing part as typed:
        // "C:\nope\file" gives "/nope/file" under C:'s root.
        QByteArray host;
        bool exists;
        // The way back: upper-case letter, backslashes, and names as on disk, so "c:\windows"
        // returns as "C:\Windows".
        const char *windows;
    } cases[] = {
        {"C:\\", c, true, "C:\\"},
        {"c:\\", c, true, "C:\\"},
        {"C:\\Windows\\Temp\\~DF1.TMP", c + "/Windows/Temp/~DF1.TMP", true,
         "C:\\Windows\\Temp\\~DF1.TMP"},
        {"C:/Windows/Temp/~DF1.TMP", c + "/Windows/Temp/~DF1.TMP", true,
         "C:\\Windows\\Temp\\~DF1.TMP"},
        // Spelt in another case: the entry as it is on disk.
        {"c:\\windows\\temp\\~df1.tmp", c + "/Windows/Temp/~DF1.TMP", true,
         "C:\\Windows\\Temp\\~DF1.TMP"},
        {"C:\\Windows\\..\\..\\..\\top.txt", c + "/top.txt", true, "C:\\top.txt"},
        {"C:\\..", c, true, "C:\\"},
        {"C:\\.\\Windows\\.\\", c + "/Windows", true, "C:\\Windows"},
        {"C:\\nope\\file", c + "/nope/file", false, "C:\\nope\\file"},
        {"D:\\data", d + "/Data", true, "D:\\Data"},
        {"D:\\..\\c", d + "/c", false, "D:\\c"}, // never up into the neighbouring folder
    };
    for (const auto &t : cases) {
        const std::optional<HostPath> h =
            resolveWindowsPath(QString::fromUtf8(t.path), DriveMap::current());
        // A path on a known drive gives a result even when nothing is there; only the exists flag
        // tells the difference. The checks below dereference h, hence the assert.
        ASSERT_TRUE(h) << t.path;
        EXPECT_EQ(h->path, t.host) << t.path;
        EXPECT_EQ(h->exists, t.exists) << t.path;
        EXPECT_EQ(h->windowsPath.toStdString(), t.windows) << t.path;
    }
}

TEST_F(HostPathTest, UnknownLettersNameNothing)
{
    // An unmapped letter gives an empty optional, not a result with exists false, both for a
    // rooted path and for one relative to the drive.
    EXPECT_FALSE(resolveWindowsPath(u"Q:\\"_qs, DriveMap::current()));
    EXPECT_FALSE(resolveWindowsPath(u"Q:rel"_qs, DriveMap::current()));
    // An absolute host path outside every drive.
    EXPECT_FALSE(resolveWindowsPath(u"/usr/bin"_qs, DriveMap::current()));
}

// A host path finds its drive, and names what the kernel finds at its exact
// spelling: "data" is no "Data".
TEST_F(HostPathTest, AbsoluteHostPathsFindTheirDrive)
{
    const std::optional<HostPath> h =
        resolveWindowsPath(QString::fromUtf8(drive.base() + "/d/Data/"), DriveMap::current());
    // The input ends in a slash, which the resolved path no longer has.
    ASSERT_TRUE(h);
    EXPECT_EQ(h->letter, QChar(u'D'));
    EXPECT_EQ(h->path, drive.base() + "/d/Data");
    EXPECT_TRUE(h->exists);
    EXPECT_EQ(h->windowsPath, u"D:\\Data"_qs);
    const std::optional<HostPath> lower =
        resolveWindowsPath(QString::fromUtf8(drive.base() + "/d/data/"), DriveMap::current());
    // Still a result on D:, because the drive's folder matches; only the entry is missing. The
    // Windows form "D:\data" in the table above does find "Data".
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->letter, QChar(u'D'));
    EXPECT_EQ(lower->path, drive.base() + "/d/data");
    EXPECT_FALSE(lower->exists);
    EXPECT_EQ(windowsPathOfHost(drive.root() + "/Windows", DriveMap::current()), u"C:\\Windows"_qs);
}

TEST_F(HostPathTest, DriveRelativePaths)
{
    // The working folder belongs to the whole process, so it is saved here and put back before
    // anything is asserted.
    const QByteArray old = QDir::currentPath().toUtf8();
    ASSERT_EQ(::chdir(drive.host("work").constData()), 0);
    // From C:\work, ".." leads to the root of C: and "Windows" is found there.
    const auto onC = resolveWindowsPath(u"C:..\\Windows"_qs, DriveMap::current());
    const auto plain = resolveWindowsPath(u"x.tmp"_qs, DriveMap::current());
    const auto onD =
        resolveWindowsPath(u"D:Data"_qs, DriveMap::current()); // cwd is not on D: its root
    ASSERT_EQ(::chdir(old.constData()), 0);
    // Checked only now: a failed assert leaves the test at once, and before the chdir back it
    // would strand later tests in this drive's folder.
    ASSERT_TRUE(onC && plain && onD);
    EXPECT_EQ(onC->path, drive.root() + "/Windows");
    EXPECT_EQ(plain->path, drive.host("work/x.tmp"));
    EXPECT_FALSE(plain->exists);
    EXPECT_EQ(onD->path, drive.base() + "/d/Data");
}

// Folders "Sub2" and "sub2" side by side, and "Only" alone.
TEST_F(HostPathTest, CaseTwinsAreTakenByTheRule)
{
    // Needs a file system that tells case apart; otherwise the first two would be one folder and
    // there would be no twins.
    drive.folder("Sub2");
    drive.folder("sub2");
    drive.folder("Only");
    const QByteArray upper = drive.host("Sub2");
    const QByteArray lower = drive.host("sub2");
    const struct
    {
        const char *path;
        CaseTwins twins;
        QList<QByteArray> hosts; // existing paths named
        // True only where twins exist, neither is spelt exactly and the rule is None, as for
        // "C:\SUB2".
        bool unclear;
    } cases[] = {
        // An exact spelling is taken as it is, whatever the rule.
        {"C:\\Sub2", CaseTwins::None, {upper}, false},
        {"C:\\sub2", CaseTwins::None, {lower}, false},
        {"C:\\Sub2", CaseTwins::All, {upper}, false},
        {"C:\\sub2\\.", CaseTwins::All, {lower}, false},
        // A spelling of neither: the rule decides.
        {"C:\\SUB2", CaseTwins::None, {}, true},
        {"C:\\SUB2", CaseTwins::All, {upper, lower}, false},
        {"C:\\SUB2\\..\\Only", CaseTwins::All, {drive.host("Only")}, false},
        // One entry of that name, case ignored: no twins, no doubt.
        {"C:\\ONLY", CaseTwins::None, {drive.host("Only")}, false},
        {"C:\\missing", CaseTwins::None, {}, false},
    };
    for (const auto &t : cases) {
        const auto h =
            resolveWindowsPathSpellings(QString::fromUtf8(t.path), DriveMap::current(), t.twins);
        ASSERT_TRUE(h) << t.path;
        QList<QByteArray> hosts;
        // The list holds at least one path even when nothing matches, so the missing ones are left
        // out before comparing.
        for (const HostPath &p : h->paths)
            if (p.exists)
                hosts << p.path;
        // Twins may come in either order, so both sides are sorted.
        std::sort(hosts.begin(), hosts.end());
        QList<QByteArray> expected = t.hosts;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(hosts, expected) << t.path << " rule " << int(t.twins);
        EXPECT_EQ(h->unclear, t.unclear) << t.path << " rule " << int(t.twins);
        EXPECT_FALSE(h->paths.isEmpty()) << t.path;
    }
    // The first match in directory order, for the program's own paths.
    const auto first = resolveWindowsPath(u"C:\\SUB2"_qs, DriveMap::current());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->path == upper || first->path == lower);
}

TEST_F(HostPathTest, AttributesFromTheMode)
{
    const struct
    {
        // File type and permission bits together, as in st_mode. Without a write bit the entry is
        // read-only: 0444 is, 0200 is not. A leading dot in the name adds Hidden, so ".d" with
        // 0555 carries three flags.
        unsigned mode;
        const char *name;
        quint32 attributes;
    } cases[] = {
        {S_IFREG | 0644, "a", FileAttr::Archive},
        {S_IFREG | 0444, "a", FileAttr::Archive | FileAttr::ReadOnly},
        {S_IFREG | 0200, "a", FileAttr::Archive},
        {S_IFREG | 0644, ".a", FileAttr::Archive | FileAttr::Hidden},
        {S_IFDIR | 0755, "d", FileAttr::Directory},
        {S_IFDIR | 0555, ".d", FileAttr::Directory | FileAttr::ReadOnly | FileAttr::Hidden},
        {S_IFIFO | 0644, "p", FileAttr::System},
        {S_IFSOCK | 0755, "s", FileAttr::System},
        {S_IFCHR | 0666, "c", FileAttr::System},
        {S_IFBLK | 0660, "b", FileAttr::System},
        {S_IFLNK | 0777, "l", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(attributesFromMode(c.mode, c.name), c.attributes) << std::oct << c.mode;
}

TEST_F(HostPathTest, StatOfTheExactHostPath)
{
    drive.file("Case.tmp", 10);
    FoundEntry e;
    // Takes a host path as bytes and fills the entry; unlike the Windows lookups it does not
    // ignore case, and an empty path fails.
    ASSERT_TRUE(statHostPath(drive.host("Case.tmp"), e));
    EXPECT_EQ(e.size, 10);
    EXPECT_EQ(e.hostPath, drive.host("Case.tmp"));
    EXPECT_FALSE(statHostPath(drive.host("case.tmp"), e)); // never by another spelling
    EXPECT_FALSE(statHostPath({}, e));
}

} // namespace
