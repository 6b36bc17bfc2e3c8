// A settings writer killed at every single step of a hive write. The test
// program interposes the file calls the writer makes (open, write, fsync,
// close, rename, unlink, flock, fchmod); in a child process that has armed the
// trap, the N-th such call kills the process before it happens. For every N
// up to the number of steps one write takes, the hive must afterwards read as
// the state before or after the write, and a later writer must go on as if
// nothing had happened.
#include "core/errors.h"
#include "platform/hivefile.h"
#include "platform/reginifile.h"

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
    step();
    return int(::syscall(SYS_fsync, fd));
}
int close(int fd)
{
    step();
    return int(::syscall(SYS_close, fd));
}
int rename(const char *from, const char *to)
{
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
    // (0: never). Returns true when the child was killed.
    bool writeInChild(long killAt, const QString &value) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                TRegIniFile ini(keyPath);
                g_calls = 0;
                g_killAt = killAt;
                ini.WriteString(section, QStringLiteral("Filter1"), value);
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
