#include "platform/paths/hostpath.h"

#include "core/foundentry.h"
#include "core/hosttext.h"
#include "platform/posix/entrystat.h"
#include "platform/posix/uniquedir.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

QByteArray workingDirectory()
{
    QByteArray buf(4096, Qt::Uninitialized);
    while (!::getcwd(buf.data(), size_t(buf.size()))) {
        if (errno != ERANGE)
            return {};
        buf.resize(buf.size() * 2);
    }
    buf.truncate(qsizetype(qstrlen(buf.constData())));
    return buf;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray joined(const QByteArray &dir, const QByteArray &name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// The entries of dir whose names equal name with letter case ignored, in
// directory order; at most `limit` of them.
QList<QByteArray> findCaseInsensitive(const QByteArray &dir, const QString &name, qsizetype limit)
{
    QList<QByteArray> found;
    const UniqueDir d(::opendir(dir.constData()));
    if (!d)
        return found;
    while (dirent *e = ::readdir(d.get())) {
        const QString entry = hostText(e->d_name);
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && entry != u"." && entry != u"..") {
            found.append(e->d_name);
            if (found.size() >= limit)
                break;
        }
    }
    return found;
}

// Splits the host path below a mount path into its components.
QList<QByteArray> componentsBelow(const QByteArray &path, const QByteArray &mount)
{
    QByteArray rest = mount == "/" ? path : path.mid(mount.size());
    QList<QByteArray> parts;
    for (const QByteArray &p : rest.split('/'))
        if (!p.isEmpty())
            parts.append(p);
    return parts;
}

// Collapses "." and ".." of an absolute host path; ".." stops at "/".
QByteArray lexicallyClean(const QString &path)
{
    QList<QByteArray> parts;
    for (const QString &p : QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (p == u".")
            continue;
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(hostBytes(p));
    }
    return '/' + parts.join('/');
}

// One way of reading the path so far: the components below the base as found
// on disk (or as spelt, from the first one that does not exist).
struct Branch
{
    QList<QByteArray> components;
    bool exists = true;
    int error = 0; // why exists is false
};

// A look that failed for another reason than a missing name decides
// nothing about the spelling.
bool lookFailed(int error)
{
    return !namesNothing(error);
}

// Twins at every level of a path would multiply the ways of reading it; a
// name that fits more than this many existing paths keeps the first ones.
constexpr qsizetype MaxSpellings = 256;

struct Walk
{
    QByteArray base; // the drive's mount path (or "/" / the cwd)
    QList<Branch> branches{Branch{}};
    CaseTwins twins = CaseTwins::First;
    bool unclear = false;
};

QByteArray hostOf(const QByteArray &base, const QList<QByteArray> &components)
{
    return components.isEmpty() ? base : joined(base, components.join('/'));
}

// The ways of reading `b` followed by `component`.
QList<Branch> step(Walk &w, Branch b, const QString &component)
{
    if (component.isEmpty() || component == u".")
        return {b};
    if (component == u"..") {
        if (!b.components.isEmpty()) // never above the drive's root
            b.components.removeLast();
        return {b};
    }
    const QByteArray spelt = hostBytes(component);
    const QByteArray dir = hostOf(w.base, b.components);
    if (!b.exists || exists(joined(dir, spelt))) {
        b.components.append(spelt);
        return {b};
    }
    if (lookFailed(errno)) {
        b.error = errno;
        b.exists = false;
        b.components.append(spelt);
        return {b};
    }
    const qsizetype limit = w.twins == CaseTwins::First ? 1 : MaxSpellings;
    const QList<QByteArray> others = findCaseInsensitive(dir, component, limit);
    if (others.isEmpty() || (others.size() > 1 && w.twins == CaseTwins::None)) {
        w.unclear = w.unclear || !others.isEmpty();
        b.exists = false;
        b.error = ENOENT;
        b.components.append(spelt);
        return {b};
    }
    QList<Branch> out;
    for (const QByteArray &other : others) {
        Branch next = b;
        next.components.append(other);
        out.append(next);
    }
    return out;
}

void walkComponents(Walk &w, const QString &rest)
{
    for (const QString &c : QString(rest).replace(u'/', u'\\').split(u'\\')) {
        QList<Branch> next;
        for (const Branch &b : std::as_const(w.branches))
            for (const Branch &n : step(w, b, c))
                if (next.size() < MaxSpellings)
                    next.append(n);
        w.branches = next;
    }
}

QString windowsOf(QChar letter, const QList<QByteArray> &components)
{
    QString s = QString(letter) + QStringLiteral(":\\");
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i)
            s += u'\\';
        s += hostText(components[i]);
    }
    return s;
}

