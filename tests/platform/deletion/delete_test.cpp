// Plain (permanent) deletion and the batch engine around it.
#include "support/descriptors.h"

#include "platform/deletion/filedelete.h"
#include "platform/deletion/safeunlink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs permanent deletion against real files in a temporary folder and checks both the reported
// outcome and what is left on disk. A test builds a small tree through the helpers, takes the
// identity of an entry as a scan would, may then change the tree, and hands that identity to
// safeUnlink or, for a batch, to FileDeleter. The order matters: an identity taken after the
// change would describe the new entry and leave nothing to detect. Tests of ParentCache pass one
// cache through several deletions, since its kept folders are the state under test.
class PlainDelete : public ::testing::Test
{
public:
    // Joins the text as given and normalises nothing, so a name such as "./t" reaches the deleter
    // with its dot still in it.
    QByteArray path(const char *rel) const { return QFile::encodeName(m_dir.path()) + '/' + rel; }

    // Truncates a file that exists, which keeps its inode, and creates one that does not, but its
    // folder must already be there. A failed ASSERT leaves this helper only; the calling test goes
    // on.
    void write(const char *rel, const QByteArray &data = "x")
    {
        QFile f(QFile::decodeName(path(rel)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void mkdir(const char *rel) { ASSERT_EQ(::mkdir(path(rel).constData(), 0755), 0); }
    void symlink(const char *target, const char *rel)
    {
        ASSERT_EQ(::symlink(target, path(rel).constData()), 0);
    }
    // Uses lstat, so a link counts as present even when its target is missing, and a deleted link
    // is not confused with a deleted target.
    bool exists(const char *rel) const
    {
        struct stat st;
        return ::lstat(path(rel).constData(), &st) == 0;
    }
    // A file that cannot be opened reads as empty, so comparing with non-empty content also proves
    // that the file is still there. Links are followed.
    QByteArray read(const char *rel) const
    {
        QFile f(QFile::decodeName(path(rel)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    FileIdentity identity(const char *rel) const
    {
        auto id = FileIdentity::ofPath(path(rel));
        EXPECT_TRUE(id.has_value()) << rel;
        return id.value_or(FileIdentity{path(rel), 0, 0});
    }

    // Created anew for each test along with the fixture, and removed with its contents when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
};

// One row of the rule table: how to prepare the entry "t", and what deleting it must report and
// leave behind. The members are plain function pointers, so the lambdas in the table cannot
// capture; they get the fixture as an argument.
struct SimpleCase
{
    const char *name;
    void (*setUp)(PlainDelete &);
    DeleteOutcome::Status status;
    // Called in the test body, so the expected text is produced at the time of the comparison and
    // not when the table is built.
    QString (*reason)();
    // Whether "t" exists afterwards. It is false for an entry that was deleted and also for one
    // that was missing from the start.
    bool stays;
};

// PlainDelete already derives from ::testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PlainDeleteCases : public PlainDelete, public ::testing::WithParamInterface<SimpleCase>
{
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SimpleCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SimpleCase &c, std::ostream *os)
{
    *os << c.name;
}

// Stands in the table for outcomes that carry no explanation, Deleted and Gone, so the test can
// call reason() without checking for null.
QString noReason()
{
    return {};
}

} // namespace

TEST_P(PlainDeleteCases, obeysDeleteFileRules)
{
    const SimpleCase &c = GetParam();
    c.setUp(*this);
    // A missing entry has no identity to read, and identity() would record a failure for it. The
    // made-up device 1 and inode 1 let the call go ahead, and the result must be Gone.
    const FileIdentity id = exists("t") ? identity("t") : FileIdentity{path("t"), 1, 1};
    const DeleteOutcome out = safeUnlink(id);
    EXPECT_EQ(out.status, c.status) << out.reason.toStdString();
    EXPECT_EQ(out.reason, c.reason());
    EXPECT_EQ(exists("t"), c.stays);
}

// The rows separate what the entry is from what the system would allow: unlink itself depends on
// the folder's permissions, not the file's, so the read-only refusal must come from safeUnlink.
INSTANTIATE_TEST_SUITE_P(
    Rules, PlainDeleteCases,
    ::testing::Values(SimpleCase{"normal", [](PlainDelete &t) { t.write("t"); },
                                 DeleteOutcome::Deleted, noReason, false},
                      SimpleCase{"empty", [](PlainDelete &t) { t.write("t", ""); },
                                 DeleteOutcome::Deleted, noReason, false},
                      SimpleCase{"readOnly",
                                 [](PlainDelete &t) {
                                     t.write("t");
                                     ::chmod(t.path("t").constData(), 0444);
                                 },
                                 DeleteOutcome::Failed, deletereason::readOnly, true},
                      SimpleCase{"ownerWritableOnly",
                                 [](PlainDelete &t) {
                                     // Mode 0200 leaves the owner's write bit and no read bit, so
                                     // this row also shows that a file need not be readable to be
                                     // deleted.
                                     t.write("t");
                                     ::chmod(t.path("t").constData(), 0200);
                                 },
                                 DeleteOutcome::Deleted, noReason, false},
                      SimpleCase{"folder", [](PlainDelete &t) { t.mkdir("t"); },
                                 DeleteOutcome::Failed, deletereason::isFolder, true},
                      SimpleCase{"missing", [](PlainDelete &) {}, DeleteOutcome::Gone, noReason,
                                 false},
                      SimpleCase{"danglingLink", [](PlainDelete &t) { t.symlink("nowhere", "t"); },
                                 DeleteOutcome::Deleted, noReason, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The identity is that of the link "t". Reading the target's content afterwards shows that it was
// neither removed nor emptied through the link.
TEST_F(PlainDelete, linkGoesAndItsTargetStays)
{
    write("precious", "keep");
    symlink("precious", "t");
    EXPECT_EQ(safeUnlink(identity("t")).status, DeleteOutcome::Deleted);
    EXPECT_FALSE(exists("t"));
    EXPECT_EQ(read("precious"), "keep");
}

// A real folder at "t" is refused as isFolder, but a link to one is removed like a file, and the
// folder behind it keeps its contents.
TEST_F(PlainDelete, linkToFolderIsAFileEntry)
{
    mkdir("dir");
    write("dir/inside", "keep");
    symlink("dir", "t");
    EXPECT_EQ(safeUnlink(identity("t")).status, DeleteOutcome::Deleted);
    EXPECT_EQ(read("dir/inside"), "keep");
}

TEST_F(PlainDelete, refusesPathsThatAreNotPlainAndAbsolute)
{
    write("t");
    const FileIdentity id = identity("t");
    // Device and inode are those of the real file throughout, so the form of the path is what sets
    // these apart from a valid request: relative, empty, with a trailing slash, or with a ".." or
    // "." part.
    for (const QByteArray &bad :
         {QByteArray("t"), QByteArray(""), path("t") + "/", path("x/../t"), path("./t")}) {
        const DeleteOutcome out = safeUnlink({bad, id.device, id.inode});
        EXPECT_EQ(out.status, DeleteOutcome::Failed) << bad.constData();
    }
    EXPECT_TRUE(exists("t"));
}

// Something changes the tree between the scan (identity taken) and the delete.
// Whatever happens, nothing but the listed entry may go.
struct SwapCase
{
    const char *name;
    void (*swap)(PlainDelete &);
    QString (*reason)();
    // Paths relative to the temporary folder that must exist after the refusal. Unused slots are
    // nullptr and are skipped by the loop in the test.
    const char *mustSurvive[3];
};

void PrintTo(const SwapCase &c, std::ostream *os)
{
    *os << c.name;
}

class SwappedEntry : public PlainDelete, public ::testing::WithParamInterface<SwapCase>
{
};

TEST_P(SwappedEntry, nothingButTheListedFileGoes)
{
    mkdir("dir");
    write("dir/t", "listed");
    write("precious", "keep");
    // Has to come before swap(): this is the entry as the scan saw it, and all that follows is
    // measured against it.
    const FileIdentity listed = identity("dir/t");
    GetParam().swap(*this);
    const DeleteOutcome out = safeUnlink(listed);
    EXPECT_EQ(out.status, DeleteOutcome::Failed);
    EXPECT_EQ(out.reason, GetParam().reason());
    for (const char *rel : GetParam().mustSurvive) {
        if (rel) {
            EXPECT_TRUE(exists(rel)) << rel;
        }
    }
    // Content is compared, not just existence, because a deletion that followed the planted link
    // could reach this file.
    EXPECT_EQ(read("precious"), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedEntry,
    ::testing::Values(SwapCase{"otherFileSameName",
                               [](PlainDelete &t) {
                                   ::rename(t.path("dir/t").constData(),
                                            t.path("moved").constData());
                                   // The listed file was renamed, not removed, so its inode stays
                                   // in use and the stranger is certain to get a different one.
                                   t.write("dir/t", "stranger");
                               },
                               deletereason::changed,
                               {"dir/t", "moved", nullptr}},
                      SwapCase{"linkToPrecious",
                               [](PlainDelete &t) {
                                   ::unlink(t.path("dir/t").constData());
                                   // The target is resolved from the link's own folder, dir, hence
                                   // the leading "..".
                                   t.symlink("../precious", "dir/t");
                               },
                               deletereason::changed,
                               {"dir/t", nullptr, nullptr}},
                      SwapCase{"folder",
                               [](PlainDelete &t) {
                                   ::unlink(t.path("dir/t").constData());
                                   t.mkdir("dir/t");
                                   t.write("dir/t/inner");
                               },
                               deletereason::changed,
                               {"dir/t", "dir/t/inner", nullptr}},
                      SwapCase{"rewrittenSinceScan",
                               [](PlainDelete &t) {
                                   // UTIME_OMIT leaves the access time alone and the modification
                                   // time becomes 1000000000 seconds after the epoch. Inode and
                                   // path stay the same, so the time is what must give the change
                                   // away.
                                   const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
                                   ::utimensat(AT_FDCWD, t.path("dir/t").constData(), times, 0);
                               },
                               deletereason::changed,
                               {"dir/t", nullptr, nullptr}},
                      // The folder moves away and a link to it takes its place: the path
                      // still reaches the very same inode, but only through the link.
                      SwapCase{"parentBecameLinkToSameFolder",
                               [](PlainDelete &t) {
                                   ::rename(t.path("dir").constData(), t.path("real").constData());
                                   t.symlink("real", "dir");
                               },
                               deletereason::pathChanged,
                               {"real/t", "dir", nullptr}},
                      SwapCase{"parentBecameLinkElsewhere",
                               [](PlainDelete &t) {
                                   ::rename(t.path("dir").constData(), t.path("real").constData());
                                   t.mkdir("elsewhere");
                                   t.write("elsewhere/t", "precious too");
                                   // Now dir/t leads to a different file, while the listed one
                                   // sits in real/t. Both must survive, and so must the link
                                   // itself.
                                   t.symlink("elsewhere", "dir");
                               },
                               deletereason::pathChanged,
                               {"real/t", "elsewhere/t", "dir"}}),
    [](const auto &info) { return std::string(info.param.name); });

// A missing parent folder counts the same as a missing file: nothing is left to delete, so the
// outcome is Gone and not Failed.
TEST_F(PlainDelete, parentFolderGoneMeansGone)
{
    mkdir("dir");
    write("dir/t");
    const FileIdentity listed = identity("dir/t");
    ::unlink(path("dir/t").constData());
    ::rmdir(path("dir").constData());
    EXPECT_EQ(safeUnlink(listed).status, DeleteOutcome::Gone);
}

TEST_F(PlainDelete, batchDeletesAnEntryListedTwiceOnce)
{
    write("a");
    write("b");
    ::chmod(path("b").constData(), 0444);
    // All identities are taken before the run, while "a" still exists. Its second listing then
    // finds the work done and ends as Gone, giving one deleted, one failed and one gone.
    const QList<FileIdentity> targets{identity("a"), identity("b"), identity("a")};
    FileDeleter deleter(FileDeleter::DeleteForGood);
    const DeleteBatchResult result = deleter.run(targets);
    ASSERT_EQ(result.outcomes.size(), 3);
    EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Deleted);
    EXPECT_EQ(result.outcomes[1].status, DeleteOutcome::Failed);
    EXPECT_EQ(result.outcomes[2].status, DeleteOutcome::Gone);
    EXPECT_EQ(result.deleted, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.gone, 1);
    // Takes the same list that was run, since the paths in the lines come from there. Gone entries
    // add no line, so "b" is the one reported.
    const QStringList lines = result.failureLines(targets);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QFile::decodeName(path("b")) + ": " + deletereason::readOnly());
}

// An entry listed twice is tried once, also when that try failed: the
// second listing reports the first one's failure, even when the file could
// go by then (here it became writable between the two listings).
TEST_F(PlainDelete, aFailedEntryListedTwiceIsNotTriedAgain)
{
    write("b");
    write("c");
    ::chmod(path("b").constData(), 0444);
    const QList<FileIdentity> targets{identity("b"), identity("c"), identity("b")};
    FileDeleter deleter(FileDeleter::DeleteForGood);
    // With one job the entries are handled in list order, which makes the moment of the chmod
    // below predictable.
    deleter.setJobs(1);
    // A count of 1 is announced after "b" has failed and before "c" is tried, so "b" is writable
    // by the time its second listing is reached.
    deleter.setProgress([&](qsizetype done, qsizetype, const FileIdentity &) {
        if (done == 1)
            ::chmod(path("b").constData(), 0644);
    });
    const DeleteBatchResult result = deleter.run(targets);
    ASSERT_EQ(result.outcomes.size(), 3);
    EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Failed);
    EXPECT_EQ(result.outcomes[1].status, DeleteOutcome::Deleted);
    EXPECT_EQ(result.outcomes[2].status, DeleteOutcome::Failed);
    EXPECT_EQ(result.outcomes[2].reason, result.outcomes[0].reason);
    // Both listings of "b" count, though it was tried once.
    EXPECT_EQ(result.failed, 2);
    EXPECT_TRUE(exists("b"));
}

// Both names share one device and inode, so recognising repeated entries by inode alone would
// leave "b" behind. Removing "a" also lowers the link count of "b", which must not pass for a
// change since the scan.
TEST_F(PlainDelete, hardLinksUnderTwoNamesAreBothRemoved)
{
    write("a");
    ASSERT_EQ(::link(path("a").constData(), path("b").constData()), 0);
    FileDeleter deleter(FileDeleter::DeleteForGood);
    const DeleteBatchResult result = deleter.run({identity("a"), identity("b")});
    EXPECT_EQ(result.deleted, 2);
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(exists("b"));
}

TEST_F(PlainDelete, batchReportsProgressAndStopsWhenCancelled)
{
    QList<FileIdentity> targets;
    for (const char *n : {"f0", "f1", "f2", "f3", "f4"}) {
        write(n);
        targets << identity(n);
    }
    std::atomic_bool cancel{false};
    QList<qsizetype> seen;
    FileDeleter deleter(FileDeleter::DeleteForGood);
    deleter.setCancelFlag(&cancel);
    // The count is the number of files finished before the one being announced. Cancelling at 2
    // therefore still lets f2 go: f0, f1 and f2 are deleted, f3 and f4 are skipped, and no closing
    // call follows.
    deleter.setProgress([&](qsizetype done, qsizetype total, const FileIdentity &) {
        EXPECT_EQ(total, 5);
        seen << done;
        if (done == 2)
            cancel = true; // the file being announced is still deleted
    });
    const DeleteBatchResult result = deleter.run(targets);
    EXPECT_EQ(seen, (QList<qsizetype>{0, 1, 2}));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.deleted, 3);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(result.outcomes[3].status, DeleteOutcome::Skipped);
    EXPECT_TRUE(exists("f3"));
    EXPECT_TRUE(exists("f4"));
    // Skipped entries are not failures and get no line.
    EXPECT_TRUE(result.failureLines(targets).isEmpty());
}

// One file gives two calls, 0 before it and 1 at the end, so an uncancelled run finishes with done
// equal to the total.
TEST_F(PlainDelete, batchProgressEndsAtTotal)
{
    write("a");
    QList<qsizetype> seen;
    FileDeleter deleter(FileDeleter::DeleteForGood);
    deleter.setProgress([&](qsizetype done, qsizetype, const FileIdentity &) { seen << done; });
    deleter.run({identity("a")});
    EXPECT_EQ(seen, (QList<qsizetype>{0, 1}));
}

// Files in walk order through folders that share more or less of their path,
// down past the number of folders the cache keeps open: every file goes, and
// the descriptors held stay bounded by the cache's limit.
TEST_F(PlainDelete, keptFoldersServeEveryDepthWithBoundedDescriptors)
{
    // Deeper than the cache's limit by 20, so the whole chain can never be held open at once and
    // folders have to be given up.
    const int depth = int(ParentCache::kMaxKept) + 20;
    QByteArray chain;
    QList<QByteArray> files;
    for (int i = 0; i < depth; ++i) {
        // Names repeat every three levels, as in d0/d1/d2/d0, so a folder's own name does not tell
        // which level it is.
        chain += (i ? "/" : "") + QByteArray("d") + QByteArray::number(i % 3);
        mkdir(chain.constData());
        if (i % 7 == 0 || i >= depth - 3) {
            files << chain + "/f";
            // The sibling shares the text of the path but not the folder: "d0-side/g" begins with
            // "d0" yet lies outside it. Shared parts must be matched by whole names.
            mkdir((chain + "-side").constData());
            files << chain + "-side/g";
        }
    }
    for (const QByteArray &f : files)
        write(f.constData());
    QList<FileIdentity> targets;
    for (const QByteArray &f : files)
        targets << identity(f.constData());
    // Back up towards the top, then down again: shared parts of every length.
    for (qsizetype i = files.size() - 1; i >= 0; i -= 5) {
        const QByteArray again = files[i] + "-again";
        write(again.constData());
        targets << identity(again.constData());
        // Appended so the final existence check covers it too. The loop index was set before and
        // runs downwards, so the growing list does not extend the loop.
        files << again;
    }

    // The baseline is taken before the cache exists, so descriptors the program already held are
    // not counted against it.
    const int before = openDescriptors();
    ParentCache parents;
    int most = 0;
    for (const FileIdentity &t : targets) {
        const DeleteOutcome outcome = safeUnlink(parents, t);
        EXPECT_EQ(outcome.status, DeleteOutcome::Deleted)
            << t.hostPath.right(40).toStdString() << ": " << outcome.reason.toStdString();
        // Measured after each deletion, while the cache still holds its folders; a single look at
        // the end could miss the peak.
        most = std::max(most, openDescriptors() - before);
    }
    EXPECT_LE(most, int(ParentCache::kMaxKept) + 2);
    for (const QByteArray &f : files)
        EXPECT_FALSE(exists(f.constData())) << f.right(40).toStdString();
}

// A kept folder is the one that was reached: a folder on the way swapped for
// a link after its first file never leads the next files elsewhere. The
// listed files (now under the folder's new name) go; the link's target stays.
TEST_F(PlainDelete, keptFoldersAreNeverReachedAgainThroughASwappedName)
{
    mkdir("top");
    mkdir("top/dir");
    mkdir("top/dir/sub");
    write("top/dir/a");
    write("top/dir/b");
    write("top/dir/sub/c");
    const QList<FileIdentity> targets{identity("top/dir/a"), identity("top/dir/b"),
                                      identity("top/dir/sub/c")};
    ParentCache parents;
    // This first deletion makes the cache keep top/dir open, which the swap below relies on.
    ASSERT_EQ(safeUnlink(parents, targets[0]).status, DeleteOutcome::Deleted);

    // A rename does not disturb an open descriptor: it goes on referring to the same folder, now
    // called top/real.
    ASSERT_EQ(::rename(path("top/dir").constData(), path("top/real").constData()), 0);
    mkdir("elsewhere");
    mkdir("elsewhere/sub");
    write("elsewhere/b", "precious");
    write("elsewhere/sub/c", "precious");
    symlink("../elsewhere", "top/dir");

    EXPECT_EQ(safeUnlink(parents, targets[1]).status, DeleteOutcome::Deleted);
    // sub had not been visited before the swap, so it must be opened from the kept folder. Walking
    // the path by name would end in elsewhere/sub.
    EXPECT_EQ(safeUnlink(parents, targets[2]).status, DeleteOutcome::Deleted);
    EXPECT_FALSE(exists("top/real/b"));
    EXPECT_FALSE(exists("top/real/sub/c"));
    EXPECT_EQ(read("elsewhere/b"), "precious");
    EXPECT_EQ(read("elsewhere/sub/c"), "precious");

    // A new cache walks from "/" again and refuses the link.
    ParentCache fresh;
    write("elsewhere/d");
    const FileIdentity there = identity("elsewhere/d");
    // Device and inode are those of the file the path really leads to, so the identity fits and
    // the link on the way is what causes the refusal.
    const FileIdentity throughLink{path("top/dir/d"), there.device, there.inode};
    EXPECT_TRUE(safeUnlink(fresh, throughLink).isChanged());
    EXPECT_TRUE(exists("elsewhere/d"));
}

// The look at a path tells why it found nothing, by the errno of the call
// that failed: the window keeps a row whose look failed for another reason
// than a missing entry. A path too long for one call is looked at folder by
// folder, and its failure must name the same cause.
// A chain of folders of one name each, with a file at its bottom. The
// temporary folder cannot remove a path longer than PATH_MAX, so the chain is
// taken down here, one folder at a time from the bottom.
void removeChain(int parentFd, const char *name)
{
    // Opening relative to the parent keeps every path one name long, whatever the total depth.
    // Below the last folder the open fails, and that ends the recursion.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::unlinkat(fd, "file", 0);
        // The inner folders go first because AT_REMOVEDIR removes a folder only when it is empty.
        removeChain(fd, name);
        ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

TEST_F(PlainDelete, aLookAtAPathTellsWhyItFoundNothing)
{
    // Folders of 200-byte names until the path is longer than PATH_MAX.
    const QByteArray name(200, 'd');
    QByteArray deep;
    const QByteArray top = QFile::encodeName(m_dir.path());
    // Its destructor also runs when an ASSERT leaves the test early, and before the fixture's
    // m_dir is cleaned up, which could not remove the chain itself. It is set up before the first
    // folder is made, so a half-built chain is taken down too.
    struct TakeDown
    {
        const QByteArray &top;
        const QByteArray &name;
        ~TakeDown()
        {
            const int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            removeChain(fd, name.constData());
            ::close(fd);
        }
    } takeDown{top, name};
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 22; ++i) {
        // Made relative to the open folder, since the full path soon becomes too long for one
        // call. 22 names of 200 bytes with 21 slashes come to 4421 bytes, above Linux's PATH_MAX
        // of 4096.
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += (deep.isEmpty() ? "" : "/") + name;
    }
    const int file = ::openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
    write("file");
    ASSERT_GT(path(deep.constData()).size(), PATH_MAX);

    // Four situations, each tried on a short path and again below the deep chain, so the
    // folder-by-folder look must give the same errno. Using a file as a folder is ENOTDIR; a
    // missing entry or a missing parent is ENOENT.
    const struct
    {
        QByteArray rel;
        int error; // 0: found
    } cases[] = {
        {"missing", ENOENT},         {"file/x", ENOTDIR},
        {"gone/x", ENOENT},          {"file", 0},
        {deep + "/missing", ENOENT}, {deep + "/file/x", ENOTDIR},
        {deep + "/gone/x", ENOENT},  {deep + "/file", 0},
    };
    for (const auto &c : cases) {
        const auto id = FileIdentity::ofPath(path(c.rel.constData()));
        const std::string shown = c.rel.right(20).toStdString();
        EXPECT_EQ(id.ok(), c.error == 0) << shown;
        // Checked for the found entries as well: a successful look must carry the error code 0.
        EXPECT_EQ(id.error().code, c.error) << shown;
        if (!id.ok()) {
            EXPECT_TRUE(id.error().message.contains(QString::fromLocal8Bit(std::strerror(c.error))))
                << shown;
        }
    }
}
