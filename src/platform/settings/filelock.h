#pragma once

#include "core/sysresult.h"
#include "platform/posix/uniquefd.h"

#include <QString>

#include <chrono>

// An exclusive advisory lock (flock) on a lock file that is never removed,
// so every program that locks the same path meets the same inode. Waits for
// the lock at most `patience`, and no longer once a stop is asked for while
// it waits (requestStopWaiting: SIGTERM, SIGINT); a lock not granted says why,
// naming the process that holds it when the kernel tells. Released by the
// destructor.
class FileLock
{
public:
    static constexpr std::chrono::milliseconds DefaultPatience{10000};

    // The lock, or why it was not granted ("Cannot lock <path>: ...").
    static Result<FileLock> take(const QString &path,
                                 std::chrono::milliseconds patience = DefaultPatience);
    ~FileLock();
    FileLock(FileLock &&) = default;
    FileLock &operator=(FileLock &&) = default;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    explicit FileLock(UniqueFd fd) : m_fd(std::move(fd)) {}

    UniqueFd m_fd; // the only descriptor on the lock file: closing it releases the lock
};

// "process 1234 (name)" for the process that holds a flock on the file open
// at fd, as /proc/locks tells; empty when it does not.
QString flockHolderOf(int fd);
