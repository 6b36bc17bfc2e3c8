/* A preloaded shim that makes one system call of a program fail, for the
 * fault suite (fault_run.py). It wraps the C library's entry points of the
 * calls the walk, the trash, the plain delete, the hive and the
 * output use, and counts the calls of one group that touch a path below a
 * given folder; the Nth of them fails with the given errno instead of being
 * made.
 *
 *   PURLOX_FAULT_UNDER  the folder (absolute, real path) whose calls count
 *   PURLOX_FAULT_CALL   the group: open, stat, fstat, getdents, readdir, read,
 *                       write, rename, unlink, fsync, flock, mkdir (fstat, the
 *                       look at an open descriptor, and readdir, a directory
 *                       stream's read, on their own so that the other groups
 *                       keep their positions)
 *   PURLOX_FAULT_AT     which call of the group fails (1 = the first); 0 or
 *                       unset: none, the calls are only counted
 *   PURLOX_FAULT_ERRNO  the errno it fails with (a number; EIO by default)
 *   PURLOX_FAULT_TIMES  how many calls fail from the Nth on (1 by default):
 *                       a call made again after a failure fails again
 *   PURLOX_FAULT_COUNT  a file the count of the group's calls is written to
 *                       at exit, so the suite knows how many positions a
 *                       run has
 *   PURLOX_FAULT_STALL_MS  instead of failing, the Nth call waits this long
 *                       and is then made: a test sends its signal into the
 *                       middle of a scan or a batch ("<count file>.stalled"
 *                       is made when the wait begins)
 *
 * Calls on a descriptor count when /proc/self/fd names a path below the
 * folder; calls by name resolve a relative name against their folder
 * descriptor. Nothing is counted before the variables are read, and the
 * shim's own calls go straight to the C library. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static const char *g_under;
static size_t g_underLength;
static const char *g_call;
static long g_at;
static int g_errno = EIO;
static long g_stallMs;
static long g_times = 1;
static atomic_long g_count;
static int g_ready;

static void writeCount(void)
{
    const char *file = getenv("PURLOX_FAULT_COUNT");
    if (!file)
        return;
    FILE *f = fopen(file, "w");
    if (!f)
        return;
    fprintf(f, "%ld\n", atomic_load(&g_count));
    fclose(f);
}

__attribute__((constructor)) static void setUp(void)
{
    g_under = getenv("PURLOX_FAULT_UNDER");
    g_call = getenv("PURLOX_FAULT_CALL");
    if (!g_under || !g_call)
        return;
    g_underLength = strlen(g_under);
    const char *at = getenv("PURLOX_FAULT_AT");
    g_at = at ? atol(at) : 0;
    const char *err = getenv("PURLOX_FAULT_ERRNO");
    if (err)
        g_errno = atoi(err);
    const char *stall = getenv("PURLOX_FAULT_STALL_MS");
    g_stallMs = stall ? atol(stall) : 0;
    const char *times = getenv("PURLOX_FAULT_TIMES");
    if (times && atol(times) > 0)
        g_times = atol(times);
    atexit(writeCount);
    g_ready = 1;
}

static int below(const char *path)
{
    return strncmp(path, g_under, g_underLength) == 0 &&
           (path[g_underLength] == '/' || path[g_underLength] == 0);
}

static int fdPath(int fd, char *out, size_t size)
{
    char link[64];
    if (fd == AT_FDCWD)
        return getcwd(out, size) ? 0 : -1;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, size - 1);
    if (n < 0)
        return -1;
    out[n] = 0;
    return 0;
}

static int fdBelow(int fd)
{
    char path[PATH_MAX];
    return fdPath(fd, path, sizeof path) == 0 && below(path);
}

static int nameBelow(int dirFd, const char *name)
{
    if (!name)
        return 0;
    if (name[0] == '/')
        return below(name);
    if (name[0] == 0)
        return fdBelow(dirFd);
    char path[PATH_MAX * 2];
    if (fdPath(dirFd, path, PATH_MAX) != 0)
        return 0;
    strcat(path, "/");
    strncat(path, name, PATH_MAX - 1);
    return below(path);
}

/* Whether this call of a group is the one that fails: it is when it is of
 * the group under test, touches a path below the folder and is the Nth such
 * call. The look at the path keeps errno for the caller when the call goes
 * ahead. */
