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
    UniqueFd fd(::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid() && (errno == EACCES || errno == EROFS)) {
        const int denied = errno;
        fd.reset(::open(native.constData(), O_RDONLY | O_CLOEXEC)); // flock needs no write access
        // No lock file and none can be made: the folder's refusal is the
        // reason, not the missing file.
        if (!fd.valid() && errno == ENOENT)
            errno = denied;
    }
    if (!fd.valid()) {
        failed(errno);
        return;
    }
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        failed(errno); // before the descriptor closes, which may change errno
        return;
    }
    m_fd = std::move(fd);
}

FileLock::~FileLock() = default;
