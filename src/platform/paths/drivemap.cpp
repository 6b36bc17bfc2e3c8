/*
 * Builds the table of drive letters and looks drives up by letter or host path. The table comes
 * from the text in PURLOX_DRIVES when that variable is set, else from the kernel's mount list,
 * which is parsed, filtered, classified and lettered. DriveMap::current() hands out copies of one
 * process-wide cached map guarded by a mutex. The cache is rebuilt when the variable changes or
 * after invalidate(), so a new mount alone does not show up until invalidate() is called.
 */
#include "platform/paths/drivemap.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Compares whole type names. The root mount is handled before this test in fromMountInfo, so a
// system whose "/" is an overlay still has its drive C.
bool isPseudoFileSystem(const QByteArray &type)
{
    static const char *const pseudo[] = {
        "proc",       "sysfs",       "cgroup",        "cgroup2",         "devpts",
        "devtmpfs",   "mqueue",      "debugfs",       "tracefs",         "securityfs",
        "pstore",     "bpf",         "configfs",      "fusectl",         "hugetlbfs",
        "autofs",     "binfmt_misc", "efivarfs",      "selinuxfs",       "nsfs",
        "rpc_pipefs", "overlay",     "squashfs",      "fuse.gvfsd-fuse", "fuse.portal",
        "fuse.lxcfs", "nfsd",        "ramfs-internal"};
    for (const char *p : pseudo)
        if (type == p)
            return true;
    return false;
}

bool underAny(const QByteArray &path, std::initializer_list<const char *> roots)
{
    for (const char *r : roots) {
        const QByteArray root(r);
        // The added slash limits the match to whole components: "/dev" covers "/dev/shm" but not
        // "/developer".
        if (path == root || path.startsWith(root + '/'))
            return true;
    }
    return false;
}

// Kernel and runtime folders are not drives; removable media under /run/media are.
bool isSystemMountPoint(const QByteArray &mountPoint)
{
    // Must come before the list below, whose "/run" would cover "/run/media" as well.
    if (underAny(mountPoint, {"/run/media"}))
        return false;
    return underAny(mountPoint, {"/proc", "/sys", "/dev", "/run", "/snap", "/var/lib/docker"});
}

// The first rule that fits decides, so the file system type goes before the place of the mount: an
// iso9660 disc under "/media" is a CdRom, not a Removable.
DriveType typeOf(const MountEntry &m, const MountProbe &probe)
{
    const QByteArray &t = m.fsType;
    if (t == "iso9660" || t == "udf")
        return DriveType::CdRom;
    if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" || t == "sshfs" ||
        t == "fuse.sshfs")
        return DriveType::Network;
    if (t == "tmpfs" || t == "ramfs")
        return DriveType::Ram;
    if (underAny(m.mountPoint, {"/media", "/run/media"}))
        return DriveType::Removable;
    // The probe's functions may be unset, so each is tested before it is called. The device is
    // asked about only when the source is a device path.
    if (probe.isRemovable && m.source.startsWith("/dev/") && probe.isRemovable(m.major, m.minor))
        return DriveType::Removable;
    return DriveType::Fixed;
}

