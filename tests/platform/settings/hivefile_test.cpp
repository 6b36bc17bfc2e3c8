// The hive file under stress: concurrent programs, a held lock, killed
// writers, a folder that cannot be written and a full file system.
#include "core/errors.h"
#include "platform/posix/stopwaits.h"
#include "platform/settings/filelock.h"
#include "platform/settings/hivefile.h"
#include "platform/settings/reginifile.h"

#include "registrytest_helper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Runs f in a child process; returns its exit status (f's result, or 100
// when it threw).
template <typename F> pid_t spawn(F f)
{
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 100;
        try {
            rc = f();
        } catch (const PurloxError &e) {
            std::fprintf(stderr, "child: %s\n", qPrintable(e.message()));
        }
        std::fflush(stderr);
        _exit(rc);
    }
    return pid;
}

int exitCode(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Whether the process waits for a flock ("-> FLOCK ... pid" in /proc/locks);
// nullopt when the kernel's lock table cannot be read.
std::optional<bool> waitsForAFileLock(pid_t pid)
{
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray mine = ' ' + QByteArray::number(pid) + ' ';
    for (const QByteArray &line : table.readAll().split('\n')) {
        if (line.contains(" -> FLOCK ") && line.contains(mine))
            return true;
    }
    return false;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class HiveFileStress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useHive(dir.filePath("HKCU.reg"));
    }
    void TearDown() override { qunsetenv("PURLOX_REGISTRY"); }

    void useHive(const QString &path)
    {
        hive = path;
        qputenv("PURLOX_REGISTRY", hive.toLocal8Bit());
    }

    QStringList leftovers() const
    {
        QDir d(QFileInfo(hive).absolutePath());
        return d.entryList({QFileInfo(hive).fileName() + ".??????"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    QString hive;
};

// Programs that opened the settings at the same time and write different
// values at once all find their values in the file.
TEST_F(HiveFileStress, ConcurrentWritersLoseNothing)
{
    constexpr int writers = 4;
    constexpr int values = 25;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        children.push_back(spawn([&, w] {
            TRegIniFile ini(keyPath);
            ::close(go[1]);
            char c;
            (void)!::read(go[0], &c, 1); // all start when the pipe closes
            for (int i = 0; i < values; ++i)
                ini.WriteString(section, QStringLiteral("W%1_%2").arg(w).arg(i),
                                QString::number(i));
            return 0;
        }));
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : children)
        EXPECT_EQ(exitCode(pid), 0);

    HiveFile file(hive);
    EXPECT_EQ(file.valueNames(sectionKey).size(), writers * values);
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < values; ++i) {
            const auto v = file.value(sectionKey, QStringLiteral("W%1_%2").arg(w).arg(i));
            ASSERT_TRUE(v) << w << " " << i;
            EXPECT_EQ(v->textData(), QString::number(i));
        }
    }
    EXPECT_EQ(leftovers(), QStringList());
}

