#pragma once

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

    bool isLocked() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};
