// purlox98-cli --trash, --runs and --undo run as a user runs them, with their
// own home, trash and journals, and what they left on disk compared byte for
// byte with what was there before.
#include "platform/deletion/volume_helper.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CliResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// What a file is, as far as putting it back must keep it.
struct Snap
{
    QByteArray content;
    mode_t mode = 0;
    qint64 mtimeNs = 0;
    friend bool operator==(const Snap &, const Snap &) = default;
};

class UndoRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = QFile::encodeName(m_dir.path());
        QDir().mkpath(QFile::decodeName(home() + "/.local/share"));
        QDir().mkpath(QFile::decodeName(tree()));
    }

    QByteArray home() const { return m_root + "/home"; }
    QByteArray tree() const { return m_root + "/tree"; }
    QByteArray homeTrash() const { return home() + "/.local/share/Trash"; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QFile::decodeName(home()));
        env.insert("XDG_DATA_HOME", QFile::decodeName(home() + "/.local/share"));
        env.insert(
            "XDG_STATE_HOME",
            QFile::decodeName(m_stateHome.isEmpty() ? home() + "/.local/state" : m_stateHome));
        env.insert("XDG_CONFIG_HOME", QFile::decodeName(home() + "/.config"));
        env.insert("PURLOX_REGISTRY", QFile::decodeName(home() + "/HKCU.reg"));
        QString drives = "C=" + QFile::decodeName(tree());
        if (!testVolume().isEmpty())
            drives += ";D=" + QFile::decodeName(testVolume());
        env.insert("PURLOX_DRIVES", drives);
        env.insert("LC_ALL", "C.UTF-8");
        if (!m_fault.call.isEmpty()) {
            env.insert("LD_PRELOAD", PURLOX_FAULT_SHIM);
            env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:" + env.value("ASAN_OPTIONS"));
            env.insert("PURLOX_FAULT_UNDER", QFile::decodeName(m_fault.under));
            env.insert("PURLOX_FAULT_CALL", m_fault.call);
            env.insert("PURLOX_FAULT_AT", QString::number(m_fault.at));
            env.insert("PURLOX_FAULT_TIMES", QString::number(m_fault.times));
            env.insert("PURLOX_FAULT_COUNT", QFile::decodeName(m_root + "/fault-count"));
        }
        return env;
    }

    QByteArray runsDir() const { return home() + "/.local/state/purlox98/runs"; }

    static QList<QByteArray> journals(const QByteArray &dir)
    {
        QList<QByteArray> names;
        DIR *d = ::opendir(dir.constData());
        while (const dirent *e = d ? ::readdir(d) : nullptr)
            if (e->d_name[0] != '.')
                names << e->d_name;
        if (d)
            ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    void start(QProcess &p, const QStringList &args) const
    {
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(QFile::decodeName(m_root));
        p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    CliResult cli(const QStringList &args, const QByteArray &input = {}) const
    {
        QProcess p;
        start(p, args);
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    CliResult trash(const QStringList &roots) const
    {
        return cli(QStringList{"--no-settings", "--read-only", "--empty", "--patterns", "*.tmp",
                               "--trash", "-y", "-q"} +
                   roots);
    }

    QList<QJsonObject> runs() const
    {
        const CliResult r = cli({"--runs", "--json"});
        EXPECT_EQ(r.code, 0) << r.err.constData();
        QList<QJsonObject> list;
        for (const QByteArray &line : r.out.split('\n')) {
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }

    static void makeFile(const QByteArray &path, const QByteArray &content, mode_t mode = 0644,
                         qint64 mtimeSec = 0)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
        ::chmod(path.constData(), mode);
        if (mtimeSec) {
            const timespec times[2] = {{mtimeSec, 0}, {mtimeSec, long(mtimeSec % 1000000000)}};
            ::utimensat(AT_FDCWD, path.constData(), times, 0);
        }
    }

    static QByteArray read(const QByteArray &path)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QByteArray data(1 << 16, Qt::Uninitialized);
        const ssize_t n = fd >= 0 ? ::read(fd, data.data(), size_t(data.size())) : -1;
        if (fd >= 0)
            ::close(fd);
        return n >= 0 ? data.first(n) : QByteArray("<missing>");
    }

    // Every file below dir by its path (bytes), trash folders left out.
    static void snapshot(const QByteArray &dir, QMap<QByteArray, Snap> *out)
    {
        DIR *d = ::opendir(dir.constData());
        ASSERT_TRUE(d) << dir.constData();
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == ".." || name.startsWith(".Trash") || name == "lost+found")
                continue;
            const QByteArray path = dir + '/' + name;
            struct stat st;
            ASSERT_EQ(::lstat(path.constData(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                snapshot(path, out);
                continue;
            }
            out->insert(path, {read(path), st.st_mode,
                               qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
        }
        ::closedir(d);
    }
    static QMap<QByteArray, Snap> snapshot(const QList<QByteArray> &dirs)
    {
        QMap<QByteArray, Snap> all;
        for (const QByteArray &dir : dirs)
            snapshot(dir, &all);
        return all;
    }

    static int entries(const QByteArray &dir)
    {
        DIR *d = ::opendir(dir.constData());
        int n = 0;
        while (const dirent *e = d ? ::readdir(d) : nullptr)
            n += e->d_name[0] != '.';
        if (d)
            ::closedir(d);
        return n;
    }

    // n files spread over tree/a and tree/b.
    void makeMany(int n) const
    {
        for (const char *sub : {"/a", "/b"})
            ::mkdir((tree() + sub).constData(), 0755);
        for (int i = 0; i < n; ++i)
            makeFile(tree() + (i % 2 ? "/a/" : "/b/") + QByteArray::number(i) + ".tmp",
                     QByteArray::number(i));
    }

    // Starts the command and kills it (SIGKILL) once `moved` files have left
    // `from` or arrived in `to`, whichever is given. True when it was killed
    // before it ended.
    bool killWhen(const QStringList &args, const QByteArray &dir, bool grows, int at) const
    {
        QProcess p;
        start(p, args);
        const int first = entries(dir);
        while (p.state() == QProcess::Running) {
            const int now = entries(dir);
            if ((grows ? now - first : first - now) >= at) {
                ::kill(pid_t(p.processId()), SIGKILL);
                break;
            }
            ::usleep(200);
        }
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::CrashExit;
    }

    QTemporaryDir m_dir;
    QByteArray m_root;
    QByteArray m_stateHome; // XDG_STATE_HOME when not the default
    // One call the next commands make fails with EIO (the fault shim): the
    // Nth of its group below the folder.
    struct
    {
        QString call;
        QByteArray under;
        int at = 0;    // 0: the calls are only counted (faultCount())
        int times = 1; // calls that fail from the Nth on
    } m_fault;

    int faultCount() const { return read(m_root + "/fault-count").trimmed().toInt(); }
};

} // namespace

// A thousand files over three folders on two file systems (the home trash
// and a volume's own trash) go back as they were: names, contents, modes and
// times. While the volume is hidden its files are reported unreachable and
// the others go back; once it is there again, so do its files.
TEST_F(UndoRun, thousandFilesOnTwoFileSystemsComeBackWhole)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume();
    const QByteArray volume = testVolume();
    const QList<QByteArray> folders{tree() + "/a", tree() + "/b/deep", volume + "/c"};
    QDir().mkpath(QFile::decodeName(folders[1]));
    for (const QByteArray &f : folders)
        QDir().mkpath(QFile::decodeName(f));
    const mode_t modes[] = {0644, 0600, 0755, 0444, 0640};
    for (int i = 0; i < 1000; ++i) {
        const QByteArray name = i % 10 == 0   ? "sp ace " + QByteArray::number(i) + ".tmp"
                                : i % 10 == 1 ? "\xe9t\xe9" + QByteArray::number(i) + ".tmp"
                                              : "f" + QByteArray::number(i) + ".tmp";
        makeFile(folders[i % 3] + '/' + name, QByteArray(i % 50, char('a' + i % 26)), modes[i % 5],
                 1000000000 + i * 997);
    }
    const QMap<QByteArray, Snap> before = snapshot({tree(), volume});
    ASSERT_EQ(before.size(), 1000);

    const CliResult trashed = trash({QFile::decodeName(tree()), QFile::decodeName(volume)});
    ASSERT_EQ(trashed.code, 0) << trashed.err.constData();
    const QByteArray volumeTrash = volume + "/.Trash-" + QByteArray::number(::getuid());
    EXPECT_EQ(entries(volumeTrash + "/files"), 333);
    EXPECT_EQ(entries(homeTrash() + "/files"), 667);
    ASSERT_EQ(::rmdir(folders[1].constData()), 0) << "a folder gone meanwhile is made again";
    QList<QJsonObject> list = runs();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]["files"].toInt(), 1000);
    EXPECT_EQ(list[0]["in_trash"].toInt(), 1000);

    ASSERT_EQ(::mount("tmpfs", volume.constData(), "tmpfs", 0, nullptr), 0);
    CliResult undone = cli({"--undo", "-y", "-q"});
    EXPECT_EQ(undone.code, 1);
    EXPECT_EQ(undone.err.count("cannot be reached"), 333) << undone.err.left(500).constData();
    ASSERT_EQ(::umount(volume.constData()), 0);
    EXPECT_EQ(snapshot({tree()}).size(), 667);

    undone = cli({"--undo", "-y", "-q"});
    EXPECT_EQ(undone.code, 0) << undone.err.constData();
    EXPECT_EQ(snapshot({tree(), volume}), before);
    for (const QByteArray &trashDir : {homeTrash(), volumeTrash}) {
        EXPECT_EQ(entries(trashDir + "/files"), 0) << trashDir.constData();
        EXPECT_EQ(entries(trashDir + "/info"), 0) << trashDir.constData();
    }
    list = runs();
    ASSERT_EQ(list.size(), 3) << "each undo is a run of its own";
    EXPECT_EQ(list[0]["action"].toString(), "undo");
    EXPECT_EQ(list[0]["files"].toInt(), 333);
    EXPECT_EQ(list[2]["in_trash"].toInt(), 0);

    undone = cli({"--undo", "1", "-y"});
    EXPECT_EQ(undone.code, 0) << undone.err.constData();
    EXPECT_TRUE(undone.err.contains("nothing of run 1 is in the trash")) << undone.err.constData();
    EXPECT_EQ(snapshot({tree(), volume}), before);
}