static int counts(const char *group)
{
    return g_ready && strcmp(group, g_call) == 0;
}

static int failThis(int touches)
{
    if (!touches)
        return 0;
    const long n = atomic_fetch_add(&g_count, 1) + 1;
    if (g_at <= 0 || n < g_at || n >= g_at + g_times)
        return 0;
    if (g_stallMs > 0) {
        /* "<count file>.stalled" tells the test the stall has begun. */
        const char *count = getenv("PURLOX_FAULT_COUNT");
        if (count) {
            char marker[PATH_MAX];
            snprintf(marker, sizeof marker, "%s.stalled", count);
            FILE *f = fopen(marker, "w");
            if (f)
                fclose(f);
        }
        struct timespec pause = {g_stallMs / 1000, (g_stallMs % 1000) * 1000000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        return 0;
    }
    return 1;
}

/* PURLOX_FAULT_SAY=1 names the call that was made to fail on stderr (for a
 * look at one run; the suite's verdicts never read it). */
static void say(const char *group, int dirFd, const char *name)
{
    if (!getenv("PURLOX_FAULT_SAY"))
        return;
    char path[PATH_MAX];
    if (fdPath(dirFd, path, sizeof path) != 0)
        strcpy(path, "?");
    dprintf(2, "faultshim: %s failed at %s %s\n", group, path, name ? name : "");
    if (strcmp(getenv("PURLOX_FAULT_SAY"), "stack") == 0) {
        void *frames[32];
        backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
    }
}

static int failByName(const char *group, int dirFd, const char *name)
{
    if (!counts(group))
        return 0;
    const int saved = errno;
    const int fail = failThis(nameBelow(dirFd, name));
    if (fail)
        say(group, dirFd, name);
    errno = fail ? g_errno : saved;
    return fail;
}

static int failByFd(const char *group, int fd)
{
    if (!counts(group))
        return 0;
    const int saved = errno;
    const int fail = failThis(fdBelow(fd));
    if (fail)
        say(group, fd, NULL);
    errno = fail ? g_errno : saved;
    return fail;
}

/* A rename counts once, when either of its names is below the folder. */
static int failRename(int fromFd, const char *from, int toFd, const char *to)
{
    if (!counts("rename"))
        return 0;
    const int saved = errno;
    const int fail = failThis(nameBelow(fromFd, from) || nameBelow(toFd, to));
    errno = fail ? g_errno : saved;
    return fail;
}

#define REAL(name)                                                                       \
    static __typeof__(&name) real_##name;                                                \
    if (!real_##name)                                                                    \
    real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static mode_t modeArg(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    REAL(open);
    if (failByName("open", AT_FDCWD, path))
        return -1;
    return real_open(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    REAL(open64);
    if (failByName("open", AT_FDCWD, path))
        return -1;
    return real_open64(path, flags, mode);
}

int openat(int dirFd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    REAL(openat);
    if (failByName("open", dirFd, path))
        return -1;
    return real_openat(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArg(flags, ap);
    va_end(ap);
    REAL(openat64);
    if (failByName("open", dirFd, path))
        return -1;
    return real_openat64(dirFd, path, flags, mode);
}

int mkostemp(char *pattern, int flags)
{
    REAL(mkostemp);
    if (failByName("open", AT_FDCWD, pattern))
        return -1;
    return real_mkostemp(pattern, flags);
}

int mkostemp64(char *pattern, int flags)
{
    REAL(mkostemp64);
    if (failByName("open", AT_FDCWD, pattern))
        return -1;
    return real_mkostemp64(pattern, flags);
}

int statx(int dirFd, const char *path, int flags, unsigned mask, struct statx *out)
{
    REAL(statx);
    if (failByName("stat", dirFd, path))
        return -1;
    return real_statx(dirFd, path, flags, mask, out);
}

#define STAT_AT(name, type)                                                            \
    int name(int dirFd, const char *path, type *out, int flags)                 \
    {                                                                                  \
        REAL(name);                   \
        if (failByName("stat", dirFd, path))                                   \
            return -1;                                                                 \
        return real_##name(dirFd, path, out, flags);                                   \
    }
STAT_AT(fstatat, struct stat)
STAT_AT(fstatat64, struct stat64)

#define STAT_PATH(name, type)                                                          \
    int name(const char *path, type *out)                                       \
    {                                                                                  \
        REAL(name);                             \
        if (failByName("stat", AT_FDCWD, path))                                \
            return -1;                                                                 \
        return real_##name(path, out);                                                 \
    }
STAT_PATH(stat, struct stat)
STAT_PATH(stat64, struct stat64)
STAT_PATH(lstat, struct stat)
STAT_PATH(lstat64, struct stat64)

int fstat(int fd, struct stat *out)
{
    REAL(fstat);
    if (failByFd("fstat", fd))
        return -1;
    return real_fstat(fd, out);
}

int fstat64(int fd, struct stat64 *out)
{
    REAL(fstat64);
    if (failByFd("fstat", fd))
        return -1;
    return real_fstat64(fd, out);
}

/* A stream's read goes to the kernel inside the C library, past the
 * getdents64 above. */
struct dirent *readdir(DIR *d)
{
    REAL(readdir);
    if (failByFd("readdir", dirfd(d)))
        return NULL;
    return real_readdir(d);
}

struct dirent64 *readdir64(DIR *d)
{
    REAL(readdir64);
    if (failByFd("readdir", dirfd(d)))
        return NULL;
    return real_readdir64(d);
}

ssize_t getdents64(int fd, void *buffer, size_t size)
{
    REAL(getdents64);
    if (failByFd("getdents", fd))
        return -1;
    return real_getdents64(fd, buffer, size);
}

long syscall(long number, ...)
{
    va_list ap;
    va_start(ap, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(ap, long);
    va_end(ap);
    REAL(syscall);
    if (number == SYS_getdents64 && failByFd("getdents", (int)a[0]))
        return -1;
    return real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    REAL(read);
    if (failByFd("read", fd))
        return -1;
    return real_read(fd, buffer, size);
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    REAL(write);
    if (failByFd("write", fd))
        return -1;
    return real_write(fd, buffer, size);
}

int renameat2(int fromFd, const char *from, int toFd, const char *to, unsigned flags)
{
    REAL(renameat2);
    if (failRename(fromFd, from, toFd, to))
        return -1;
    return real_renameat2(fromFd, from, toFd, to, flags);
}

int renameat(int fromFd, const char *from, int toFd, const char *to)
{
    REAL(renameat);
    if (failRename(fromFd, from, toFd, to))
        return -1;
    return real_renameat(fromFd, from, toFd, to);
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    if (failRename(AT_FDCWD, from, AT_FDCWD, to))
        return -1;
    return real_rename(from, to);
}

int unlinkat(int dirFd, const char *path, int flags)
{
    REAL(unlinkat);
    if (failByName("unlink", dirFd, path))
        return -1;
    return real_unlinkat(dirFd, path, flags);
}

int unlink(const char *path)
{
    REAL(unlink);
    if (failByName("unlink", AT_FDCWD, path))
        return -1;
    return real_unlink(path);
}

int fsync(int fd)
{
    REAL(fsync);
    if (failByFd("fsync", fd))
        return -1;
    return real_fsync(fd);
}

int flock(int fd, int operation)
{
    REAL(flock);
    if (failByFd("flock", fd))
        return -1;
    return real_flock(fd, operation);
}

int mkdir(const char *path, mode_t mode)
{
    REAL(mkdir);
    if (failByName("mkdir", AT_FDCWD, path))
        return -1;
    return real_mkdir(path, mode);
}

int mkdirat(int dirFd, const char *path, mode_t mode)
{
    REAL(mkdirat);
    if (failByName("mkdir", dirFd, path))
        return -1;
    return real_mkdirat(dirFd, path, mode);
}
