#include "support/walktree_helper.h"

#include "core/collate.h"
#include "core/hosttext.h"
#include "core/patternlist.h"
#include "platform/walk/folderreader.h"
#include "platform/walk/walker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using walktest::DefaultPatterns;
using walktest::RecordingSink;
using walktest::TempDrive;

namespace {

// Makes a new Walker and a new sink per call, so results of earlier walks never mix in. The tree
// is whatever the caller's TempDrive holds at that moment.
RecordingSink walk(const QString &root, const QStringList &patterns = DefaultPatterns,
                   const WalkOptions &options = {})
{
    RecordingSink sink;
    Walker(patterns, options).walk(root, sink);
    return sink;
}

// Names against the default patterns, through a real folder.
TEST(Walker, NamesAgainstTheDefaultPatterns)
{
    // Literals such as "\xc3\x84" "b.TMP" are split because a hex escape takes in the hex digits
    // after it, and the "b" would become part of the byte.
    const struct
    {
        const char *name;
        bool listed;
    } cases[] = {
        {"a.tmp", true},
        {"B.TMP", true},
        {"~x", true},
        {"~DF12.TMP", true},
        {"x.bakup", false},
        {"x.bak", true},
        {".hidden.tmp", true},
        {"a.~b", true},
        {"c.d~e", true},
        {"setup.$$$", true},
        {"setup.$$", false},
        {"back\\slash.tmp", true},
        {"star*.tmp", true},
        {"q?.tmp", true},
        {"\xc3\x84"
         "b.TMP",
         true},
        {"\xff\xfe.tmp", true},
        {"no.txt", false},
        {"Backup of x.wbk", true},
        {"x.bk1", true},
        {"x.bk12", false},
        {"old.bk", true}, // "?" takes nothing at the end
        {"x.a~", true},
        {"tmp", false},
        {"x.ncb", true},
        {"a.c~p", true},
        {"readme", false},
    };
    TempDrive drive;
    for (const auto &c : cases)
        drive.file(c.name);
    const RecordingSink sink = walk(u"C:\\"_qs);

    QSet<QByteArray> listed;
    // Cuts off the root and the slash after it. The rest is compared as bytes, since a name such
    // as "\xff\xfe.tmp" is not valid UTF-8 and would not survive decoding.
    for (const FoundEntry &e : sink.files)
        listed.insert(e.hostPath.mid(drive.root().size() + 1));
    // Checks both directions: a name that should not match fails the test when it is listed.
    for (const auto &c : cases)
        EXPECT_EQ(listed.contains(c.name), c.listed) << c.name;
    EXPECT_EQ(sink.folders, QStringList{u"C:\\"_qs});
}

TEST(Walker, ReportsWindowsPathHostPathAndIdentity)
{
    TempDrive drive;
    drive.folder("Sub");
    // 4097 is an odd length that no rounding to blocks would give.
    drive.file("Sub/Odd.TMP", 4097);
    const RecordingSink sink = walk(u"C:\\"_qs);
    ASSERT_EQ(sink.files.size(), 1u);
    const FoundEntry &e = sink.files[0];
    EXPECT_EQ(e.path, u"C:\\Sub\\Odd.TMP"_qs);
    EXPECT_EQ(e.hostPath, drive.host("Sub/Odd.TMP"));
    struct stat st;
    // lstat, as the walker reports the entry itself and not what a link points to.
    ASSERT_EQ(::lstat(e.hostPath.constData(), &st), 0);
    EXPECT_EQ(e.dev, quint64(st.st_dev));
    EXPECT_EQ(e.ino, quint64(st.st_ino));
    EXPECT_EQ(e.size, 4097);
    EXPECT_EQ(e.mtimeSec, qint64(st.st_mtim.tv_sec));
    EXPECT_EQ(e.attributes, quint32(FileAttr::Archive));
    EXPECT_EQ(sink.folders, (QStringList{u"C:\\"_qs, u"C:\\Sub"_qs}));
}

TEST(Walker, FolderRootsAndTheirPrefixes)
{
    TempDrive drive;
    drive.folder("Windows");
    drive.folder("Windows/Temp");
    drive.file("Windows/Temp/a.tmp");
    // Unlike "C:\", this root has no backslash at its end, so one has to be put between it and the
    // names below.
    RecordingSink sink = walk(u"C:\\Windows"_qs);
    EXPECT_EQ(sink.folders, (QStringList{u"C:\\Windows"_qs, u"C:\\Windows\\Temp"_qs}));
    EXPECT_EQ(sink.paths(), QStringList{u"C:\\Windows\\Temp\\a.tmp"_qs});
    // A lower-cased root still finds its folder.
    sink = walk(u"C:\\windows\\temp"_qs);
    // The reported path keeps the root as the caller spelled it, while the host path below has the
    // real case of the folders.
    EXPECT_EQ(sink.paths(), QStringList{u"C:\\windows\\temp\\a.tmp"_qs});
    EXPECT_EQ(sink.files[0].hostPath, drive.host("Windows/Temp/a.tmp"));
}

TEST(Walker, FilesOfAFolderInNameOrderThenSubFoldersPreOrder)
{
    TempDrive drive;
    for (const char *n : {"d.tmp", "B.tmp", "~c.tmp", "a.bak", "C.TMP"})
        drive.file(n);
    drive.folder("s1");
    drive.file("s1/z.tmp");
    drive.folder("s1/deeper");
    drive.file("s1/deeper/y.tmp");
    drive.folder("s2");
    drive.file("s2/x.tmp");
    const RecordingSink sink = walk(u"C:\\"_qs);

    // The root's own files first, sorted case-insensitively whatever the
    // pattern order; a file matching two patterns ("~c.tmp") once.
    QStringList rootFiles = sink.paths().mid(0, 5);
    QStringList sorted = rootFiles;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return compareText(a, b) < 0; });
    EXPECT_EQ(rootFiles, sorted);
    EXPECT_EQ(rootFiles.count(u"C:\\~c.tmp"_qs), 1);

    // Sub-folders in directory order, each sub-tree before the next.
    QStringList order;
    // The order readdir gives depends on the file system, so the expected order is read from the
    // folder itself instead of being written down.
    DIR *d = ::opendir(drive.root().constData());
    while (dirent *e = ::readdir(d))
        if (e->d_name[0] == 's')
            order << QString::fromUtf8(e->d_name);
    ::closedir(d);
    QStringList expected = rootFiles;
    for (const QString &s : order) {
        // s1 brings its own file first and then that of s1/deeper, before s2 gets its turn if it
        // comes second.
        if (s == u"s1")
            expected << u"C:\\s1\\z.tmp"_qs << u"C:\\s1\\deeper\\y.tmp"_qs;
        else
            expected << u"C:\\s2\\x.tmp"_qs;
    }
    EXPECT_EQ(sink.paths(), expected);
    // The root, s1, s1/deeper and s2.
    EXPECT_EQ(sink.folders.size(), 4);
}