// A file made again at a trashed file's place stays, and so does the
// trashed one, in the trash; the others go back.
TEST_F(UndoRun, fileMadeAgainAtItsPlaceIsNeverReplaced)
{
    makeFile(tree() + "/keep.tmp", "trashed");
    makeFile(tree() + "/back.tmp", "back");
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    makeFile(tree() + "/keep.tmp", "made again");
    const CliResult undone = cli({"--undo", "-y", "--json"});
    EXPECT_EQ(undone.code, 1);
    EXPECT_TRUE(undone.err.contains("could not put back '" + tree() +
                                    "/keep.tmp': a file now "
                                    "stands at its place"))
        << undone.err.constData();
    EXPECT_TRUE(undone.err.contains("put back " + tree() + "/back.tmp")) << undone.err.constData();
    EXPECT_TRUE(undone.out.contains("\"status\":\"left\"")) << undone.out.constData();
    EXPECT_EQ(read(tree() + "/keep.tmp"), "made again");
    EXPECT_EQ(read(tree() + "/back.tmp"), "back");
    EXPECT_EQ(read(homeTrash() + "/files/keep.tmp"), "trashed");
    EXPECT_EQ(runs().last()["in_trash"].toInt(), 1);
}

// Entries that other tools restored or emptied are gone to --runs and left
// alone by --undo.
TEST_F(UndoRun, entriesRestoredOrEmptiedElsewhereCountAsGone)
{
    if (QStandardPaths::findExecutable("trash-restore").isEmpty() ||
        QStandardPaths::findExecutable("trash-empty").isEmpty())
        FAIL() << "trash-cli is not installed (scripts/install-deps.sh installs it)";
    for (const char *name : {"/a.tmp", "/b.tmp", "/c.tmp"})
        makeFile(tree() + name, name);
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    ASSERT_EQ(runs().value(0)["in_trash"].toInt(), 3);

    QProcess restore;
    restore.setProcessEnvironment(environment());
    restore.setWorkingDirectory(QFile::decodeName(tree()));
    restore.start("trash-restore", {QFile::decodeName(tree() + "/a.tmp")});
    restore.write("0\n");
    restore.closeWriteChannel();
    ASSERT_TRUE(restore.waitForFinished(30000));
    ASSERT_EQ(read(tree() + "/a.tmp"), "/a.tmp");
    EXPECT_EQ(runs().value(0)["in_trash"].toInt(), 2);

    QProcess empty;
    empty.setProcessEnvironment(environment());
    empty.start("trash-empty", {});
    empty.closeWriteChannel();
    ASSERT_TRUE(empty.waitForFinished(30000));
    ASSERT_EQ(entries(homeTrash() + "/files"), 0) << empty.readAllStandardError().constData();
    EXPECT_EQ(runs().value(0)["in_trash"].toInt(), 0);

    const CliResult undone = cli({"--undo", "1", "-y"});
    EXPECT_EQ(undone.code, 1) << "two files cannot come back";
    EXPECT_EQ(undone.err.count("no longer in the trash"), 2) << undone.err.constData();
    EXPECT_EQ(read(tree() + "/a.tmp"), "/a.tmp");
    EXPECT_EQ(cli({"--undo", "-y"}).code, 0) << "no run has files in the trash";
}

