#include "platform/deletion/fileidentity.h"

#include "core/foundentry.h"
#include "platform/deletion/safeparent.h"
#include "platform/posix/entrystat.h"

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
    const Result<SafeParent> parent = SafeParent::open(hostPath);
    if (!parent)
        return parent.error().code ? parent.error().code : ENAMETOOLONG;
    if (::fstatat(parent->fd(), parent->leaf().constData(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

// A found file keeps its kind as attribute bits only: a folder, a regular
// file (archive), a device, pipe or socket (system), and a link, which has
// none of these.
quint32 kindOfAttributes(quint32 attributes)
{
    if (attributes & FileAttr::Directory)
        return S_IFDIR;
    if (attributes & FileAttr::Archive)
        return S_IFREG;
    if (attributes & FileAttr::System)
        return S_IFIFO;
    return S_IFLNK;
}

// The kinds the attribute bits tell apart: the four kinds of special file
// are one to them.
quint32 kindClass(quint32 kind)
{
    switch (kind) {
    case S_IFCHR:
    case S_IFBLK:
    case S_IFSOCK:
        return S_IFIFO;
    default:
        return kind;
    }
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
    FileIdentity id = ofStat(hostPath, st);
    if (const quint32 tag = lifeTagAt(AT_FDCWD, hostPath.constData()))
        id.lifeTag = tag; // a birth time where there is one
    return id;
}

FileIdentity FileIdentity::ofStat(const QByteArray &hostPath, const struct stat &st)
{
    return FileIdentity{hostPath,
                        quint64(st.st_dev),
                        quint64(st.st_ino),
                        quint32(st.st_mode & S_IFMT),
                        qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                        true,
                        qint64(st.st_size),
                        lifeTagOf(st)};
}

bool FileIdentity::matches(const FileIdentity &now) const
{
    if (!sameFile(now.device, now.inode))
        return false;
    if (kind != 0 && kindClass(kind) != kindClass(now.kind))
        return false;
    if (timeKnown && now.timeKnown && mtimeNs != now.mtimeNs)
        return false;
    // Tags of one kind (both birth, both change) are compared.
    if (lifeTag != 0 && now.lifeTag != 0 && isBirthTag(lifeTag) == isBirthTag(now.lifeTag) &&
        lifeTag != now.lifeTag)
        return false;
    // A folder's size follows its entries; a file's changes only with its
    // contents (and then its time does too, unless someone set it back).
    const bool folder = kind == S_IFDIR || now.kind == S_IFDIR;
    return folder || size < 0 || now.size < 0 || size == now.size;
}

bool FileIdentity::matches(const struct stat &st) const
{
    return matches(ofStat({}, st));
}

bool FileIdentity::sameLife(int dirFd, const char *name) const
{
    if (!isBirthTag(lifeTag))
        return true;
    struct statx sx;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_BTIME))
        return true; // the look that matched stands: this one adds nothing
    return lifeTagOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec, true) == lifeTag;
}

bool FileIdentity::matchesRenamed(const struct stat &st) const
{
    FileIdentity now = ofStat({}, st);
    now.lifeTag = 0;
    return matches(now);
}

FileIdentity FileIdentity::ofFound(const FoundEntry &entry)
{
    return FileIdentity{entry.hostPath,
                        entry.dev,
                        entry.ino,
                        kindOfAttributes(entry.attributes),
                        entry.mtimeSec * 1000000000 + entry.mtimeNsec,
                        true,
                        entry.size,
                        entry.lifeTag};
}