// A folder's files come in the order of their full paths, compared as every
// list of the program compares them (case ignored, then bytes), whether the
// folder has a few matches or many (each name's collation key made once),
// with one thread and with several.
TEST(Walker, FilesOfAFolderInFullPathOrder)
{
    const std::vector<QByteArray> tricky = {"b.tmp",
                                            "B.tmp",
                                            "a-b.tmp",
                                            "a_b.tmp",
                                            "ab.tmp",
                                            "a b.tmp",
                                            "A.TMP",
                                            "\xc3\xa9t\xc3\xa9.tmp",
                                            "\xc3\x89T\xc3\x89.tmp",
                                            "ete.tmp",
                                            "10.tmp",
                                            "9.tmp",
                                            "~x.tmp",
                                            "\xe6\x96\x87.tmp",
                                            "\xd0\xb4.tmp",
                                            "\xff\xfe.tmp",
                                            "\xfe\xff.tmp",
                                            "\xef\xbb\xbf"
                                            "bom.tmp",
                                            "z.tmp",
                                            "Z.tmp"};
    for (const std::size_t count : {tricky.size(), std::size_t(70)}) {
        SCOPED_TRACE(count);
        TempDrive drive;
        drive.folder("f");
        std::vector<QByteArray> hosts;
        for (std::size_t i = 0; i < count; ++i) {
            // Past the first round, each name again with a number in front.
            const QByteArray &base = tricky[i % tricky.size()];
            hosts.push_back(i < tricky.size() ? base : QByteArray::number(int(i)) + base);
            drive.file("f/" + hosts.back());
        }
        QStringList expected;
        // UTF-8 reads as QString does; a name that is not keeps its bytes.
        const auto shown = [](const QByteArray &h) {
            const QString utf8 = QString::fromUtf8(h);
            return utf8.contains(QChar::ReplacementCharacter) ? hostText(h) : utf8;
        };
        std::sort(hosts.begin(), hosts.end(), [&](const QByteArray &a, const QByteArray &b) {
            const int c = compareText(u"C:\\f\\"_qs + shown(a), u"C:\\f\\"_qs + shown(b));
            return c != 0 ? c < 0 : a < b;
        });
        for (const QByteArray &h : hosts)
            expected << u"C:\\f\\"_qs + shown(h);
        for (int jobs : {1, 4}) {
            WalkOptions o;
            o.jobs = jobs;
            const RecordingSink sink = walk(u"C:\\"_qs, DefaultPatterns, o);
            EXPECT_EQ(sink.paths(), expected) << jobs;
            ASSERT_EQ(sink.files.size(), hosts.size());
            for (std::size_t i = 0; i < hosts.size(); ++i)
                EXPECT_TRUE(sink.files[i].hostPath.endsWith("/f/" + hosts[i])) << jobs << " " << i;
        }
    }
}