// A trash run killed at any point: --undo puts back every file it moved.
TEST_F(UndoRun, undoAfterAKilledTrashRunBringsBackEveryFile)
{
    constexpr int kFiles = 20000;
    makeMany(kFiles);
    const bool killed = killWhen(
        {"--no-settings", "--patterns", "*.tmp", "--trash", "-y", "-q", QFile::decodeName(tree())},
        homeTrash() + "/files", true, 3000);
    EXPECT_TRUE(killed) << "the run ended before it could be killed";
    const int moved = entries(homeTrash() + "/files");
    EXPECT_GT(moved, 0);
    const CliResult undone = cli({"--undo", "-y", "-q"});
    EXPECT_EQ(undone.code, 0) << undone.err.left(2000).constData();
    EXPECT_EQ(snapshot({tree()}).size(), kFiles);
    EXPECT_EQ(entries(homeTrash() + "/files"), 0);
    EXPECT_EQ(read(tree() + "/a/12345.tmp"), "12345");
}

// An undo killed halfway is finished by the next one, which leaves no
// .trashinfo of a file already back.
TEST_F(UndoRun, undoKilledHalfwayIsFinishedByTheNext)
{
    constexpr int kFiles = 20000;
    makeMany(kFiles);
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    ASSERT_EQ(entries(homeTrash() + "/files"), kFiles);
    // One file as a kill between the move and the removal of its .trashinfo
    // leaves it; the kill below lands there only by chance.
    ASSERT_EQ(
        ::rename((homeTrash() + "/files/0.tmp").constData(), (tree() + "/b/0.tmp").constData()), 0);
    const bool killed = killWhen({"--undo", "-y", "-q"}, tree() + "/a", true, 2000);
    EXPECT_TRUE(killed) << "the undo ended before it could be killed";
    const CliResult undone = cli({"--undo", "-y", "-q"});
    EXPECT_EQ(undone.code, 0) << undone.err.left(2000).constData();
    EXPECT_EQ(snapshot({tree()}).size(), kFiles);
    EXPECT_EQ(entries(homeTrash() + "/files"), 0);
    EXPECT_EQ(entries(homeTrash() + "/info"), 0);
}

