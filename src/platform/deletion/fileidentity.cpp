#include "platform/deletion/fileidentity.h"

#include "core/foundentry.h"
#include "platform/deletion/safeparent.h"

#include <cerrno>
#include <fcntl.h>

#include <sys/stat.h>

namespace {

// A path longer than one call takes (PATH_MAX) is looked at folder by
// folder, as the walk that found it and the delete do; otherwise such a file
// would look gone while it is still there. 0, or the errno of the failed call
// (the first one's when the path cannot be split into folders).
int lstatFolderByFolder(const QByteArray &hostPath, struct stat *st)
{
    DeleteOutcome failure;
    const auto parent = SafeParent::open(hostPath, &failure);
    if (!parent)
        return failure.errorCode ? failure.errorCode : ENAMETOOLONG;
    if (::fstatat(parent->fd(), parent->leaf().constData(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

} // namespace

Result<FileIdentity> FileIdentity::ofPath(const QByteArray &hostPath)
{
    struct stat st;
    if (::lstat(hostPath.constData(), &st) != 0) {
        int err = errno;
        if (err == ENAMETOOLONG)
            err = lstatFolderByFolder(hostPath, &st);
        if (err != 0)
            return SysError::of(
                err, QStringLiteral("Cannot look at %1").arg(QString::fromLocal8Bit(hostPath)));
    }
    return ofStat(hostPath, st);
}

FileIdentity FileIdentity::ofStat(const QByteArray &hostPath, const struct stat &st)
{
    return FileIdentity{hostPath, quint64(st.st_dev), quint64(st.st_ino),
                        quint32(st.st_mode & S_IFMT),
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool FileIdentity::matches(const FileIdentity &now) const
{
    if (!sameFile(now.device, now.inode))
        return false;
    if (kind != 0 && kind != now.kind)
        return false;
    return mtimeNs == 0 || mtimeNs == now.mtimeNs;
}

bool FileIdentity::matches(const struct stat &st) const
{
    return matches(ofStat({}, st));
}

FileIdentity FileIdentity::ofFound(const FoundEntry &entry)
{
    return FileIdentity{entry.hostPath, entry.dev, entry.ino, 0,
                        entry.mtimeSec * 1000000000 + entry.mtimeNsec};
}