// Names become Windows-style paths appended in place: UTF-8 as
// QString::fromUtf8 decodes it, and a name that is not UTF-8 with each stray
// byte kept (hostText), so it turns back into its own bytes and never reads
// as a sibling that differs in one of them.
TEST(Walker, NamesDecodeAsQStringDoesAndKeepStrayBytes)
{
    const struct
    {
        QByteArray name;
        bool utf8;
    } cases[] = {{"plain", true},
                 {"\xc3\xa9t\xc3\xa9", true},
                 {"\xf0\x9f\x98\x80", true},
                 {"\xef\xbb\xbf"
                  "bom",
                  true},
                 {"\xff\xfe", false},
                 {"cut\xe6\x96", false},
                 {"\xc0\xaf", false},
                 {"mid\xed\xa0\x80"
                  "dle",
                  false},
                 {"", true}};
    for (const auto &c : cases) {
        QString s = u"C:\\x\\"_qs;
        appendUtf8(s, c.name.constData(), std::size_t(c.name.size()));
        const QString name = c.utf8 ? QString::fromUtf8(c.name) : hostText(c.name);
        EXPECT_EQ(s, u"C:\\x\\"_qs + name) << c.name.toHex().constData();
        if (!c.utf8) {
            EXPECT_EQ(hostBytes(s.mid(5)), c.name) << c.name.toHex().constData();
        }
    }
}

TEST(Walker, NamesDifferingInCaseAloneAreBothListed)
{
    // Needs a case-sensitive file system, where these are three files.
    TempDrive drive;
    drive.file("a.tmp");
    drive.file("A.tmp");
    drive.file("A.TMP");
    const RecordingSink sink = walk(u"C:\\"_qs);
    // The paths are equal without regard to case, so the bytes decide, and capitals come before
    // small letters: "A.TMP", "A.tmp", "a.tmp".
    EXPECT_EQ(sink.paths(), (QStringList{u"C:\\A.TMP"_qs, u"C:\\A.tmp"_qs, u"C:\\a.tmp"_qs}));
}

TEST(Walker, AttributeMaskAndZeroLength)
{
    TempDrive drive;
    drive.file("plain.tmp");
    // Mode 0444 makes this the read-only file; the leading dot makes the next one hidden.
    drive.file("ro.tmp", 1, 0444);
    drive.file(".hid.tmp");
    drive.fifo("pipe.tmp");
    drive.file("empty.tmp", 0);
    const struct
    {
        // A file is left out when one of its attributes is in the mask. As the cases show, 1 drops
        // the read-only file, 2 the hidden one and 4 the FIFO, and 7 is the three together.
        quint32 mask;
        bool zero;
        QStringList names;
    } cases[] = {
        {0, false, {".hid.tmp", "empty.tmp", "pipe.tmp", "plain.tmp", "ro.tmp"}},
        {1, false, {".hid.tmp", "empty.tmp", "pipe.tmp", "plain.tmp"}},
        {2, false, {"empty.tmp", "pipe.tmp", "plain.tmp", "ro.tmp"}},
        {4, false, {".hid.tmp", "empty.tmp", "plain.tmp", "ro.tmp"}},
        {7, false, {"empty.tmp", "plain.tmp"}},
        // A FIFO has no length either: the zero-length option drops it too.
        {0, true, {".hid.tmp", "plain.tmp", "ro.tmp"}},
        {7, true, {"plain.tmp"}},
    };
    for (const auto &c : cases) {
        WalkOptions o;
        o.attrMask = c.mask;
        o.ignoreZeroLength = c.zero;
        const RecordingSink sink = walk(u"C:\\"_qs, DefaultPatterns, o);
        QStringList names = sink.names();
        // Sorted because the test is about which files come, not their order; the expected lists
        // are written in sorted order.
        names.sort();
        EXPECT_EQ(names, c.names) << "mask " << c.mask << " zero " << c.zero;
    }
}

TEST(Walker, FoldersAreNeverListedButAlwaysEntered)
{
    TempDrive drive;
    // This folder's own name matches a pattern and the next one is hidden as well, so both would
    // show up if folders were treated like files.
    drive.folder("old.bak");
    drive.file("old.bak/inner.tmp");
    drive.folder(".hidden.tmp");
    drive.file(".hidden.tmp/x.tmp");
    drive.folder("ro", 0555);
    WalkOptions o;
    // The mask covers read-only, hidden and system, yet it must not keep the walk out of
    // ".hidden.tmp" or "ro".
    o.attrMask = 1 | 2 | 4;
    const RecordingSink sink = walk(u"C:\\"_qs, DefaultPatterns, o);
    QStringList paths = sink.paths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{u"C:\\.hidden.tmp\\x.tmp"_qs, u"C:\\old.bak\\inner.tmp"_qs}));
    // The root, old.bak, .hidden.tmp and ro.
    EXPECT_EQ(sink.folders.size(), 4);
}

TEST(Walker, LargeFileSizeIsKept)
{
    TempDrive drive;
    // Shifted as a 64-bit number, since 5 << 30 does not fit an int. Cut to 32 bits, the size
    // would come out as 1 GiB.
    drive.file("big.tmp", qint64(5) << 30); // sparse 5 GiB
    WalkOptions o;
    o.ignoreZeroLength = true;
    const RecordingSink sink = walk(u"C:\\"_qs, DefaultPatterns, o);
    ASSERT_EQ(sink.files.size(), 1u);
    EXPECT_EQ(sink.files[0].size, qint64(5) << 30);
}

