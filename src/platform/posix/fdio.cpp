/*
 * Loops over write and read until all bytes are moved or a call fails.
 */
#include "platform/posix/fdio.h"

#include <cerrno>
#include <unistd.h>

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that moves nothing counts as failure too; retrying it might never end.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readAll(int fd, QByteArray *out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the error stay in *out.
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buf, n);
    }
}
