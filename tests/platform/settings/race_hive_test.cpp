// A settings writer killed at every single step of a hive write. The test
// program interposes the file calls the writer makes (open, write, fsync,
// close, rename, unlink, flock, fchmod); in a child process that has armed the
// trap, the N-th such call kills the process before it happens. For every N
// up to the number of steps one write takes, the hive must afterwards read as
// the state before or after the write, and a later writer must go on as if
// nothing had happened.
#include "core/errors.h"
#include "platform/settings/hivefile.h"
#include "platform/settings/reginifile.h"

#include "registrytest_helper.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Armed only in the child; the parent's calls pass through untouched.
std::atomic<long> g_killAt{0};
std::atomic<long> g_calls{0};
// Every rename and sync, armed or not.
std::atomic<long> g_renames{0};
std::atomic<long> g_syncs{0};

void step()
{
    const long at = g_killAt.load(std::memory_order_relaxed);
    if (at > 0 && g_calls.fetch_add(1) + 1 == at)
        ::syscall(SYS_kill, ::syscall(SYS_getpid), SIGKILL);
}

} // namespace

// The real calls go straight to the kernel, so nothing here recurses into the
// interposed names.
extern "C" {
int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    step();
    return int(::syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}
ssize_t write(int fd, const void *buf, size_t n)
{
    step();
    return ::syscall(SYS_write, fd, buf, n);
}
int fsync(int fd)
{
    ++g_syncs;
    step();
    return int(::syscall(SYS_fsync, fd));
}
int close(int fd)
{
    step();
    return int(::syscall(SYS_close, fd));
}
int fdatasync(int fd)
{
    ++g_syncs;
    step();
    return int(::syscall(SYS_fdatasync, fd));
}
int rename(const char *from, const char *to)
{
    ++g_renames;
    step();
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
int unlink(const char *path)
{
    step();
    return int(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}
int flock(int fd, int op)
{
    step();
    return int(::syscall(SYS_flock, fd, op));
}
int fchmod(int fd, mode_t mode)
{
    step();
    return int(::syscall(SYS_fchmod, fd, mode));
}
}

namespace {

class KilledHiveWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_hive = m_dir.filePath("HKCU.reg");
        qputenv("PURLOX_REGISTRY", m_hive.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("PURLOX_REGISTRY"); }

    // Runs one write of Filter1 = value in a child that dies at step killAt
    // (0: never). Returns true when the child was killed. With more than one
    // name, all of them get the value in one update.
    bool writeInChild(long killAt, const QString &value,
                      const QStringList &names = {QStringLiteral("Filter1")}) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                TRegIniFile ini(keyPath);
                g_calls = 0;
                g_killAt = killAt;
                if (names.size() > 1)
                    ini.BeginUpdate();
                for (const QString &name : names)
                    ini.WriteString(section, name, value);
                if (names.size() > 1)
                    ini.EndUpdate();
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status))
            return true;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << killAt;
        return false;
    }

    // The hive as a reader finds it; throws when it cannot be parsed.
    std::optional<QString> stored(const QString &name) const
    {
        HiveFile file(m_hive);
        const auto v = file.value(sectionKey, name);
        return v ? std::optional<QString>(v->textData()) : std::nullopt;
    }

    QTemporaryDir m_dir;
    QString m_hive;
};

TEST_F(KilledHiveWrite, everyStepLeavesTheOldOrTheNewFile)
{
    {
        TRegIniFile ini(keyPath);
        ini.WriteString(section, QStringLiteral("Filter1"), QStringLiteral("old"));
        ini.WriteString(section, QStringLiteral("Filter2"), QStringLiteral("kept"));
    }
    long steps = 0;
    for (long at = 1; at < 200; ++at) {
        const QString value = QStringLiteral("new%1").arg(at);
        const QString before = stored(QStringLiteral("Filter1")).value_or(QString());
        if (!writeInChild(at, value)) {
            steps = at - 1;
            EXPECT_EQ(stored(QStringLiteral("Filter1")), value);
            break;
        }
        std::optional<QString> now;
        try {
            now = stored(QStringLiteral("Filter1"));
        } catch (const PurloxError &e) {
            FAIL() << "killed at step " << at << ": " << qPrintable(e.message());
        }
        EXPECT_TRUE(now == before || now == value) << "killed at step " << at;
        EXPECT_EQ(stored(QStringLiteral("Filter2")), QStringLiteral("kept")) << "step " << at;
    }
    ASSERT_GT(steps, 3) << "the trap never fired inside a write";
    // A writer after all those deaths still gets its value in (no stale lock).
    EXPECT_FALSE(writeInChild(0, QStringLiteral("after")));
    EXPECT_EQ(stored(QStringLiteral("Filter1")), QStringLiteral("after"));
    std::printf("a write takes %ld interposed steps\n", steps);
}

} // namespace

namespace {

const QStringList Batch{"FilesToFind", "Filter1", "Filter2", "DirectoryMask", "PlaySounds"};

// An update of many values killed at any step leaves all of them old or all
// of them new.
TEST_F(KilledHiveWrite, anUpdateIsAllOrNothingAtEveryStep)
{
    {
        TRegIniFile ini(keyPath);
        ini.BeginUpdate();
        for (const QString &name : Batch)
            ini.WriteString(section, name, QStringLiteral("old"));
        ini.EndUpdate();
    }
    long steps = 0;
    for (long at = 1; at < 200; ++at) {
        const QString value = QStringLiteral("new%1").arg(at);
        const bool killed = writeInChild(at, value, Batch);
        QStringList found;
        try {
            for (const QString &name : Batch)
                found << stored(name).value_or(QStringLiteral("<missing>"));
        } catch (const PurloxError &e) {
            FAIL() << "killed at step " << at << ": " << qPrintable(e.message());
        }
        found.removeDuplicates();
        ASSERT_EQ(found.size(), 1)
            << "killed at step " << at << ": " << qPrintable(found.join(u','));
        if (!killed) {
            steps = at - 1;
            EXPECT_EQ(found[0], value);
            break;
        }
    }
    ASSERT_GT(steps, 3) << "the trap never fired inside the update";
}

// However many values it holds, an update is one rename and at most two
// syncs (the new file's and its folder's).
TEST_F(KilledHiveWrite, anUpdateIsOneRenameAndTwoSyncs)
{
    for (bool firstRun : {true, false}) {
        SCOPED_TRACE(firstRun ? "first run" : "hive there");
        if (firstRun)
            QFile::remove(m_hive);
        TRegIniFile ini(keyPath);
        g_renames = 0;
        g_syncs = 0;
        ini.BeginUpdate();
        for (int i = 0; i < 19; ++i)
            ini.WriteString(section, QStringLiteral("V%1").arg(i), QString::number(i));
        ini.EndUpdate();
        EXPECT_EQ(g_renames.load(), 1);
        EXPECT_LE(g_syncs.load(), 2);
        EXPECT_EQ(stored(QStringLiteral("V18")), QStringLiteral("18"));
    }
}

} // namespace