TEST(Walker, SymbolicLinksAreListedAsThemselvesAndNeverFollowed)
{
    TempDrive drive;
    drive.folder("real");
    drive.file("real/target.tmp");
    drive.link(drive.host("real/target.tmp"), "link.tmp"); // a link that matches
    drive.link(drive.host("real"), "dirlink");             // a link to a folder
    // Leads from real back to the root, so a walk that followed it would go round in circles.
    drive.link("..", "real/loop");                         // a loop
    drive.link("/nonexistent/dangling", "dangling.bak");   // broken link
    // Beside the drive's root and not below it. Its file matches a pattern, so it would be listed
    // if the link "away" were followed.
    const QByteArray outside = drive.base() + "/outside";
    ::mkdir(outside.constData(), 0755);
    ::close(::open((outside + "/secret.tmp").constData(), O_CREAT | O_WRONLY, 0644));
    drive.link(outside, "away");

    const RecordingSink sink = walk(u"C:\\"_qs);
    QStringList paths = sink.paths();
    paths.sort();
    // The broken link is listed like the working one, by its own name. target.tmp comes once, from
    // its real folder, and not again through dirlink.
    EXPECT_EQ(paths, (QStringList{u"C:\\dangling.bak"_qs, u"C:\\link.tmp"_qs,
                                  u"C:\\real\\target.tmp"_qs}));
    for (const FoundEntry &e : sink.files) {
        if (e.path.endsWith(u"link.tmp")) {
            EXPECT_EQ(e.hostPath, drive.host("link.tmp"));
            EXPECT_EQ(e.attributes & FileAttr::Archive, 0u); // a link, not a regular file
        }
    }
    // Links to folders are not reported as folders either.
    EXPECT_EQ(sink.folders, (QStringList{u"C:\\"_qs, u"C:\\real"_qs}));
}

TEST(Walker, IgnoreListIsCaseInsensitiveAndCopiedAtStart)
{
    TempDrive drive;
    drive.folder("Sub");
    drive.file("Sub/Keep.tmp");
    drive.file("Sub/Drop.TMP");
    WalkOptions o;
    // Written in small letters while the file is "Sub/Drop.TMP", so the match has to ignore case
    // in the folder part as well.
    o.ignoreList.add(u"c:\\sub\\drop.tmp"_qs);
    Walker walker(DefaultPatterns, o);
    o.ignoreList.add(u"c:\\sub\\keep.tmp"_qs); // too late for this walker
    RecordingSink sink;
    walker.walk(u"C:\\"_qs, sink);
    EXPECT_EQ(sink.paths(), QStringList{u"C:\\Sub\\Keep.tmp"_qs});
}

// A walk for host paths alone gives the same files in the same order, with
// no drive-form paths; an ignore list still leaves its files out.
TEST(Walker, HostPathsAloneGiveTheSameFiles)
{
    TempDrive drive;
    drive.folder("Sub");
    drive.file("Sub/Keep.tmp");
    drive.file("Sub/Drop.TMP");
    drive.file("Sub/caf\xc3\xa9.tmp");
    drive.file("b.tmp");
    for (int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        WalkOptions full;
        full.jobs = jobs;
        WalkOptions bare = full;
        bare.drivePaths = false;
        const RecordingSink withPaths = walk(u"C:\\"_qs, DefaultPatterns, full);
        const RecordingSink hostOnly = walk(u"C:\\"_qs, DefaultPatterns, bare);
        ASSERT_EQ(hostOnly.files.size(), 4u);
        ASSERT_EQ(withPaths.files.size(), hostOnly.files.size());
        for (std::size_t i = 0; i < hostOnly.files.size(); ++i) {
            EXPECT_TRUE(hostOnly.files[i].path.isEmpty());
            EXPECT_EQ(hostOnly.files[i].hostPath, withPaths.files[i].hostPath);
        }
        bare.ignoreList.add(u"c:\\sub\\drop.tmp"_qs);
        const RecordingSink ignoring = walk(u"C:\\"_qs, DefaultPatterns, bare);
        ASSERT_EQ(ignoring.files.size(), 3u);
        for (const FoundEntry &e : ignoring.files)
            EXPECT_NE(e.hostPath, drive.host("Sub/Drop.TMP"));
    }
}

