/*
 * Records which file a path or a search result stands for, as device, inode, type and modification
 * time, so that a later stat can be compared with it.
 */
#include "platform/fileidentity.h"

#include "core/foundentry.h"

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::ofPath(const QByteArray &hostPath)
{
    struct stat st;
    // lstat identifies a symbolic link itself, not its target.
    if (::lstat(hostPath.constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{hostPath, quint64(st.st_dev), quint64(st.st_ino),
                        quint32(st.st_mode & S_IFMT),
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool FileIdentity::matches(const struct stat &st) const
{
    if (!sameFile(quint64(st.st_dev), quint64(st.st_ino)))
        return false;
    // A kind of 0, as ofFound() leaves it, matches any file type.
    if (kind != 0 && kind != quint32(st.st_mode & S_IFMT))
        return false;
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A recorded time of 0 likewise switches this comparison off.
    return mtimeNs == 0 || mtimeNs == mtime;
}

FileIdentity FileIdentity::ofFound(const FoundEntry &entry)
{
    return FileIdentity{entry.hostPath, entry.dev, entry.ino, 0,
                        entry.mtimeSec * 1000000000 + entry.mtimeNsec};
}
