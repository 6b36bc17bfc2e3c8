#include "platform/posix/norename.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes an empty file of no permissions (what marks it as a placeholder,
// isHeldName) at a free name. It is made without being opened where the
// file system allows: a FUSE daemon asked to rename onto a file whose
// release it has not had yet keeps that file under a hidden name, to remove
// it by its path when the release comes; seen on bindfs after a kill, where
// moved files went. A file system that makes no such node gets the file
// opened with O_EXCL and closed.
bool makeEmptyFile(int dir, const char *name)
{
    if (::mknodat(dir, name, S_IFREG, 0) == 0)
        return true;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    const int fd = ::openat(dir, name, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Takes the free name `to` with an entry of the kind of `from`'s, so the
// rename that follows replaces nothing but it. The placeholder's identity
// comes back in *held.
bool holdName(int fromDir, const char *from, int toDir, const char *to, struct stat *held)
{
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        if (::mkdirat(toDir, to, 0700) != 0)
            return false;
    } else if (!makeEmptyFile(toDir, to)) {
        return false;
    }
    return ::fstatat(toDir, to, held, AT_SYMLINK_NOFOLLOW) == 0;
}

// A placeholder the rename did not replace goes, if it is still ours.
void dropHeldName(int toDir, const char *to, const struct stat &held)
{
    struct stat now;
    if (::fstatat(toDir, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino)
        ::unlinkat(toDir, to, S_ISDIR(now.st_mode) ? AT_REMOVEDIR : 0);
}

// Takes `to` with a placeholder and renames the entry onto it.
int renameOntoHeldName(int fromDir, const char *from, int toDir, const char *to)
{
    struct stat held;
    if (!holdName(fromDir, from, toDir, to, &held))
        return -1;
    if (::renameat(fromDir, from, toDir, to) == 0)
        return 0;
    const int err = errno;
    dropHeldName(toDir, to, held);
    errno = err;
    return -1;
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file system makes no hard link of this file (none at all, or not of a
// file of someone else's under protected_hardlinks, or too many of it).
bool linkRefused(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

// Whether `to` is the very file of `st`: a move a kill left between its
// link and its unlink.
bool linkedAlready(int toDir, const char *to, const struct stat &st)
{
    struct stat there;
    return !S_ISDIR(st.st_mode) && ::fstatat(toDir, to, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameInode(there, st);
}

// The file is at `to`: its old name goes. When it cannot, the new one goes
// again (the move did not happen), unless the old name is gone already.
int dropOldName(int fromDir, const char *from, int toDir, const char *to, const struct stat &st)
{
    if (::unlinkat(fromDir, from, 0) == 0)
        return 0;
    const int err = errno;
    if (err == ENOENT)
        return 0;
    if (linkedAlready(toDir, to, st))
        ::unlinkat(toDir, to, 0);
    errno = err;
    return -1;
}

// Moves a non-folder by a link at `to` and the removal of its old name: 0;
// -1 with errno; 1 when this file system makes no such link.
int moveByLink(int fromDir, const char *from, int toDir, const char *to, const struct stat &st)
{
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
        const int err = errno;
        if (err != EEXIST || !linkedAlready(toDir, to, st)) {
            errno = err;
            return linkRefused(err) ? 1 : -1;
        }
    }
    return dropOldName(fromDir, from, toDir, to, st);
}

} // namespace

bool isHeldName(const struct stat &st)
{
    return S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0 && st.st_size == 0 && st.st_nlink == 1;
}

int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    return renameOntoHeldName(fromDir, from, toDir, to);
}

int renameFromPrivate(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // The kernel refuses a taken name itself (EEXIST) before it asks the
    // file system, so a move a kill left halfway is met here too.
    if (err != EINVAL && err != EEXIST)
        return -1;
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (err == EEXIST) {
        if (linkedAlready(toDir, to, st))
            return dropOldName(fromDir, from, toDir, to, st);
        errno = err;
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        const int moved = moveByLink(fromDir, from, toDir, to, st);
        if (moved <= 0)
            return moved;
    }
    return renameOntoHeldName(fromDir, from, toDir, to);
}