// Threads with their own settings objects are serialised as processes are.
TEST_F(HiveFileStress, ConcurrentThreadsLoseNothing)
{
    auto run = [&](const QString &prefix) {
        TRegIniFile ini(keyPath);
        for (int i = 0; i < 20; ++i)
            ini.WriteString(section, prefix + QString::number(i), prefix);
    };
    std::thread a(run, QStringLiteral("a")), b(run, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(HiveFile(hive).valueNames(sectionKey).size(), 40);
}

TEST_F(HiveFileStress, WriterWaitsForTheLock)
{
    // Another program holds the lock until told to let go: at the end of the
    // test whatever happened, so that no child is left waiting.
    struct Children
    {
        int held[2] = {-1, -1};
        int release[2] = {-1, -1};
        pid_t locker = -1;
        pid_t writer = -1;
        void letGo()
        {
            if (release[1] >= 0)
                (void)!::write(release[1], "x", 1);
        }
        ~Children()
        {
            letGo();
            for (pid_t pid : {locker, writer})
                if (pid > 0)
                    waitpid(pid, nullptr, 0);
            for (int fd : {held[0], held[1], release[0], release[1]})
                if (fd >= 0)
                    ::close(fd);
        }
    } children;
    ASSERT_EQ(pipe(children.held), 0);
    ASSERT_EQ(pipe(children.release), 0);
    children.locker = spawn([&] {
        const Result<FileLock> lock = FileLock::take(hive + ".lock");
        char c = lock ? 'y' : 'n';
        (void)!::write(children.held[1], &c, 1);
        (void)!::read(children.release[0], &c, 1);
        return 0;
    });
    char c = 0;
    ASSERT_EQ(::read(children.held[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    children.writer = spawn([] {
        TRegIniFile ini(keyPath);
        ini.WriteString(section, "Filter1", "after the lock");
        return 0;
    });
    // The kernel lists the writer's request among the blocked ones once it
    // waits; a writer that went ahead ends instead.
    bool waiting = false;
    for (int i = 0; i < 60000 && !waiting; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(children.writer, &status, WNOHANG), 0) << "the writer did not wait";
        const std::optional<bool> blocked = waitsForAFileLock(children.writer);
        if (!blocked)
            GTEST_SKIP() << "no /proc/locks here";
        waiting = *blocked;
        if (!waiting)
            usleep(1000);
    }
    ASSERT_TRUE(waiting) << "the writer neither waited nor ended";
    EXPECT_FALSE(QFile::exists(hive));
    children.letGo();
    EXPECT_EQ(exitCode(std::exchange(children.locker, -1)), 0);
    EXPECT_EQ(exitCode(std::exchange(children.writer, -1)), 0);
    EXPECT_EQ(HiveFile(hive).value(sectionKey, "Filter1")->textData(),
              QStringLiteral("after the lock"));
}

// A writer killed at any moment leaves a file that reads as the state before
// or after one of its writes: values V0..Vn, each with its own number.
TEST_F(HiveFileStress, KilledWriterLeavesOldOrNewFile)
{
    QRandomGenerator rng(98);
    int previous = 0;
    for (int round = 0; round < 25; ++round) {
        const pid_t child = spawn([&] {
            TRegIniFile ini(keyPath);
            for (int i = previous;; ++i)
                ini.WriteString(section, QStringLiteral("V%1").arg(i), QString::number(i));
            return 0;
        });
        // The first writer is let in once, however slow the machine, so
        // that the rounds after it have values to keep.
        for (int i = 0; round == 0 && i < 30000 && !QFile::exists(hive); ++i)
            usleep(1000);
        usleep(rng.bounded(2000, 40000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        std::unique_ptr<HiveFile> file;
        const QString error = thrown([&] { file = std::make_unique<HiveFile>(hive); });
        ASSERT_EQ(error, QString()) << "round " << round;
        const QStringList names = file->valueNames(sectionKey);
        ASSERT_GE(names.size(), previous) << "round " << round;
        for (int i = 0; i < names.size(); ++i) {
            ASSERT_EQ(names[i], QStringLiteral("V%1").arg(i)) << "round " << round;
            ASSERT_EQ(file->value(sectionKey, names[i])->textData(), QString::number(i));
        }
        previous = int(names.size());
    }
    EXPECT_GT(previous, 0); // the writers got on with it
    // A killed writer may leave its temporary file; the hive never depends on it.
    for (const QString &name : leftovers())
        QFile::remove(QFileInfo(hive).absoluteDir().filePath(name));
}

// Writes into a folder that cannot be written fail with the settings'
// messages and leave the old file as it was.
TEST_F(HiveFileStress, ReadOnlyFolder)
{
    {
        TRegIniFile ini(keyPath);
        ini.WriteString(section, "Filter1", "old");
    }
    const QByteArray before = readBytes(hive);
    const QString folder = QFileInfo(hive).absolutePath();
    auto attempt = [&] {
        TRegIniFile ini(keyPath);
        const QString set = thrown([&] { ini.WriteString(section, "Filter1", "new"); });
        const QString create = thrown([&] { ini.WriteString("Other", "x", "1"); });
        // The settings' own text, then the reason: the file and the error.
        auto says = [&](const QString &message, const QString &first) {
            const QStringList lines = message.split(u'\r');
            return lines.size() == 2 && lines[0] == first && lines[1].contains(hive) &&
                   lines[1].contains(QString::fromLocal8Bit(std::strerror(EACCES)));
        };
        if (!says(set, QStringLiteral("Failed to set data for 'Filter1'")) ||
            !says(create, QStringLiteral("Failed to create key Other"))) {
            std::fprintf(stderr, "got '%s' and '%s'\n", qPrintable(set), qPrintable(create));
            return 1;
        }
        return 0;
    };
    if (geteuid() == 0) {
        // Root writes anywhere: drop to nobody in a child, over a folder it can
        // read but not write.
        ASSERT_TRUE(QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadOther | QFileDevice::ExeOther));
        ASSERT_TRUE(QFile::setPermissions(hive, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadOther));
        ::chmod(QFile::encodeName(hive + ".lock").constData(), 0600);
        const pid_t child = spawn([&] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                return 50;
            return attempt();
        });
        EXPECT_EQ(exitCode(child), 0);
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        EXPECT_EQ(attempt(), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    EXPECT_EQ(readBytes(hive), before);
    EXPECT_EQ(leftovers(), QStringList());
}

// A full file system: the write fails, the old file stays, no temporary file
// is left behind. Needs a small tmpfs, so it runs only where mounting works.
TEST_F(HiveFileStress, FullFileSystem)
{
    const QString mountPoint = dir.filePath("small");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (geteuid() != 0 ||
        mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Unmount
    {
        QString path;
        ~Unmount() { umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
    } unmount{mountPoint};

    useHive(mountPoint + "/HKCU.reg");
    {
        TRegIniFile ini(keyPath);
        ini.WriteString(section, "Filter1", "old");
    }
    const QByteArray before = readBytes(hive);
    {
        QFile filler(mountPoint + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    TRegIniFile ini(keyPath);
    const QStringList lines =
        thrown([&] { ini.WriteString(section, "Filter1", QString(20000, u'n')); }).split(u'\r');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Failed to set data for 'Filter1'"));
    EXPECT_TRUE(lines[1].contains(hive)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << lines[1].toStdString();
    EXPECT_EQ(readBytes(hive), before);
    EXPECT_EQ(leftovers(), QStringList());
    // Room again: the same object writes.
    QFile::remove(mountPoint + "/filler");
    EXPECT_EQ(thrown([&] { ini.WriteString(section, "Filter1", "new"); }), QString());
    EXPECT_EQ(HiveFile(hive).value(sectionKey, "Filter1")->textData(), QStringLiteral("new"));
}

} // namespace

namespace {

// The lock a writer waits for is held by another process: the wait ends at
// the patience given, or at once when a stop is asked for, and says who
// holds the lock.
struct HeldLockCase
{
    const char *what;
    int patienceMs;
    int stopAfterMs; // -1: no stop
    int atLeastMs;
    int atMostMs;
    const char *says;
};

} // namespace

TEST_F(HiveFileStress, AHeldLockIsWaitedForWithABoundAndAStop)
{
    const HeldLockCase cases[] = {
        {"held past the patience", 300, -1, 300, 3000, "held it for more than 0.3 seconds"},
        {"a stop during the wait", 10000, 100, 100, 3000, "ended by a request to stop"},
    };
    for (const HeldLockCase &c : cases) {
        SCOPED_TRACE(c.what);
        int held[2], release[2];
        ASSERT_EQ(pipe(held), 0);
        ASSERT_EQ(pipe(release), 0);
        const QString lockPath = hive + ".lock";
        const pid_t locker = spawn([&] {
            const Result<FileLock> lock = FileLock::take(lockPath);
            char b = lock ? 'y' : 'n';
            (void)!::write(held[1], &b, 1);
            (void)!::read(release[0], &b, 1);
            return 0;
        });
        char b = 0;
        ASSERT_EQ(::read(held[0], &b, 1), 1);
        ASSERT_EQ(b, 'y');
        // The stop is process-wide and for good: the waiter is a child.
        const pid_t waiter = spawn([&] {
            std::thread stopper;
            if (c.stopAfterMs >= 0)
                stopper = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
                    requestStopWaiting();
                });
            const auto start = std::chrono::steady_clock::now();
            const Result<FileLock> lock =
                FileLock::take(lockPath, std::chrono::milliseconds(c.patienceMs));
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            if (stopper.joinable())
                stopper.join();
            std::fprintf(stderr, "took %lld ms: %s\n", static_cast<long long>(took),
                         qPrintable(lock.error().message));
            const QString holder = QStringLiteral("process %1").arg(locker);
            if (lock)
                return 1;
            if (took < c.atLeastMs || took > c.atMostMs)
                return 2;
            if (!lock.error().message.contains(QString::fromUtf8(c.says)))
                return 3;
            // Who holds it is told when the wait ran out.
            if (c.stopAfterMs < 0 && !lock.error().message.contains(holder))
                return 4;
            return 0;
        });
        EXPECT_EQ(exitCode(waiter), 0);
        (void)!::write(release[1], "x", 1);
        EXPECT_EQ(exitCode(locker), 0);
        for (int fd : {held[0], held[1], release[0], release[1]})
            ::close(fd);
    }
}

// A writer killed between making its temporary file and renaming it leaves
// the file behind; the next write, under the lock, removes such leftovers of
// the hive's own name and nothing else.
TEST_F(HiveFileStress, TheNextWriteRemovesTemporariesOfKilledWriters)
{
    const QDir folder = QFileInfo(hive).absoluteDir();
    const QString name = QFileInfo(hive).fileName();
    const QStringList stale{name + ".Ab3xYz", name + ".000000"};
    const QStringList others{name + ".lock", name + ".bak", name + ".Ab3xY", "other.reg.Ab3xYz"};
    for (const QString &f : stale + others) {
        QFile file(folder.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left");
    }
    TRegIniFile(keyPath).WriteString(section, "Filter1", "written");
    for (const QString &f : stale)
        EXPECT_FALSE(folder.exists(f)) << qPrintable(f);
    for (const QString &f : others)
        EXPECT_TRUE(folder.exists(f)) << qPrintable(f);
    EXPECT_EQ(HiveFile(hive).value(sectionKey, "Filter1")->textData(), QStringLiteral("written"));
}