HostPath hostPathOf(const Walk &w, const Branch &b, QChar letter, const QString &input)
{
    HostPath h;
    h.letter = letter;
    h.path = hostOf(w.base, b.components);
    h.exists = b.exists && exists(h.path);
    h.error = h.exists ? 0 : (b.exists ? errno : b.error);
    h.windowsPath = letter.isNull() ? input : windowsOf(letter, b.components);
    return h;
}

HostPathSpellings finish(Walk &w, const QString &rest, QChar letter, const QString &input)
{
    walkComponents(w, rest);
    HostPathSpellings out;
    out.unclear = w.unclear;
    QList<HostPath> missing;
    for (const Branch &b : std::as_const(w.branches)) {
        const HostPath h = hostPathOf(w, b, letter, input);
        QList<HostPath> &into = h.exists ? out.paths : missing;
        const bool known = std::any_of(into.cbegin(), into.cend(),
                                       [&](const HostPath &o) { return o.path == h.path; });
        if (!known)
            into.append(h);
    }
    if (out.paths.isEmpty() && !missing.isEmpty())
        out.paths.append(missing.front());
    return out;
}

// A path spelt for this machine: "/abs", "./x", "name", "a/../b", with no
// drive letter and no backslash (which a host name may hold as a byte, and
// which only a Windows-style path uses as a separator).
bool isHostForm(const QString &p)
{
    const bool drive = p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 0x80;
    return !drive && !p.contains(u'\\');
}

QByteArray absoluteOf(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    const QByteArray cwd = workingDirectory();
    return cwd.isEmpty() ? QByteArray() : joined(cwd, path);
}

// The physical path of a host path, as the kernel reads it: every folder on
// the way resolved by realpath (links followed, ".." taken from the folder
// it is in, not by cutting text), the last name as spelt (lstat: a link is
// its own entry), exact bytes. When a folder on the way is missing, the path
// stays as given (made absolute) and names nothing.
HostPath kernelPath(const QString &p, const DriveMap &map, bool *onNoDrive)
{
    QByteArray bytes = hostBytes(p);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const qsizetype slash = bytes.lastIndexOf('/');
    QByteArray leaf = bytes.mid(slash + 1);
    QByteArray folder = slash < 0    ? QByteArray(".")
                        : slash == 0 ? QByteArray("/")
                                     : bytes.left(slash);
    if (leaf == "." || leaf == "..") {
        folder = bytes;
        leaf.clear();
    }
    HostPath h;
    char real[PATH_MAX];
    if (::realpath(folder.constData(), real)) {
        h.path = leaf.isEmpty() ? QByteArray(real) : joined(QByteArray(real), leaf);
        h.exists = exists(h.path);
    } else {
        h.path = absoluteOf(bytes);
    }
    h.error = h.exists ? 0 : (lookFailed(errno) ? errno : ENOENT);
    const Drive *d = map.driveOfHostPath(h.path);
    *onNoDrive = !d;
    h.letter = d ? d->letter : QChar();
    h.windowsPath = d ? windowsPathOfHost(h.path, map) : p;
    return h;
}