// Undoes the \ooo escapes mountinfo writes for blanks, tabs, newlines and '\'.
QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], d = field[i + 3];
            // The first digit ends at 3 so that the value fits a byte. "\040" gives 0 * 64 + 4 * 8
            // + 0 = 32, a blank. Anything that is not a full escape is copied as it stands.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && d >= '0' && d <= '7') {
                out.append(char((a - '0') * 64 + (b - '0') * 8 + (d - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QByteArray withoutTrailingSlash(QByteArray path)
{
    // The size test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

DriveMap loadCurrent(bool overridden, const QByteArray &driveText)
{
    if (overridden)
        return DriveMap::fromSpecText(QString::fromUtf8(driveText));
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    // If the list cannot be read the text stays empty, and fromMountInfo still makes a drive C at
    // "/".
    QByteArray text;
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();
    return DriveMap::fromMountInfo(text, MountProbe::host());
}

// The map together with the settings it was built from; all fields are read and written under the
// mutex. The overridden flag is kept besides the text because a variable set to nothing means a
// map without drives, while an unset one means the mount list.
struct Cache
{
    QMutex mutex;
    bool valid = false;
    bool overridden = false;
    QByteArray driveText;
    DriveMap map;
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

// Letter case and surrounding blanks are ignored. An unknown word gives no value, which lets
// fromSpecText treat it as part of the path.
std::optional<DriveType> driveTypeFromWord(QStringView word)
{
    const QString w = word.trimmed().toString().toLower();
    if (w == u"fixed")
        return DriveType::Fixed;
    if (w == u"removable")
        return DriveType::Removable;
    if (w == u"cdrom" || w == u"cd-rom" || w == u"cd")
        return DriveType::CdRom;
    if (w == u"network" || w == u"remote")
        return DriveType::Network;
    if (w == u"ram" || w == u"ramdisk")
        return DriveType::Ram;
    return std::nullopt;
}

DriveMap::DriveMap(QList<Drive> drives) : m_drives(std::move(drives))
{
    // A stable sort keeps drives with equal letters in the order given, so drive() finds the first
    // of them.
    std::stable_sort(m_drives.begin(), m_drives.end(),
                     [](const Drive &a, const Drive &b) { return a.letter < b.letter; });
}

QList<MountEntry> DriveMap::parseMountInfo(const QByteArray &mountInfo)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super
        const qsizetype dash = f.indexOf("-");
        // The number of optional fields varies, so the type and source are found from the lone
        // "-". In "36 35 98:0 / /mnt/a rw - ext4 /dev/sda1 rw" it is field 6, the type is field 7
        // and the source field 8. Shorter lines, such as the empty one after the last newline, are
        // skipped.
        if (f.size() < 6 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        const QList<QByteArray> mm = f[2].split(':');
        if (mm.size() != 2)
            continue;
        bool ok1 = false, ok2 = false;
        m.major = mm[0].toUInt(&ok1);
        m.minor = mm[1].toUInt(&ok2);
        m.id = f[0].toULongLong();
        // Unescaped only after the line was split, since a blank inside a path would otherwise
        // break it into two fields.
        m.root = withoutTrailingSlash(unescape(f[3]));
        m.mountPoint = withoutTrailingSlash(unescape(f[4]));
        m.fsType = unescape(f[dash + 1]);
        m.source = unescape(f[dash + 2]);
        if (!ok1 || !ok2 || !m.mountPoint.startsWith('/'))
            continue;
        entries.append(m);
    }
    return entries;
}

DriveMap DriveMap::fromMountInfo(const QByteArray &mountInfo, const MountProbe &probe)
{
    const QList<MountEntry> entries = parseMountInfo(mountInfo);
    // A later mount on the same point hides the earlier one.
    QList<MountEntry> mounts;
    for (const MountEntry &m : entries) {
        const auto same = [&](const MountEntry &o) { return o.mountPoint == m.mountPoint; };
        mounts.erase(std::remove_if(mounts.begin(), mounts.end(), same), mounts.end());
        mounts.append(m);
    }
    auto driveOf = [&](const MountEntry &m, QChar letter) {
        Drive d;
        d.letter = letter;
        d.mountPath = m.mountPoint;
        d.type = typeOf(m, probe);
        d.fsType = QString::fromUtf8(m.fsType);
        d.source = m.source;
        if (probe.labelOf)
            d.label = probe.labelOf(m.source);
        return d;
    };

    QList<Drive> drives;
    // Stands in for the system disk when no line describes "/", so the map has a C in either case.
    Drive c;
    c.letter = u'C';
    c.mountPath = "/";
    QList<MountEntry> others;
    for (const MountEntry &m : mounts) {
        if (m.mountPoint == "/") {
            c = driveOf(m, u'C');
            c.type = DriveType::Fixed; // the system disk, whatever holds it
            continue;
        }
        if (isPseudoFileSystem(m.fsType) || isSystemMountPoint(m.mountPoint))
            continue;
        // Other user-space file systems get no letter; sshfs is let through and typed as a network
        // drive.
        if (m.fsType.startsWith("fuse.") && m.fsType != "fuse.sshfs")
            continue;
        // A single file can be a mount point too, and it is no drive.
        if (probe.isDirectory && !probe.isDirectory(m.mountPoint))
            continue;
        others.append(m);
    }
    drives.append(c);
    // Letters follow the mount points' byte order, not the order of mounting. "/data" and "/mnt/x"
    // become D and E, but once "/backup" is mounted as well, a rebuilt map gives it D and moves
    // the others to E and F.
    std::sort(others.begin(), others.end(),
              [](const MountEntry &a, const MountEntry &b) { return a.mountPoint < b.mountPoint; });
    char16_t letter = u'D';
    QList<Drive> unlettered;
    for (const MountEntry &m : others) {
        // D to Z serve 23 mounts. After Z the counter stands past the range, and the remaining
        // mounts are kept with a null letter.
        if (letter > u'Z')
            unlettered.append(driveOf(m, QChar()));
        else
            drives.append(driveOf(m, QChar(letter++)));
    }
    DriveMap map(drives);
    // Kept out of the main list, so the look-ups by letter and by host path do not return them.
    map.m_unlettered = unlettered;
    return map;
}

DriveMap DriveMap::fromSpecText(const QString &text)
{
    QList<Drive> drives;
    for (const QString &item : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        // Exactly one character must stand before the "=", so an item with a blank before its
        // letter is skipped.
        if (eq != 1)
            continue;
        const QChar l = item[0].toUpper();
        if (l < u'A' || l > u'Z')
            continue;
        QString path = item.mid(eq + 1);
        DriveType type = DriveType::Fixed;
        const qsizetype colon = path.lastIndexOf(u':');
        if (colon >= 0) {
            // Only a known type word is cut off: "D=/mnt/cd:cdrom" gives the path "/mnt/cd" and
            // type CdRom, while "D=/mnt/a:b" keeps the whole path "/mnt/a:b" and type Fixed.
            if (const auto t = driveTypeFromWord(QStringView(path).mid(colon + 1))) {
                type = *t;
                path.truncate(colon);
            }
        }
        if (path.isEmpty())
            continue;
        // A relative path is taken from the working directory at the time the map is built.
        const QByteArray host = withoutTrailingSlash(QFile::encodeName(QDir::cleanPath(
            QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path))));
        // A folder that does not exist is no drive. One that cannot be
        // looked at (an I/O error) is kept as spelt: a walk of it says why
        // it cannot be read.
        struct stat st;
        const bool looked = ::stat(host.constData(), &st) == 0;
        if (looked ? !S_ISDIR(st.st_mode) : (errno == ENOENT || errno == ENOTDIR))
            continue;
        // The drive is the real folder: the safe delete opens every parent
        // without following links, so no listed path may pass through one.
        char real[PATH_MAX];
        if (looked && !::realpath(host.constData(), real))
            continue;
        const auto known = [&](const Drive &d) { return d.letter == l; };
        // The first usable item for a letter wins. An item skipped above does not claim its
        // letter, so a later one can still take it.
        if (std::any_of(drives.begin(), drives.end(), known))
            continue;
        Drive d;
        d.letter = l;
        d.mountPath = looked ? withoutTrailingSlash(QByteArray(real)) : host;
        d.type = type;
        drives.append(d);
    }
    return DriveMap(drives);
}

DriveMap DriveMap::current()
{
    Cache &c = cache();
    const bool overridden = qEnvironmentVariableIsSet("PURLOX_DRIVES");
    const QByteArray driveText = overridden ? qgetenv("PURLOX_DRIVES") : QByteArray();
    QMutexLocker lock(&c.mutex);
    if (!c.valid || c.overridden != overridden || c.driveText != driveText) {
        // Loaded with the lock held, so other threads wait for this result instead of loading
        // their own.
        c.map = loadCurrent(overridden, driveText);
        c.overridden = overridden;
        c.driveText = driveText;
        c.valid = true;
    }
    return c.map;
}

void DriveMap::invalidate()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    // Only marks the cache as stale; the next current() reloads it, and copies handed out earlier
    // stay as they are.
    c.valid = false;
}

// The result points into this map's own list, so the map must outlive it; do not call this on a
// temporary such as current() and keep the pointer.
const Drive *DriveMap::drive(QChar letter) const
{
    const QChar l = letter.toUpper();
    for (const Drive &d : m_drives)
        if (d.letter == l)
            return &d;
    return nullptr;
}

const Drive *DriveMap::driveOfHostPath(const QByteArray &absolutePath) const
{
    const Drive *best = nullptr;
    for (const Drive &d : m_drives) {
        const QByteArray &m = d.mountPath;
        // The byte after the mount path must be a slash: "/mnt/data" holds "/mnt/data/x" but not
        // "/mnt/database". Equality is tested first, so that byte exists when it is read.
        const bool inside = m == "/" ? absolutePath.startsWith('/')
                                     : (absolutePath == m || (absolutePath.startsWith(m) &&
                                                              absolutePath[m.size()] == '/'));
        // The deepest mount wins. With C at "/" and D at "/mnt/data", both hold "/mnt/data/x", and
        // D is taken because its path is longer.
        if (inside && (!best || m.size() > best->mountPath.size()))
            best = &d;
    }
    return best;
}
