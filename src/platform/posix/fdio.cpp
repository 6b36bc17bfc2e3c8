/*
 * Moves whole buffers through a descriptor in loops: reading leaves the choice of errors worth
 * another try to retryCall, while writing repeats only after EINTR.
 */
#include "platform/posix/fdio.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

constexpr int TriesWhenShort = 5;

} // namespace

bool retryCall(int error, int &tries)
{
    if (error == EINTR)
        return true;
    // The count rises before the test, so the fifth shortage gives up, after sleeps of 1, 2, 3 and
    // 4 ms.
    if ((error != EAGAIN && error != ENOMEM) || ++tries >= TriesWhenShort)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(tries));
    return true;
}

SysResult writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SysError::of(errno, QStringLiteral("write")).on(QStringLiteral("write"), {});
        // Going round again here could loop forever, since done would not move.
        if (n == 0)
            return SysError::said(QStringLiteral("write: nothing was written"))
                .on(QStringLiteral("write"), {});
        done += n;
    }
    return {};
}

Result<QByteArray> readAll(int fd)
{
    QByteArray out;
    char buf[65536];
    // A good read does not reset this, so all shortages of one call share the allowance.
    int tries = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && retryCall(errno, tries))
            continue;
        if (n < 0)
            return SysError::of(errno, QStringLiteral("read")).on(QStringLiteral("read"), {});
        if (n == 0)
            return out;
        out.append(buf, n);
    }
}
