// The journal of trash runs and putting a run back. HOME and XDG_DATA_HOME
// point into a temporary folder for the whole program (the home trash), and
// XDG_STATE_HOME into a fresh folder per test (the journals).
#include "platform/deletion/filedelete.h"
#include "platform/deletion/runjournal.h"
#include "platform/deletion/runundo.h"
#include "platform/deletion/trash.h"

#include "trashhome_helper.h"

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Trashes files through FileDeleter with a RunJournal attached, reads the journal back with
// RunJournal::readAll, and checks what RunUndo finds and puts back. Control mostly runs one way:
// make files, take their identities, run the deleter, disturb something or kill the process, then
// compare the journal, the trash and the original paths. This constant is initialised before main,
// so the home folder is set up before a test can touch a trash, and SetUp asserts it. The trash is
// shared by all the tests here, while the journals are found through XDG_STATE_HOME, which must
// therefore be set before a RunJournal is made or read.
const bool homeSet = !trashTestHome().isEmpty();

// The helpers are public because the lambdas of PutBackCase and the free function killedTrashRun
// call them from outside the class.
class RunJournalTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(homeSet);
        m_root = newTrashTestFolder("journal");
        ASSERT_FALSE(m_root.isEmpty());
        ::setenv("XDG_STATE_HOME", (m_root + "/state").constData(), 1);
        ASSERT_EQ(::mkdir(path("tree").constData(), 0755), 0);
    }
    // Only the root's name passes through text here. rm walks the names below it by itself, so the
    // file whose name is not UTF-8 goes too.
    void TearDown() override { QProcess::execute("rm", {"-rf", QFile::decodeName(m_root)}); }

    QByteArray path(const QByteArray &rel) const { return m_root + '/' + rel; }

    // Creates the file or empties an existing one, and returns the absolute path, ready for
    // FileIdentity::ofPath or rename. The parent folder must exist already.
    QByteArray write(const QByteArray &rel, const QByteArray &data = "x") const
    {
        const QByteArray p = path(rel);
        UniqueFd fd(::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        EXPECT_TRUE(fd.valid()) << p.constData();
        EXPECT_EQ(::write(fd.get(), data.constData(), size_t(data.size())), data.size());
        return p;
    }
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    static bool exists(const QByteArray &p)
    {
        struct stat st;
        return ::lstat(p.constData(), &st) == 0;
    }
    // By bytes: QFile's names are text, and a name that is not UTF-8 would
    // not survive it.
    static QByteArray read(const QByteArray &p)
    {
        UniqueFd fd(::open(p.constData(), O_RDONLY | O_CLOEXEC));
        // One read of at most 4096 bytes is enough for the short contents used here; a longer file
        // would come back cut. A failed open or read gives "<missing>", which the cases use as the
        // expected value for an empty place.
        QByteArray data(4096, Qt::Uninitialized);
        const ssize_t n = fd.valid() ? ::read(fd.get(), data.data(), size_t(data.size())) : -1;
        return n >= 0 ? data.first(n) : QByteArray("<missing>");
    }

    // Files tree/f0 ... tree/f<n-1>, each holding its own name.
    QList<FileIdentity> makeFiles(int n) const
    {
        QList<FileIdentity> targets;
        for (int i = 0; i < n; ++i) {
            const QByteArray p =
                write("tree/f" + QByteArray::number(i), "f" + QByteArray::number(i));
            targets << *FileIdentity::ofPath(p);
        }
        return targets;
    }

    // Trashes the targets as one run of the window's kind.
    static void trashRun(const QList<FileIdentity> &targets, Trash *trash = nullptr)
    {
        // Declared before the deleter, which is given a pointer to it, so the journal is destroyed
        // after the deleter. The result of the run is dropped: callers judge it by the journal and
        // the disk.
        RunJournal journal(RunHeader{0, QStringLiteral("test"), QStringLiteral("trash"), {}, {}});
        std::unique_ptr<Trash> own;
        if (!trash) {
            own = std::make_unique<Trash>();
            trash = own.get();
        }
        FileDeleter deleter(FileDeleter::MoveToTrash, trash);
        deleter.setJournal(&journal);
        deleter.run(targets);
    }

    // Uses EXPECT because ASSERT cannot leave a function that returns a value. With no run at all,
    // value(0) hands back a default record, and the caller's own checks fail instead of the
    // program crashing.
    static RunRecord onlyRun()
    {
        const QList<RunRecord> runs = RunJournal::readAll().runs;
        EXPECT_EQ(runs.size(), 1);
        return runs.value(0);
    }

    QByteArray m_root;
};

} // namespace