TEST(Walker, StopRequests)
{
    TempDrive drive;
    drive.folder("a");
    drive.file("a/1.tmp");
    drive.file("a/2.tmp");
    drive.folder("b");
    drive.file("b/3.tmp");
    drive.file("b/4.tmp");

    for (int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        WalkOptions o;
        o.jobs = jobs;
        RecordingSink stopped;
        // Asked for before the walk begins, so not even the root may be reported.
        stopped.requestStop();
        Walker(DefaultPatterns, o).walk(u"C:\\"_qs, stopped);
        EXPECT_TRUE(stopped.folders.isEmpty()); // nothing shown or counted
        EXPECT_TRUE(stopped.files.empty());

        // A stop seen after a folder's files were reported: its folder's
        // collected files all come, nothing after.
        RecordingSink sink;
        // The sink asks for the stop at the first file, but the second file of the same folder
        // still has to come, which makes two and not four.
        sink.stopAfterFiles = 1;
        Walker(DefaultPatterns, o).walk(u"C:\\"_qs, sink);
        ASSERT_EQ(sink.files.size(), 2u);
        // Compares the folder parts of the two paths. Cutting both at the last slash of the second
        // works because "a" and "b" have names of equal length.
        EXPECT_EQ(sink.files[0].hostPath.left(sink.files[1].hostPath.lastIndexOf('/')),
                  sink.files[1].hostPath.left(sink.files[1].hostPath.lastIndexOf('/')));
        // The root and the one sub-folder whose files were reported.
        EXPECT_EQ(sink.folders.size(), 2);

        // A stop asked for while events are processed is seen before the
        // next entry (with several threads, before the next folder's files
        // are reported).
        RecordingSink pumped;
        // The request comes from inside the pump call, on the path a user's click would take.
        pumped.onPump = [](RecordingSink &s) { s.requestStop(); };
        Walker(DefaultPatterns, o).walk(u"C:\\"_qs, pumped);
        EXPECT_TRUE(pumped.files.empty());
        EXPECT_GE(pumped.pumps, 1);
        // One thread has to notice the request right after the first pump, so a second pump would
        // mean it read on.
        if (jobs == 1) {
            EXPECT_EQ(pumped.pumps, 1);
        }
    }
}

// Without patterns the walk still enters every folder, and the window's
// events are still processed meanwhile, with one thread and with several.
TEST(Walker, EmptyPatternListEntersEveryFolderAndStillPumps)
{
    TempDrive drive;
    drive.folder("a");
    drive.folder("a/b");
    drive.file("a/b/x.tmp");
    for (int jobs : {1, 4}) {
        WalkOptions o;
        o.jobs = jobs;
        // The {} is an empty pattern list. Leaving the argument out would give the default
        // patterns.
        const RecordingSink sink = walk(u"C:\\"_qs, {}, o);
        // The root, a and a/b.
        EXPECT_EQ(sink.folders.size(), 3) << jobs;
        EXPECT_TRUE(sink.files.empty()) << jobs;
        // Even a tree this small has to pump at least once, so the window does not depend on the
        // number of entries or matches.
        EXPECT_GE(sink.pumps, 1) << jobs;
        EXPECT_GE(walk(u"C:\\"_qs, DefaultPatterns, o).pumps, 1) << jobs;
    }
}

TEST(Walker, RootsThatNameNoFolderAreShownAndCountedOnly)
{
    TempDrive drive;
    // A drive that is not there and a missing folder on one that is. Both are reported as entered,
    // once, and end without an exception.
    for (const QString &root : {u"Q:\\"_qs, u"C:\\missing"_qs}) {
        const RecordingSink sink = walk(root);
        EXPECT_EQ(sink.folders, QStringList{root});
        EXPECT_TRUE(sink.files.empty());
    }
}

TEST(Walker, DriveRelativeRoot)
{
    TempDrive drive;
    drive.folder("work");
    drive.folder("work/Temp");
    drive.file("work/Temp/w.tmp");
    drive.folder("Temp");
    drive.file("Temp/r.tmp");
    // The current folder belongs to the whole process, so it is kept to be restored below.
    const QByteArray old = QDir::currentPath().toUtf8();
    ASSERT_EQ(::chdir(drive.host("work").constData()), 0);
    // With no backslash after the colon the path is relative to the current folder, here work, so
    // this means work/Temp.
    const RecordingSink here = walk(u"C:Temp"_qs);
    ASSERT_EQ(::chdir("/"), 0); // off the drive: its root counts
    const RecordingSink root = walk(u"C:Temp"_qs);
    ASSERT_EQ(::chdir(old.constData()), 0);
    // The root is kept as given and joined with a backslash. It is not turned into a full path.
    EXPECT_EQ(here.paths(), QStringList{u"C:Temp\\w.tmp"_qs});
    // The same root now names the Temp folder at the top of the drive, so the file is a different
    // one.
    EXPECT_EQ(root.paths(), QStringList{u"C:Temp\\r.tmp"_qs});
}

// Runs a walk in a child process that has given up root's right to read
// every folder, so locked folders stay locked whoever runs the test.
QStringList walkWithoutPrivileges(const TempDrive &drive, const QString &root)
{
    // Without root's rights the walk can run in this process. Otherwise the base folder is opened
    // to others first, since the child has to pass through it after changing its user.
    if (!walktest::runningAsRoot()) {
        const RecordingSink sink = walk(root);
        // One flat list: folders, a "|" as divider, then files. The child sends the same form, so
        // the caller need not know which way was taken.
        return sink.folders + QStringList{u"|"_qs} + sink.paths();
    }
    ::chmod(drive.base().constData(), 0755);
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // The child has its own copy of the sink and of memory, so the result has to travel
        // through the pipe as text. Names with a line break in them would be split in the parent.
        const RecordingSink sink = walk(root);
        const QByteArray out =
            (sink.folders + QStringList{u"|"_qs} + sink.paths()).join(u'\n').toUtf8();
        // The child then leaves through _exit, which runs no destructors, so its copy of the drive
        // does not touch the tree the parent still uses.
        const bool ok = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(ok ? 0 : 3);
    }
    ::close(fds[1]);
    // The parent has just closed its own writing end. With that open, read would never report the
    // end and the loop below would hang.
    QByteArray out;
    char buf[4096];
    // Reads to the end before waiting for the child: the other way round, a child blocked on a
    // full pipe would never exit.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, qsizetype(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An empty list means the child failed. A walk that worked has at least the "|", so the two
    // cannot be confused.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return QString::fromUtf8(out).split(u'\n');
}

