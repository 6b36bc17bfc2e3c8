// The descriptor table is grown before threads start, never past the limit,
// and without a descriptor left open.
#include "support/descriptors.h"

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

// The table grows to the count asked for, by doubling and never past the
// descriptor limit, and no descriptor is left open.
TEST(DescriptorTable, growsToTheCountAskedForWithinTheLimit)
{
    const struct
    {
        rlim_t limit;
        int asked;
        int least; // the table's size after, at least and at most
        int most;
    } cases[] = {{4096, 1500, 1500, 4096}, {300, 100000, 256, 512}, {4096, 10, 0, 1024}};
    for (const auto &c : cases) {
        const int status = inChild([&c] {
            const rlimit r{c.limit, c.limit};
            if (::setrlimit(RLIMIT_NOFILE, &r) != 0)
                return 10;
            const int before = openDescriptors();
            reserveDescriptorSlots(c.asked);
            const int size = tableSize();
            if (size < c.least || size > c.most)
                return 1;
            return openDescriptors() == before ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "limit " << c.limit << " asked " << c.asked;
    }
}

} // namespace