// Names that need escaping in a line of text come back byte for byte, and
// the undo puts each file back with its contents, its time and its mode.
TEST_F(RunJournalTest, runIsRecordedAndPutBackWhole)
{
    // Each name breaks a different shortcut: the newline would end a line of text early, the byte
    // 0xff is not valid UTF-8, and "%25" would shrink to "%" if it were decoded once too often.
    const QList<QByteArray> names{"plain.tmp", "two words.tmp", "new\nline.tmp", "bad\xff.tmp",
                                  "per%25cent.tmp"};
    QList<FileIdentity> targets;
    for (const QByteArray &name : names) {
        // The contents are the name itself, so the recorded size can be checked against the name's
        // length: 9 bytes for "plain.tmp". The chmod that follows sets a mode other than the 0644
        // write() asks for, so the later mode check cannot pass by default.
        write("tree/" + name, name);
        ::chmod(path("tree/" + name).constData(), 0604);
        targets << *FileIdentity::ofPath(path("tree/" + name));
    }
    trashRun(targets);
    const RunRecord run = onlyRun();
    EXPECT_TRUE(run.ended);
    ASSERT_EQ(run.files.size(), names.size());
    // Comparing by index also demands that the journal keeps the order in which the targets were
    // given.
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(run.files[i].original, path("tree/" + names[i]));
        EXPECT_EQ(run.files[i].trashDir, Trash::homeTrashDir());
        EXPECT_EQ(run.files[i].size, names[i].size());
        EXPECT_FALSE(exists(path("tree/" + names[i])));
    }

    RunUndo undo;
    // look() must report the state without moving anything, or putBack() would not have a trashed
    // file to return afterwards.
    for (const RunFile &f : run.files) {
        EXPECT_EQ(undo.look(f).state, RunUndo::State::InTrash);
        EXPECT_EQ(undo.putBack(f).state, RunUndo::State::Back) << f.original.constData();
        EXPECT_FALSE(exists(f.trashDir + "/info/" + f.entry + ".trashinfo"));
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        struct stat st;
        ASSERT_EQ(::lstat(path("tree/" + names[i]).constData(), &st), 0);
        EXPECT_EQ(read(path("tree/" + names[i])), names[i]);
        // The mask strips the file type bits from st_mode, leaving the permissions.
        EXPECT_EQ(st.st_mode & 07777, 0604u);
        EXPECT_TRUE(targets[i].matches(st)) << "the same inode and time";
    }
    for (const RunFile &f : run.files)
        EXPECT_EQ(undo.putBack(f).state, RunUndo::State::Back) << "a second undo changes nothing";
}

TEST_F(RunJournalTest, runThatMovesNothingLeavesNoJournal)
{
    QList<FileIdentity> targets = makeFiles(2);
    // The path still names a real file, but the inode beside it no longer fits. The list is not
    // const for this reason.
    for (FileIdentity &t : targets)
        t.inode += 1; // not the listed files any more: both are refused
    trashRun(targets);
    EXPECT_TRUE(RunJournal::readAll().runs.isEmpty());
    EXPECT_TRUE(exists(path("tree/f0")));
}

// What became of a trashed file meanwhile decides what an undo does with it.
struct PutBackCase
{
    const char *name;
    // Runs after the file was trashed and before the undo, with the fixture for its paths and the
    // journal's record of the file.
    std::function<void(const RunJournalTest &, const RunFile &)> meanwhile;
    RunUndo::State state;
    bool inTrashAfter;  // the entry is still in files/
    const char *atPath; // what the original path holds after the undo
};

// googletest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const PutBackCase &c, std::ostream *os)
{
    *os << c.name;
}

class PutBack : public RunJournalTest, public ::testing::WithParamInterface<PutBackCase>
{
};

