#include "platform/posix/norename.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    } else {
        // No permission bits: what marks it as a placeholder (isHeldName).
        const int fd = ::openat(toDir, to, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0)
            return false;
        ::close(fd);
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