// A journal that cannot be written is reported as a failure (exit status
// 1); the trash goes on.
TEST_F(UndoRun, runThatCannotBeRecordedIsReportedAndStillTrashes)
{
    m_stateHome = m_root + "/not-a-folder";
    makeFile(m_stateHome, "");
    makeFile(tree() + "/x.tmp", "x");
    const CliResult r = trash({QFile::decodeName(tree())});
    EXPECT_EQ(r.code, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains("this run could not be recorded for --undo (" + m_stateHome +
                               "/purlox98/runs: Not a directory)"))
        << r.err.constData();
    EXPECT_EQ(read(homeTrash() + "/files/x.tmp"), "x");
}

// A journal folder that cannot be opened or read is no "no runs": --runs
// and --undo say so and end with status 1, nothing is put back, and a trash
// run fails its journal rather than take an id that may lie below older runs.
TEST_F(UndoRun, unreadableJournalFolderIsHeard)
{
    const struct
    {
        const char *call;
        QStringList args;
        const char *message;
    } cases[] = {
        {"open", {"--runs"}, "cannot read '%1': Input/output error"},
        {"readdir", {"--runs"}, "cannot read '%1': Input/output error"},
        {"open", {"--undo", "-y"}, "cannot read '%1': Input/output error"},
        {"readdir", {"--undo", "-y"}, "cannot read '%1': Input/output error"},
        {"readdir", {"--undo", "-y", "2"}, "cannot read '%1': Input/output error"},
        {"readdir",
         {"--no-settings", "--read-only", "--empty", "--patterns", "*.tmp", "--trash", "-y", "-q",
          "%2"},
         "this run could not be recorded for --undo (%1: Input/output error)"},
    };
    makeFile(tree() + "/x.tmp", "x");
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    ASSERT_EQ(journals(runsDir()), QList<QByteArray>{"1.run"});
    for (const auto &c : cases) {
        makeFile(tree() + "/y.tmp", "y");
        QStringList args = c.args;
        args.replaceInStrings("%2", QFile::decodeName(tree()));
        m_fault = {c.call, runsDir(), 1};
        const CliResult r = cli(args);
        m_fault = {};
        const QByteArray what = args.join(' ').toUtf8() + " with " + c.call + " failing";
        EXPECT_EQ(r.code, 1) << what.constData() << ": " << r.err.constData();
        EXPECT_TRUE(r.err.contains(
            QString::fromLatin1(c.message).arg(QFile::decodeName(runsDir())).toUtf8()))
            << what.constData() << ": " << r.err.constData();
        EXPECT_EQ(read(tree() + "/x.tmp"), "<missing>") << what.constData();
        EXPECT_EQ(journals(runsDir()), QList<QByteArray>{"1.run"}) << what.constData();
        ::unlink((tree() + "/y.tmp").constData());
    }
    // Read whole again, the run is there to undo.
    const CliResult undo = cli({"--undo", "-y"});
    EXPECT_EQ(undo.code, 0) << undo.err.constData();
    EXPECT_EQ(read(tree() + "/x.tmp"), "x");
}