TEST_P(PutBack, takesOnlyTheTrashedFileAndNeverReplaces)
{
    // A folder of its own for the one file: it is empty once the file is trashed, so the
    // folderRemoved case can take it away with a plain rmdir.
    ASSERT_EQ(::mkdir(path("tree/sub").constData(), 0755), 0);
    write("tree/sub/f.tmp", "trashed");
    trashRun({*FileIdentity::ofPath(path("tree/sub/f.tmp"))});
    const RunFile f = onlyRun().files.value(0);
    GetParam().meanwhile(*this, f);
    RunUndo undo;
    const RunUndo::Outcome out = undo.putBack(f);
    EXPECT_EQ(out.state, GetParam().state) << out.reason.toStdString();
    // A reason is given exactly when the file did not come back.
    EXPECT_EQ(out.state == RunUndo::State::Back, out.reason.isEmpty());
    EXPECT_EQ(exists(f.trashDir + "/files/" + f.entry), GetParam().inTrashAfter);
    EXPECT_EQ(read(path("tree/sub/f.tmp")), GetParam().atPath);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, PutBack,
    ::testing::Values(
        PutBackCase{"nothing", [](const RunJournalTest &, const RunFile &) {}, RunUndo::State::Back,
                    false, "trashed"},
        PutBackCase{"folderRemoved",
                    [](const RunJournalTest &t, const RunFile &) {
                        ::rmdir(t.path("tree/sub").constData());
                    },
                    RunUndo::State::Back, false, "trashed"},
        PutBackCase{
            "fileRecreated",
            [](const RunJournalTest &t, const RunFile &) { t.write("tree/sub/f.tmp", "new"); },
            RunUndo::State::Left, true, "new"},
        PutBackCase{"emptied",
                    [](const RunJournalTest &, const RunFile &f) {
                        ::unlink((f.trashDir + "/files/" + f.entry).constData());
                        ::unlink((f.trashDir + "/info/" + f.entry + ".trashinfo").constData());
                    },
                    RunUndo::State::Gone, false, "<missing>"},
        PutBackCase{"entryReplaced",
                    [](const RunJournalTest &t, const RunFile &f) {
                        // The entry's name and its .trashinfo stay as they were, but another file
                        // now sits there, with 5 bytes instead of 7. The undo must not bring that
                        // one back.
                        const QByteArray entry = f.trashDir + "/files/" + f.entry;
                        ::unlink(entry.constData());
                        ::rename(t.write("other", "other").constData(), entry.constData());
                    },
                    RunUndo::State::Changed, true, "<missing>"},
        PutBackCase{
            "infoNamesAnotherPlace",
            [](const RunJournalTest &, const RunFile &f) {
                // The trashed file is untouched; only the Path line now disagrees with the
                // journal, and that alone must keep the file in the trash.
                QFile info(QFile::decodeName(f.trashDir + "/info/" + f.entry + ".trashinfo"));
                // A failed ASSERT leaves only this lambda: the test body goes on to the undo.
                ASSERT_TRUE(info.open(QIODevice::WriteOnly));
                info.write("[Trash Info]\nPath=/elsewhere\nDeletionDate=2020-01-01T00:00:00\n");
            },
            RunUndo::State::Changed, true, "<missing>"},
        PutBackCase{
            "trashUnreachable",
            [](const RunJournalTest &, const RunFile &f) {
                // The file still exists under the ".away" name, but its recorded path leads
                // nowhere, hence the false for inTrashAfter.
                ASSERT_EQ(::rename(f.trashDir.constData(), (f.trashDir + ".away").constData()), 0);
            },
            RunUndo::State::Unreachable, false, "<missing>"},
        // An undo killed between the rename and the removal of the .trashinfo.
        PutBackCase{"backButInfoLeft",
                    [](const RunJournalTest &t, const RunFile &f) {
                        ::rename((f.trashDir + "/files/" + f.entry).constData(),
                                 t.path("tree/sub/f.tmp").constData());
                    },
                    RunUndo::State::Back, false, "trashed"}),
    [](const auto &info) { return std::string(info.param.name); });

// Journals kept: the newest 100, none older than 90 days.
struct PruneCase
{
    const char *name;
    QList<qint64> ageDays; // of runs 1, 2, ... (the last is the newest)
    QList<int> kept;       // ids left
};

