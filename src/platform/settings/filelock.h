#pragma once

#include "platform/posix/uniquefd.h"

#include <QString>

// An exclusive advisory lock (flock) on a lock file that is never removed,
// so every program that locks the same path meets the same inode. Blocks
// until the lock is granted; released by the destructor.
class FileLock
{
public:
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isLocked() const { return m_fd.valid(); }
    QString errorString() const { return m_error; }

private:
    UniqueFd m_fd; // the only descriptor on the lock file: closing it releases the lock
    QString m_error;
};