// A trash that cannot be looked in is no empty run: --runs shows the count
// as unknown and --undo takes that run and names what it could not reach,
// both with status 1, and nothing is put back.
TEST_F(UndoRun, trashThatCannotBeLookedInIsNoEmptyRun)
{
    makeFile(tree() + "/x.tmp", "x");
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    const struct
    {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"--runs"}, "run 1: 1 of its files could not be looked for in the trash"},
        {{"--undo", "-y"}, "could not put back"},
    };
    for (const auto &c : cases) {
        m_fault = {"open", homeTrash(), 1};
        const CliResult r = cli(c.args);
        m_fault = {};
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString() << ": " << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_TRUE(r.err.contains("cannot be reached (Input/output error)")) << r.err.constData();
        EXPECT_EQ(read(tree() + "/x.tmp"), "<missing>");
    }
    const CliResult table = [&] {
        m_fault = {"open", homeTrash(), 1};
        const CliResult r = cli({"--runs"});
        m_fault = {};
        return r;
    }();
    EXPECT_TRUE(table.out.contains("  ?  ")) << table.out.constData();
    EXPECT_EQ(runs().value(0).value("in_trash").toInt(), 1) << "read whole again";
}

// A run killed after its moves and before it recorded them has only its plan:
// its files are looked for in the trash. A trash that cannot be opened then
// leaves them unknown, not gone: --runs and --undo say so with status 1.
TEST_F(UndoRun, plannedFilesInATrashThatCannotBeOpenedAreUnknown)
{
    makeFile(tree() + "/x.tmp", "x");
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    const QByteArray journal = runsDir() + "/1.run";
    QByteArray planOnly;
    for (const QByteArray &line : read(journal).split('\n'))
        if (!line.isEmpty() && !line.startsWith("file ") && !line.startsWith("ended "))
            planOnly += line + '\n';
    ASSERT_TRUE(planOnly.contains("plan ")) << planOnly.constData();
    makeFile(journal, planOnly, 0600);
    for (const QStringList &args : {QStringList{"--runs"}, QStringList{"--undo", "-y"}}) {
        m_fault = {"open", homeTrash(), 1};
        const CliResult r = cli(args);
        m_fault = {};
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString() << ": " << r.err.constData();
        EXPECT_TRUE(r.err.contains("run 1: 1 of its files could not be looked for in the trash"))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains("cannot be reached (Input/output error)")) << r.err.constData();
        EXPECT_EQ(read(tree() + "/x.tmp"), "<missing>");
    }
    const CliResult undone = cli({"--undo", "-y"});
    EXPECT_EQ(undone.code, 0) << undone.err.constData();
    EXPECT_EQ(read(tree() + "/x.tmp"), "x");
}

