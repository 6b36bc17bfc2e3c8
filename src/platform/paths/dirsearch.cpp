/*
 * Finds the entries of a folder that match the last component of a pattern. The pattern is cut at
 * its last separator, the directory part is resolved to one or more host folders, and each of
 * these is read in one pass whose matches are appended to the result. A last component without
 * wildcards goes through one more step per folder, which settles names differing only in letter
 * case. The caller's unclear flag is set here but not cleared, so it must start out false.
 */
#include "platform/paths/dirsearch.h"

#include "core/hosttext.h"
#include "core/patternset.h"
#include "platform/paths/hostpath.h"
#include "platform/posix/entrystat.h"
#include "platform/posix/uniquedir.h"
#include "platform/posix/uniquefd.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the path used for opening apart from the text shown to the caller, since the directory
// part may be a drive path the host cannot open.
struct Folder
{
    QByteArray host;   // where it is read
    QString pathStart; // what each entry's path starts with
};

// The folders a directory part names, each once.
QList<Folder> foldersOf(const QString &dirPart, const DriveMap &map, const DirSearchRules &rules,
                        bool *unclear)
{
    // "C:" alone is that drive's current folder; "" is the working directory.
    const std::optional<HostPathSpellings> dirs = resolveWindowsPathSpellings(
        dirPart.isEmpty() ? QStringLiteral(".") : dirPart, map, rules.twins);
    if (!dirs)
        return {};
    if (dirs->unclear && unclear)
        *unclear = true;
    QList<Folder> folders;
    for (const HostPath &dir : dirs->paths) {
        if (!dir.exists)
            continue;
        // By default the entries keep the directory part as it was typed, separator included, so
        // an empty one gives bare names.
        Folder f{dir.path, dirPart};
        if (rules.realFolder) {
            char real[PATH_MAX];
            if (!::realpath(dir.path.constData(), real))
                continue;
            f.host = real;
            const QString drivePath = windowsPathOfHost(f.host, map);
            f.pathStart = drivePath.isEmpty() ? hostText(f.host) : drivePath;
            const QChar sep = drivePath.isEmpty() ? u'/' : u'\\';
            // A drive root may already end in its separator, which must not be doubled.
            if (!f.pathStart.endsWith(sep))
                f.pathStart += sep;
        }
        // Different spellings can lead to the same folder, for example through links resolved
        // above. Without this check its entries would be listed twice.
        const bool known = std::any_of(folders.cbegin(), folders.cend(),
                                       [&](const Folder &o) { return o.host == f.host; });
        if (!known)
            folders.append(f);
    }
    return folders;
}

bool hasWildcard(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// Of the entries a literal name matched (case ignored), the ones it names.
void keepWhatALiteralNames(QList<DirSearchEntry> &found, const QString &name, CaseTwins twins,
                           bool *unclear)
{
    QList<DirSearchEntry> exact;
    for (const DirSearchEntry &e : std::as_const(found))
        if (e.name == name)
            exact.append(e);
    if (!exact.isEmpty()) {
        found = exact;
        return;
    }
    // With "README" and "Readme" on disk and "readme" asked for, All keeps both, First keeps the
    // one read first, and otherwise nothing is kept and the name is reported as unclear.
    if (found.size() < 2 || twins == CaseTwins::All)
        return;
    if (twins == CaseTwins::First) {
        found.resize(1);
        return;
    }
    found.clear();
    if (unclear)
        *unclear = true;
}

QList<DirSearchEntry> searchFolder(const Folder &folder, const PatternSet &match)
{
    QList<DirSearchEntry> found;
    UniqueFd opened(::open(folder.host.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return found;
    const int fd = opened.get();
    // The stream owns the descriptor once it is made.
    const UniqueDir d(::fdopendir(fd));
    if (!d)
        return found;
    // Released only after fdopendir succeeded: on failure the descriptor still has to be closed by
    // opened, while after success both owners would close it.
    opened.release();
    const QByteArray prefix = folder.host.endsWith('/') ? folder.host : folder.host + '/';
    while (dirent *e = ::readdir(d.get())) {
        const char *n = e->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
            continue;
        // Names are matched before the stat call, so entries that do not match cost no further
        // system call.
        if (!match.matchesUtf8(n, qstrlen(n)))
            continue;
        struct stat st;
        // A link is described as itself, not as its target, so a dangling link is found too.
        if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        DirSearchEntry r;
        r.name = hostText(n);
        r.entry.path = folder.pathStart + r.name;
        r.entry.hostPath = prefix + n;
        setEntryStat(r.entry, entryStatOf(st, n));
        if (const quint32 tag = lifeTagAt(fd, n))
            r.entry.lifeTag = tag; // a birth time where there is one
        found.append(r);
    }
    return found;
}

} // namespace

QList<DirSearchEntry> searchDirectory(const QString &pattern, const DriveMap &map,
                                      const DirSearchRules &rules, bool *unclear)
{
    // Searches backwards for the last separator: "c:\w\*.txt" gives cut 4, directory part "c:\w\"
    // and last component "*.txt". Without a separator cut stays -1, the directory part is empty
    // and the whole pattern is the last component.
    qsizetype cut = -1;
    for (qsizetype i = pattern.size() - 1; i >= 0 && cut < 0; --i)
        if (pattern[i] == u'\\' || pattern[i] == u'/' || pattern[i] == u':')
            cut = i;
    const QString dirPart = pattern.left(cut + 1);
    const QString last = pattern.mid(cut + 1);
    if (last.isEmpty())
        return {}; // "c:\w\" names a folder, never its contents

    const PatternSet match(QStringList{last});
    QList<DirSearchEntry> all;
    for (const Folder &folder : foldersOf(dirPart, map, rules, unclear)) {
        QList<DirSearchEntry> found = searchFolder(folder, match);
        // Done folder by folder, so a name left unclear in one folder does not discard what
        // another one gave.
        if (!hasWildcard(last))
            keepWhatALiteralNames(found, last, rules.twins, unclear);
        all += found;
    }
    return all;
}
