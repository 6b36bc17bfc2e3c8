/*
 * Translates between Windows-style paths and host paths by way of the drive map.
 * resolveWindowsPath() chooses a base folder and starting components from the form of the input,
 * then finish() feeds the rest to step() one component at a time, matching each to its spelling on
 * disk. The way back, windowsPathOfHost(), is plain text work without disk access. The remaining
 * functions turn stat results into Windows attributes and entry fields.
 */
#include "platform/hostpath.h"

#include "core/foundentry.h"

#include <QList>

#include <cerrno>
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
    // ERANGE means the buffer was too small, so it doubles and tries again; any other error gives
    // an empty result.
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
    // lstat lets a dangling symbolic link count as existing.
    return ::lstat(path.constData(), &st) == 0;
}

QByteArray joined(const QByteArray &dir, const QByteArray &name)
{
    // Avoids a double slash when dir is "/".
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// The first entry of dir whose name equals name with letter case ignored.
QByteArray findCaseInsensitive(const QByteArray &dir, const QString &name)
{
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return {};
    QByteArray found;
    while (dirent *e = ::readdir(d)) {
        const QString entry = QString::fromUtf8(e->d_name);
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && entry != u"." && entry != u"..") {
            // Keeps the raw bytes from disk, not the decoded text. If "Foo" and "FOO" both fit,
            // the one the directory lists first wins.
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Splits the host path below a mount path into its components.
QList<QByteArray> componentsBelow(const QByteArray &path, const QByteArray &mount)
{
    // Expects path to lie below mount and does not check it. "/mnt/data/a//b" below "/mnt/data"
    // gives "a" and "b".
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
    // "/a/../../b\c" becomes "/b/c". The work is on text alone, so ".." after a symbolic link
    // removes the link's name and does not go to its target's parent.
    QList<QByteArray> parts;
    for (const QString &p : QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (p == u".")
            continue;
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(p.toUtf8());
    }
    return '/' + parts.join('/');
}

// The state of a path being resolved. While exists is true the components name real entries; after
// the first miss they are kept as typed.
struct Walk
{
    QByteArray base;              // the drive's mount path (or "/" / the cwd)
    QList<QByteArray> components; // below base, as found on disk
    bool exists = true;
};

void step(Walk &w, const QString &component)
{
    if (component.isEmpty() || component == u".")
        return;
    if (component == u"..") {
        if (!w.components.isEmpty()) // never above the drive's root
            w.components.removeLast();
        return;
    }
    const QByteArray spelt = component.toUtf8();
    // Nothing can be looked up below a missing component, so the rest is taken over unchanged,
    // which still yields a path for something yet to be created.
    if (!w.exists) {
        w.components.append(spelt);
        return;
    }
    const QByteArray dir = w.components.isEmpty() ? w.base : joined(w.base, w.components.join('/'));
    // The exact spelling is tried first: it spares a directory scan and picks the right file when
    // names differ only in case.
    if (exists(joined(dir, spelt))) {
        w.components.append(spelt);
        return;
    }
    const QByteArray other = findCaseInsensitive(dir, component);
    if (other.isEmpty()) {
        w.exists = false;
        w.components.append(spelt);
    } else {
        w.components.append(other);
    }
}

QByteArray hostOf(const Walk &w)
{
    return w.components.isEmpty() ? w.base : joined(w.base, w.components.join('/'));
}

QString windowsOf(QChar letter, const QList<QByteArray> &components)
{
    QString s = QString(letter) + QStringLiteral(":\\");
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i)
            s += u'\\';
        s += QString::fromUtf8(components[i]);
    }
    return s;
}

std::optional<HostPath> finish(const Walk &w, const QString &rest, QChar letter,
                               const QString &input)
{
    Walk walk = w;
    // Repeated or leading separators produce empty pieces, which step() ignores.
    for (const QString &c : QString(rest).replace(u'/', u'\\').split(u'\\'))
        step(walk, c);
    HostPath h;
    h.letter = letter;
    h.path = hostOf(walk);
    // The whole path is tested again because the walk never checks the base itself, and with no
    // components the base is the answer.
    h.exists = walk.exists && exists(h.path);
    // A null letter marks a plain relative path, whose input text is returned as it came.
    h.windowsPath = letter.isNull() ? input : windowsOf(letter, walk.components);
    return h;
}

} // namespace