// Every reading of a path under the twins rule; nullopt when the path lies on
// no drive of the map (a relative one: when the working folder is unknown).
std::optional<HostPathSpellings> resolve(const QString &p, const DriveMap &map, CaseTwins twins)
{
    if (isHostForm(p)) {
        // Exact bytes, no case-insensitive look-up: a host path names what
        // the kernel finds there, or nothing.
        bool onNoDrive = false;
        HostPathSpellings h;
        h.paths.append(kernelPath(p, map, &onNoDrive));
        if (h.paths.front().path.isEmpty() || (onNoDrive && p.startsWith(u'/')))
            return std::nullopt;
        return h;
    }
    Walk w;
    w.twins = twins;
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 0x80) {
        const Drive *d = map.drive(p[0]);
        if (!d)
            return std::nullopt; // a letter that is not in the map names no folder
        const QString rest = p.mid(2);
        w.base = d->mountPath;
        if (rest.isEmpty() || !isSeparator(rest[0])) {
            // "X:rel": relative to the working directory when that lies on X.
            const QByteArray cwd = workingDirectory();
            const Drive *here = cwd.isEmpty() ? nullptr : map.driveOfHostPath(cwd);
            if (here && here->letter == d->letter)
                w.branches.front().components = componentsBelow(cwd, d->mountPath);
        }
        return finish(w, rest, d->letter, p);
    }
    if (!p.isEmpty() && isSeparator(p[0])) {
        // An absolute host path: the drive with the longest mount path holds it.
        const QByteArray clean = lexicallyClean(p);
        const Drive *d = map.driveOfHostPath(clean);
        if (!d)
            return std::nullopt;
        w.base = d->mountPath;
        QString rest;
        for (const QByteArray &c : componentsBelow(clean, d->mountPath))
            rest += u'\\' + hostText(c);
        return finish(w, rest, d->letter, p);
    }
    // A plain relative path: the working directory, wherever it is. ".."
    // climbs from there (never staying put, which would name a file of the
    // same name in the working directory), up to the root of the drive that
    // holds it, or "/" when none does.
    const QByteArray cwd = workingDirectory();
    if (cwd.isEmpty())
        return std::nullopt;
    const Drive *d = map.driveOfHostPath(cwd);
    w.base = d ? d->mountPath : QByteArray("/");
    w.branches.front().components = componentsBelow(cwd, w.base);
    HostPathSpellings h = finish(w, p, QChar(), p);
    if (d)
        for (HostPath &one : h.paths)
            one.letter = d->letter;
    return h;
}

} // namespace

std::optional<HostPath> resolveWindowsPath(const QString &windowsPath, const DriveMap &map)
{
    const std::optional<HostPathSpellings> h = resolve(windowsPath, map, CaseTwins::First);
    if (!h || h->paths.isEmpty())
        return std::nullopt;
    return h->paths.front();
}

std::optional<HostPathSpellings> resolveWindowsPathSpellings(const QString &windowsPath,
                                                             const DriveMap &map, CaseTwins twins)
{
    return resolve(windowsPath, map, twins);
}

QString windowsPathOfHost(const QByteArray &absoluteHostPath, const DriveMap &map)
{
    const Drive *d = map.driveOfHostPath(absoluteHostPath);
    if (!d)
        return {};
    return windowsOf(d->letter, componentsBelow(absoluteHostPath, d->mountPath));
}

bool namesNothing(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

bool statHostPath(const QByteArray &hostPath, FoundEntry &entry)
{
    struct stat st;
    if (hostPath.isEmpty() || ::lstat(hostPath.constData(), &st) != 0)
        return false;
    const qsizetype slash = hostPath.lastIndexOf('/');
    entry.hostPath = hostPath;
    setEntryStat(entry, entryStatOf(st, hostPath.constData() + slash + 1));
    if (const quint32 tag = lifeTagAt(AT_FDCWD, hostPath.constData()))
        entry.lifeTag = tag; // a birth time where there is one
    return true;
}