// A file whose look in the trash fails after its move is in the trash with
// its .trashinfo: the look is made again, and when that fails too the run
// says it was moved but not seen there (status 1) and records it as it was
// before the move, so --undo puts it back.
TEST_F(UndoRun, trashedFileThatCannotBeLookedAtIsRecorded)
{
    const struct
    {
        int failedLooks;
        int code;
        const char *message;
    } cases[] = {
        {1, 0, ""},
        {2, 1,
         "was moved to the trash, but could not be looked at there afterwards (Input/output "
         "error)"},
    };
    // The last look below files/ in a one-file run is the look at the file
    // that arrived.
    makeFile(tree() + "/counted.tmp", "c");
    m_fault = {"stat", homeTrash() + "/files", 0};
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    const int arrival = faultCount();
    ASSERT_GE(arrival, 1);
    for (const auto &c : cases) {
        const QByteArray name = "f" + QByteArray::number(c.failedLooks) + ".tmp";
        makeFile(tree() + '/' + name, name);
        m_fault = {"stat", homeTrash() + "/files", arrival, c.failedLooks};
        const CliResult r = trash({QFile::decodeName(tree())});
        m_fault = {};
        EXPECT_EQ(r.code, c.code) << c.failedLooks << ": " << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_EQ(read(homeTrash() + "/files/" + name), name);
        EXPECT_NE(read(homeTrash() + "/info/" + name + ".trashinfo"), "<missing>");
        const CliResult undo = cli({"--undo", "-y"});
        EXPECT_EQ(undo.code, 0) << c.failedLooks << ": " << undo.err.constData();
        EXPECT_EQ(read(tree() + '/' + name), name) << c.failedLooks << " failed looks";
    }
}

struct UsageCase
{
    const char *name;
    QStringList args;
    const char *message;
};

void PrintTo(const UsageCase &c, std::ostream *os)
{
    *os << c.name;
}

class UndoUsage : public UndoRun, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(UndoUsage, isRefusedWithStatus2)
{
    makeFile(tree() + "/x.tmp", "x");
    ASSERT_EQ(trash({QFile::decodeName(tree())}).code, 0);
    const CliResult r = cli(GetParam().args);
    EXPECT_EQ(r.code, 2) << r.err.constData();
    EXPECT_TRUE(r.err.contains(GetParam().message)) << r.err.constData();
    EXPECT_EQ(read(tree() + "/x.tmp"), "<missing>") << "nothing was put back";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UndoUsage,
    ::testing::Values(UsageCase{"notARunId", {"--undo", "-y", "last"}, "is not a run id"},
                      UsageCase{"twoRuns", {"--undo", "-y", "1", "2"}, "takes at most one run id"},
                      UsageCase{"noSuchRun", {"--undo", "-y", "7"}, "no recorded run 7"},
                      UsageCase{"withTrash", {"--undo", "--trash", "-y"}, "cannot be combined"},
                      UsageCase{"runsWithFolder", {"--runs", "/tmp"}, "takes no operand"},
                      UsageCase{"noTerminalNoYes", {"--undo"}, "stdin is not a terminal"}),
    [](const auto &info) { return std::string(info.param.name); });