std::optional<HostPath> resolveWindowsPath(const QString &windowsPath, const DriveMap &map)
{
    const QString &p = windowsPath;
    // isLetter() also accepts letters outside ASCII, so the range check is needed to limit this to
    // A to Z in either case.
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter() && p[0].unicode() < 0x80) {
        const Drive *d = map.drive(p[0]);
        if (!d)
            return std::nullopt; // a letter that is not in the map names no folder
        const QString rest = p.mid(2);
        Walk w;
        w.base = d->mountPath;
        if (rest.isEmpty() || !isSeparator(rest[0])) {
            // "X:rel": relative to the working directory when that lies on X.
            const QByteArray cwd = workingDirectory();
            const Drive *here = cwd.isEmpty() ? nullptr : map.driveOfHostPath(cwd);
            // With C mounted at "/home/u" and the working directory "/home/u/docs", "C:x" becomes
            // "/home/u/docs/x". If the working directory is on another drive, the walk starts at
            // the root of C.
            if (here && here->letter == d->letter)
                w.components = componentsBelow(cwd, d->mountPath);
        }
        return finish(w, rest, d->letter, p);
    }
    if (!p.isEmpty() && isSeparator(p[0])) {
        // An absolute host path: the drive with the longest mount path holds it.
        const QByteArray clean = lexicallyClean(p);
        const Drive *d = map.driveOfHostPath(clean);
        if (!d)
            return std::nullopt;
        Walk w;
        w.base = d->mountPath;
        // The cleaned components are joined up again so that finish() checks each on disk, giving
        // absolute host paths the same case-insensitive lookup.
        QString rest;
        for (const QByteArray &c : componentsBelow(clean, d->mountPath))
            rest += u'\\' + QString::fromUtf8(c);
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
    Walk w;
    w.base = d ? d->mountPath : QByteArray("/");
    w.components = componentsBelow(cwd, w.base);
    // The null letter keeps windowsPath as typed; the drive's letter is filled in afterwards.
    std::optional<HostPath> h = finish(w, p, QChar(), p);
    if (h && d)
        h->letter = d->letter;
    return h;
}

std::optional<HostPath> resolveWindowsPath(const QString &windowsPath)
{
    return resolveWindowsPath(windowsPath, DriveMap::current());
}

QString windowsPathOfHost(const QByteArray &absoluteHostPath, const DriveMap &map)
{
    const Drive *d = map.driveOfHostPath(absoluteHostPath);
    if (!d)
        return {};
    return windowsOf(d->letter, componentsBelow(absoluteHostPath, d->mountPath));
}

quint32 attributesFromMode(unsigned mode, const char *name)
{
    quint32 a = 0;
    if (S_ISDIR(mode))
        a |= FileAttr::Directory;
    // Read-only means that nobody has write permission, whoever is asking: 0444 sets it, 0644 does
    // not.
    if ((mode & 0222) == 0)
        a |= FileAttr::ReadOnly;
    if (name && name[0] == '.')
        a |= FileAttr::Hidden;
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode))
        a |= FileAttr::System;
    if (S_ISREG(mode))
        a |= FileAttr::Archive;
    return a;
}

// On failure entry is left untouched. On success entry.path is still the caller's to fill, as only
// the host path and stat fields are set.
bool statHostPath(const QByteArray &hostPath, FoundEntry &entry)
{
    struct stat st;
    if (hostPath.isEmpty() || ::lstat(hostPath.constData(), &st) != 0)
        return false;
    // Without a slash this is -1, so the name passed on below starts at 0 and is the whole path.
    const qsizetype slash = hostPath.lastIndexOf('/');
    entry.hostPath = hostPath;
    entry.dev = quint64(st.st_dev);
    entry.ino = quint64(st.st_ino);
    entry.size = qint64(st.st_size);
    entry.mtimeSec = qint64(st.st_mtim.tv_sec);
    entry.mtimeNsec = qint32(st.st_mtim.tv_nsec);
    entry.attributes = attributesFromMode(st.st_mode, hostPath.constData() + slash + 1);
    return true;
}