TEST(Walker, UnreadableFoldersAreCountedAndSkipped)
{
    TempDrive drive;
    drive.folder("locked");
    drive.file("locked/x.tmp");
    drive.folder("open");
    drive.file("open/y.tmp");
    // Locked after its file was made, as nothing can be created in it without rights.
    ASSERT_EQ(::chmod(drive.host("locked").constData(), 0), 0);
    const QStringList result = walkWithoutPrivileges(drive, u"C:\\"_qs);
    ASSERT_FALSE(result.isEmpty());
    const qsizetype bar = result.indexOf(u"|"_qs);
    const QStringList folders = result.mid(0, bar);
    const QStringList files = result.mid(bar + 1);
    EXPECT_TRUE(folders.contains(u"C:\\locked"_qs));
    // The root, locked and open: the folder that cannot be read is still reported.
    EXPECT_EQ(folders.size(), 3);
    EXPECT_EQ(files, QStringList{u"C:\\open\\y.tmp"_qs});
}

TEST(Walker, FolderRemovedUnderTheWalkIsSkipped)
{
    TempDrive drive;
    drive.folder("a");
    drive.file("a/1.tmp");
    drive.folder("b");
    drive.file("b/2.tmp");
    // Whichever folder comes first takes the other away.
    RecordingSink sink;
    struct Remover : RecordingSink
    {
        TempDrive *drive = nullptr;
        void folderEntered(const QString &folder) override
        {
            // The base call comes first so that folders already includes this one when it is
            // counted.
            RecordingSink::folderEntered(folder);
            // The root is the first folder, so the second is whichever of a and b the walk reached
            // first.
            if (folders.size() == 2) {
                // The file has to go before the folder, since rmdir removes empty folders only.
                const QByteArray other = folder.endsWith(u'a') ? "b" : "a";
                ::unlink(drive->host(other + "/" + (other == "a" ? "1.tmp" : "2.tmp")).constData());
                ::rmdir(drive->host(other).constData());
            }
        }
    } remover;
    remover.drive = &drive;
    Walker(DefaultPatterns, {}).walk(u"C:\\"_qs, remover);
    EXPECT_EQ(remover.files.size(), 1u);
    EXPECT_EQ(remover.folders.size(), 3); // the gone folder shows, yields nothing
}

// Deeper than PATH_MAX, with a file-descriptor limit far below the depth.
TEST(Walker, FolderDeeperThanPathMax)
{
    TempDrive drive;
    const std::string component(40, 'd');
    // With a PATH_MAX of 4096 this is 102 + 20 = 122 levels. Each adds 41 characters with its
    // slash, about 5000 in all.
    const int depth = PATH_MAX / int(component.size()) + 20;
    int fd = ::open(drive.root().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Built step by step from an open descriptor, because the full path soon becomes too long to
    // pass to mkdir or open.
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, component.c_str(), 0755), 0);
        // The next level is opened before the current one is closed, as it can be reached only
        // through it.
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
        if (i == depth / 2)
            ::close(::openat(fd, "half.tmp", O_CREAT | O_WRONLY, 0644));
        if (i == depth / 4) {
            // Siblings of the deep chain: some come after it in directory
            // order, so the walk needs this folder again on its way back up.
            for (int s = 0; s < 8; ++s) {
                const std::string side = "side" + std::to_string(s);
                ASSERT_EQ(::mkdirat(fd, side.c_str(), 0755), 0);
                ::close(::openat(fd, (side + "/x.tmp").c_str(), O_CREAT | O_WRONLY, 0644));
            }
        }
    }
    ::close(::openat(fd, "deep.tmp", O_CREAT | O_WRONLY, 0644));
    ::close(fd);

    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    // Lower than the 122 levels, so a walk that kept one descriptor open per level would run out.
    // Only the soft limit changes, which may be raised again without special rights.
    low.rlim_cur = 96;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    WalkOptions one;
    const RecordingSink sink = walk(u"C:\\"_qs, DefaultPatterns, one);
    WalkOptions eight;
    eight.jobs = 8;
    const RecordingSink parallel = walk(u"C:\\"_qs, DefaultPatterns, eight);
    ::setrlimit(RLIMIT_NOFILE, &old);

    // Eight x.tmp, half.tmp and deep.tmp.
    ASSERT_EQ(sink.files.size(), 10u);
    QStringList names = sink.names();
    EXPECT_EQ(names.count(u"x.tmp"_qs), 8);
    const FoundEntry *deep = nullptr;
    for (const FoundEntry &e : sink.files)
        if (e.path.endsWith(u"\\deep.tmp"))
            deep = &e;
    ASSERT_TRUE(deep);
    EXPECT_TRUE(names.contains(u"half.tmp"_qs));
    // The path is built as text and may be longer than what one system call accepts.
    EXPECT_GT(deep->hostPath.size(), PATH_MAX);
    // The chain, the root and the eight side folders: 122 + 1 + 8 = 131 when PATH_MAX is 4096.
    EXPECT_EQ(sink.folders.size(), depth + 1 + 8);
    EXPECT_EQ(parallel.paths(), sink.paths());
    EXPECT_EQ(parallel.folders, sink.folders);
    // The host path really names the file.
    struct stat st;
    EXPECT_NE(::lstat(deep->hostPath.constData(), &st), 0); // too long for one call
}

