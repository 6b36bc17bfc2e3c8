/*
 * Lists the entries of one folder that match a wildcard. The pattern is split into a folder part
 * and a last component, the folder is resolved through the drive map and opened, and each matching
 * name is paired with its stat data.
 */
#include "platform/dirsearch.h"

#include "core/patternset.h"
#include "platform/hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QList<DirSearchEntry> searchDirectory(const QString &pattern, const DriveMap &map)
{
    // For "c:\w\*.txt" the cut is 4, giving "c:\w\" and "*.txt"; without a separator it stays -1
    // and the folder part is empty.
    qsizetype cut = -1;
    for (qsizetype i = pattern.size() - 1; i >= 0 && cut < 0; --i)
        if (pattern[i] == u'\\' || pattern[i] == u'/' || pattern[i] == u':')
            cut = i;
    const QString dirPart = pattern.left(cut + 1);
    const QString last = pattern.mid(cut + 1);
    if (last.isEmpty())
        return {}; // "c:\w\" names a folder, never its contents

    // "C:" alone is that drive's current folder; "" is the working directory.
    const std::optional<HostPath> dir =
        resolveWindowsPath(dirPart.isEmpty() ? QStringLiteral(".") : dirPart, map);
    if (!dir || !dir->exists)
        return {};
    const int fd = ::open(dir->path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR *d = ::fdopendir(fd);
    // Only a successful fdopendir takes over the descriptor, so here it must still be closed;
    // later closedir does that.
    if (!d) {
        ::close(fd);
        return {};
    }
    const PatternSet match(QStringList{last});
    const QByteArray prefix = dir->path.endsWith('/') ? dir->path : dir->path + '/';
    QList<DirSearchEntry> found;
    while (dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
            continue;
        // Matching comes before the stat, so names that don't match cost no extra system call.
        if (!match.matchesUtf8(n, qstrlen(n)))
            continue;
        struct stat st;
        // Links are not followed, so a dangling link is still listed, with its own size and times.
        if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        DirSearchEntry r;
        r.name = QString::fromUtf8(n);
        r.entry.path = dirPart + r.name;
        // Keeps the raw bytes of the name, which decoding to QString can lose when they are not
        // valid UTF-8.
        r.entry.hostPath = prefix + n;
        r.entry.dev = quint64(st.st_dev);
        r.entry.ino = quint64(st.st_ino);
        r.entry.size = qint64(st.st_size);
        r.entry.mtimeSec = qint64(st.st_mtim.tv_sec);
        r.entry.mtimeNsec = qint32(st.st_mtim.tv_nsec);
        r.entry.attributes = attributesFromMode(st.st_mode, n);
        found.append(r);
    }
    ::closedir(d);
    return found;
}

QList<DirSearchEntry> searchDirectory(const QString &pattern)
{
    return searchDirectory(pattern, DriveMap::current());
}