void PrintTo(const PruneCase &c, std::ostream *os)
{
    *os << c.name;
}

class Prune : public RunJournalTest, public ::testing::WithParamInterface<PruneCase>
{
};

// The journals are written by hand with nothing but the two header lines, so age and number are
// the only things that differ between runs.
TEST_P(Prune, dropsOldAndSurplusRunsOnly)
{
    const QByteArray dir = RunJournal::runsDir();
    QProcess::execute("mkdir", {"-p", QFile::decodeName(dir)});
    // A fixed time handed to prune() keeps the ages exact, whatever the real clock says. A run 91
    // days old starts at 2000000000 - 91 * 86400 = 1992137600.
    const qint64 now = 2000000000;
    const QList<qint64> &ages = GetParam().ageDays;
    for (qsizetype i = 0; i < ages.size(); ++i) {
        QFile f(QFile::decodeName(dir + '/' + QByteArray::number(i + 1) + ".run"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("purlox98-run 1\nstarted " + QByteArray::number(now - ages[i] * 86400) + '\n');
    }
    // Lies outside the journal folder, so pruning must leave it alone.
    write("tree/kept.tmp");
    RunJournal::prune(dir, now);
    // The expected ids ascend while readAll() is expected to give the newest run first, so
    // prepending turns the order round.
    QList<int> kept;
    for (const RunRecord &r : RunJournal::readAll().runs)
        kept.prepend(r.id.toInt());
    EXPECT_EQ(kept, GetParam().kept);
    EXPECT_TRUE(exists(path("tree/kept.tmp")));
}

// All runs are one day old, so only their number can get one dropped. The parentheses matter:
// braces would make a list of the two values n and 1.
QList<qint64> fresh(int n)
{
    return QList<qint64>(n, 1);
}

// Both ends are included: ids(4, 103) holds 100 numbers.
QList<int> ids(int from, int to)
{
    QList<int> list;
    for (int i = from; i <= to; ++i)
        list << i;
    return list;
}

// In olderThan90Days, runs 1 and 3 (91 and 200 days) go although there are only four. In
// beyondTheLimit, 103 runs are three too many, so the oldest three, 1 to 3, go.
INSTANTIATE_TEST_SUITE_P(Limits, Prune,
                         ::testing::Values(PruneCase{"fewAndFresh", {5, 1, 0}, {1, 2, 3}},
                                           PruneCase{"olderThan90Days", {91, 89, 200, 0}, {2, 4}},
                                           PruneCase{"exactlyTheLimit", fresh(100), ids(1, 100)},
                                           PruneCase{"beyondTheLimit", fresh(103), ids(4, 103)}),
                         [](const auto &info) { return std::string(info.param.name); });

// A run killed at any moment of any file: its journal, read back with the
// files it planned, names exactly the files that left their place. The kill
// is a real SIGKILL in a child process, at the moment the seam names.
class KillingTrash : public Trash
{
public:
    KillingTrash(int file, bool afterMove)
        : m_file(file), m_at(afterMove ? Moment::Moved : Moment::InfoWritten)
    {
    }

protected:
    // The count rises when a file's .trashinfo is written, so it still holds that file's number
    // when its move is reported. With file 2 and afterMove set, the first Moved finds m_seen at 1
    // and passes; the second finds 2 and kills. SIGKILL cannot be caught, so no destructor gets to
    // finish the journal.
    void reached(Moment moment, const SafeParent &) override
    {
        if (moment == Moment::InfoWritten)
            ++m_seen;
        if (m_seen == m_file && moment == m_at)
            ::raise(SIGKILL);
    }

private:
    int m_file;
    Moment m_at;
    int m_seen = 0;
};

// Trashes the targets in a child process that KillingTrash kills; whether
// it died of that SIGKILL.
bool killedTrashRun(const QList<FileIdentity> &targets, int file, bool afterMove)
{
    // The child works on a copy of the memory but on the same disk, so its journal and trash are
    // there for the parent to inspect. If the kill never comes, _exit ends the child without
    // running the test program's exit handlers, and the result is false.
    const pid_t child = ::fork();
    if (child == 0) {
        KillingTrash trash(file, afterMove);
        RunJournalTest::trashRun(targets, &trash);
        ::_exit(0);
    }
    int status = 0;
    // The order of the tests matters: a failed fork gives -1 and must not be waited for, and
    // status means something only after waitpid returned this child. Waiting also ensures the
    // child is dead before its journal is read.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

struct KillCase
{
    const char *name;
    int file; // 1-based
    bool afterMove;
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

class KilledRun : public RunJournalTest, public ::testing::WithParamInterface<KillCase>
{
};

TEST_P(KilledRun, journalNamesEveryFileMovedAndNoOther)
{
    // There must be more files than the highest number in the cases, 2 * kBatch + 30, or the child
    // would finish its run unharmed.
    const QList<FileIdentity> targets = makeFiles(600);
    ASSERT_TRUE(killedTrashRun(targets, GetParam().file, GetParam().afterMove));

    const RunRecord run = onlyRun();
    EXPECT_FALSE(run.ended);
    // Only an upper bound, because the journal can lag behind the moves. filesOf() makes up the
    // difference from the files the run had planned.
    EXPECT_LE(run.files.size(), GetParam().file) << "nothing recorded before it moved";
    RunUndo undo;
    QSet<QByteArray> listed;
    for (const RunFile &f : undo.filesOf(run).files) {
        EXPECT_EQ(undo.look(f).state, RunUndo::State::InTrash) << f.original.constData();
        listed.insert(f.original);
    }
    // Checks both directions at once: a listed file must have left its place, and an unlisted one
    // must still be there.
    for (const FileIdentity &t : targets)
        EXPECT_EQ(listed.contains(t.hostPath), !exists(t.hostPath)) << t.hostPath.constData();
    // A kill before the move leaves that file in place, so it does not count: file 1 gives 0
    // before its move and 1 after it.
    const int moved = GetParam().file - (GetParam().afterMove ? 0 : 1);
    EXPECT_EQ(listed.size(), moved);
    for (const RunFile &f : undo.filesOf(run).files)
        EXPECT_EQ(undo.putBack(f).state, RunUndo::State::Back);
    for (const FileIdentity &t : targets)
        EXPECT_TRUE(exists(t.hostPath)) << t.hostPath.constData();
}

// The cases sit on both sides of a batch boundary, where the journal's record and the real moves
// can differ most.
INSTANTIATE_TEST_SUITE_P(
    Moments, KilledRun,
    ::testing::Values(KillCase{"firstFileBeforeItsMove", 1, false},
                      KillCase{"firstFileMoved", 1, true},
                      KillCase{"lastOfFirstBatchMoved", int(RunJournal::kBatch), true},
                      KillCase{"firstOfSecondBatchMoved", int(RunJournal::kBatch) + 1, true},
                      KillCase{"thirdBatchBeforeAMove", 2 * int(RunJournal::kBatch) + 30, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A run killed after its first move, whose file was then emptied from the
// trash: every trash folder was read to its end, so the file is gone, not one
// that could not be looked for.
TEST_F(RunJournalTest, plannedFileEmptiedFromTheTrashIsGoneNotUnsearched)
{
    const QList<FileIdentity> targets = makeFiles(3);
    ASSERT_TRUE(killedTrashRun(targets, 1, true));
    const RunRecord run = onlyRun();
    // Nothing had been recorded when the kill came, so the one file found below can only come from
    // searching the trash for planned files.
    ASSERT_TRUE(run.files.isEmpty());
    const QList<RunFile> found = RunUndo().filesOf(run).files;
    ASSERT_EQ(found.size(), 1);
    // Only the entry in files/ goes; its .trashinfo stays behind and must not be enough to report
    // the file as found.
    ASSERT_EQ(::unlink((found[0].trashDir + "/files/" + found[0].entry).constData()), 0);

    // A fresh RunUndo, so the answer cannot rest on what the first search saw. The other two
    // planned files never left their places and must not be reported either.
    const RunUndo::Found again = RunUndo().filesOf(run);
    EXPECT_TRUE(again.files.isEmpty());
    EXPECT_EQ(again.unsearched, 0);
    // The message after << is evaluated only when the check fails, so error() is not asked of a
    // search that succeeded.
    EXPECT_TRUE(again.searched) << again.searched.error().message.toStdString();
}
