// The descriptor table is grown before threads start, never past the limit,
// and without a descriptor left open.
#include "platform/posix/fdtable.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The table's size as the kernel shows it ("FDSize:" in /proc/self/status).
int tableSize()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("FDSize:"))
            return line.mid(7).trimmed().toInt();
    }
    return -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

// Runs body in a child process (its limit and table are its own) and gives
// its exit status.
template <typename F> int inChild(F body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(DescriptorTable, growsToTheCountAskedForWithNothingLeftOpen)
{
    const int status = inChild([] {
        rlimit r{4096, 4096};
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0)
            return 10;
        const int before = openDescriptors();
        reserveDescriptorSlots(1500);
        if (tableSize() < 1500)
            return 1;
        if (openDescriptors() != before)
            return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(DescriptorTable, staysWithinTheLimit)
{
    const int status = inChild([] {
        rlimit r{300, 300};
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0)
            return 10;
        const int before = openDescriptors();
        reserveDescriptorSlots(100000);
        const int size = tableSize();
        if (size < 256 || size > 512)
            return 1; // grown as far as the limit allows, by doubling
        return openDescriptors() == before ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
