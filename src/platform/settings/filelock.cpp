#include "platform/settings/filelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    auto failed = [&](int error) {
        m_error = QStringLiteral("Cannot lock %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    };
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int denied = errno;
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC); // flock needs no write access
        // No lock file and none can be made: the folder's refusal is the
        // reason, not the missing file.
        if (fd < 0 && errno == ENOENT)
            errno = denied;
    }
    if (fd < 0) {
        failed(errno);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        failed(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor releases the lock
}