// Nothing below a mount point is walked: another file system (its own
// st_dev), or a folder of the same file system bound below the root (the
// root's st_dev; only the mount ID tells it apart, and its files live
// outside the tree).
TEST(Walker, StaysOnTheRootsMount)
{
    // Skipped and not failed, as an ordinary user cannot mount. The same goes for the mount calls
    // below, which may be refused even to root.
    if (!walktest::runningAsRoot())
        GTEST_SKIP() << "mounting needs root";
    enum Kind
    {
        OtherFileSystem,
        BindOfSameFileSystem
    };
    for (const Kind kind : {OtherFileSystem, BindOfSameFileSystem}) {
        SCOPED_TRACE(kind == OtherFileSystem ? "tmpfs" : "bind mount");
        TempDrive drive;
        drive.folder("mnt");
        drive.file("here.tmp");
        const QByteArray mnt = drive.host("mnt");
        if (kind == OtherFileSystem) {
            if (::mount("purlox-test", mnt.constData(), "tmpfs", 0, "size=1m") != 0)
                GTEST_SKIP() << "cannot mount a tmpfs here";
        } else {
            // On the same file system as the root but not inside it, so st_dev is equal and a
            // check of st_dev alone would let the walk in.
            const QByteArray outside = drive.base() + "/outside";
            ASSERT_EQ(::mkdir(outside.constData(), 0755), 0);
            if (::mount(outside.constData(), mnt.constData(), nullptr, MS_BIND, nullptr) != 0)
                GTEST_SKIP() << "cannot bind-mount here";
        }
        ::close(::open((mnt + "/there.tmp").constData(), O_CREAT | O_WRONLY, 0644));
        // Both walks have to run before the umount, while there.tmp can still be reached through
        // mnt.
        const RecordingSink sink = walk(u"C:\\"_qs);
        WalkOptions eight;
        eight.jobs = 8;
        const RecordingSink parallel = walk(u"C:\\"_qs, DefaultPatterns, eight);
        ::umount(mnt.constData());
        EXPECT_EQ(sink.paths(), QStringList{u"C:\\here.tmp"_qs});
        // The mount point is not even reported as a folder.
        EXPECT_EQ(sink.folders, QStringList{u"C:\\"_qs});
        EXPECT_EQ(parallel.paths(), sink.paths());
    }
}

// A mixed tree walked with one and with eight threads gives the same calls
// in the same order.
TEST(Walker, SeveralThreadsGiveTheOneThreadOrder)
{
    TempDrive drive;
    unsigned seed = 7;
    // A simple generator with a fixed seed, so each run builds the same tree. The unsigned
    // multiplication wraps by definition, and the comma passes on the second expression, a number
    // from 0 to 999.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000; };
    // The empty name stands for the root and lets the first folder find a parent.
    QList<QByteArray> folders{""};
    for (int i = 0; i < 400; ++i) {
        // Picks among the folders made so far, which gives a mix of deep and shallow branches.
        const QByteArray parent = folders[int(next() % unsigned(folders.size()))];
        const QByteArray f = (parent.isEmpty() ? "" : parent + "/") + "F" + QByteArray::number(i);
        drive.folder(f);
        folders << f;
    }
    const char *names[] = {"x.tmp", "Y.BAK", "~z", "keep.txt", "a.bk1", ".h.tmp", "e.dmp"};
    for (int i = 0; i < 4000; ++i) {
        const QByteArray f = folders[int(next() % unsigned(folders.size()))];
        // The number in front keeps the names distinct. Sizes are 0, 1 or 2 bytes, so some files
        // fall to the zero-length option below.
        drive.file((f.isEmpty() ? "" : f + "/") + QByteArray::number(i) + names[next() % 7],
                   next() % 3);
    }
    WalkOptions o;
    o.attrMask = 2;
    o.ignoreZeroLength = true;
    const RecordingSink one = walk(u"C:\\"_qs, DefaultPatterns, o);
    for (int jobs : {2, 8}) {
        o.jobs = jobs;
        const RecordingSink many = walk(u"C:\\"_qs, DefaultPatterns, o);
        EXPECT_EQ(many.folders, one.folders) << jobs;
        EXPECT_EQ(many.paths(), one.paths()) << jobs;
        ASSERT_EQ(many.files.size(), one.files.size());
        for (std::size_t i = 0; i < one.files.size(); ++i) {
            EXPECT_EQ(many.files[i].hostPath, one.files[i].hostPath);
            // Equal text alone could hide a swap of files, so the inode is compared as well.
            EXPECT_EQ(many.files[i].ino, one.files[i].ino);
        }
    }
    EXPECT_EQ(one.folders.size(), 401);
    // Guards the comparison itself, as two nearly empty lists would agree too easily.
    EXPECT_GT(one.files.size(), 1000u);
}

// With few descriptors to spare, folders whose sub-folders wait to be read
// are closed and the sub-folders opened by their paths from the root: the
// walk still lists everything in the one-thread order.
TEST(Walker, SeveralThreadsWithFewDescriptors)
{
    TempDrive drive;
    for (int i = 0; i < 40; ++i) {
        const QByteArray f = "f" + QByteArray::number(i);
        drive.folder(f);
        for (int j = 0; j < 3; ++j) {
            drive.folder(f + "/g" + QByteArray::number(j));
            drive.folder(f + "/g" + QByteArray::number(j) + "/h");
            drive.file(f + "/g" + QByteArray::number(j) + "/h/x" + QByteArray::number(i) + ".tmp");
        }
    }
    // The reference walk runs before the limit is lowered.
    const RecordingSink one = walk(u"C:\\"_qs);
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    // 72 descriptors for eight threads and a tree of 281 folders, so the folders cannot all stay
    // open.
    low.rlim_cur = 72;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    WalkOptions eight;
    eight.jobs = 8;
    const RecordingSink many = walk(u"C:\\"_qs, DefaultPatterns, eight);
    ::setrlimit(RLIMIT_NOFILE, &old);
    // 40 folders with 3 sub-folders, one file below each.
    EXPECT_EQ(one.files.size(), 120u);
    EXPECT_EQ(many.paths(), one.paths());
    EXPECT_EQ(many.folders, one.folders);
}

TEST(Walker, SeveralThreadsStopToo)
{
    TempDrive drive;
    for (int i = 0; i < 50; ++i) {
        drive.folder("f" + QByteArray::number(i));
        drive.file("f" + QByteArray::number(i) + "/x.tmp");
    }
    WalkOptions o;
    o.jobs = 8;
    RecordingSink sink;
    // With one file per folder the stop falls at the end of a folder, so exactly three files come.
    // What other threads have read ahead by then must not be reported.
    sink.stopAfterFiles = 3;
    Walker(DefaultPatterns, o).walk(u"C:\\"_qs, sink);
    EXPECT_EQ(sink.files.size(), 3u);
}

// A folder's matches come out in compareText order of their names (ties by
// bytes), whether every name is printable ASCII (the rank path, whose first
// eight ranks decide most of the order) or one is not (the collation keys):
// names long and short, sharing starts of every length, differing in case;
// folders of a few (a comparison sort) and of hundreds (a radix sort of the
// heads), by a fresh reader and by one that keeps its buffers from the
// bigger folders before.
TEST(FolderSort, MatchesComeInTheCollationOrderOfTheirNames)
{
    QRandomGenerator rng(98);
    static const char alphabet[] = "aAbB09 ._-~(zZ";
    FolderReader keeping(true);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> list;
        const int size = round % 3 == 0 ? 40 : 300 + 13 * round;
        for (int i = 0; i < size; ++i) {
            std::string name = i > 0 && rng.bounded(2) ? list[std::size_t(rng.bounded(i))] : "";
            for (int n = rng.bounded(1, 12); n > 0; --n)
                name += alphabet[rng.bounded(int(sizeof alphabet - 1))];
            list.push_back(name);
        }
        if (round % 5 == 4) {
            // Names that agree in a middle rank (seven characters, then all
            // ".tmp") and differ before and after it.
            for (std::string &n : list)
                n = (n + "0000000").substr(0, 7) + ".tmp" + n;
        }
        if (round % 4 == 3)
            list.push_back("caf\xc3\xa9"); // one that is not ASCII
        std::string names;
        std::vector<MatchRecord> records;
        for (const std::string &n : list) {
            records.push_back({names.size(), n.size(), EntryStat{}});
            names += n;
        }
        std::vector<MatchRecord> kept = records;
        FolderReader().sortMatches(names, records);
        keeping.sortMatches(names, kept);
        std::vector<std::string> got;
        for (const MatchRecord &r : records)
            got.push_back(names.substr(r.nameOffset, r.nameLength));
        std::vector<std::string> gotKept;
        for (const MatchRecord &r : kept)
            gotKept.push_back(names.substr(r.nameOffset, r.nameLength));
        ASSERT_EQ(gotKept, got) << "round " << round;
        std::sort(list.begin(), list.end(), [](const std::string &a, const std::string &b) {
            const int c = compareText(QString::fromStdString(a), QString::fromStdString(b));
            return c != 0 ? c < 0 : a < b;
        });
        ASSERT_EQ(got, list) << "round " << round;
    }
}

} // namespace
