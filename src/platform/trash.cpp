#include "platform/trash.h"

#include "platform/safeunlink.h"
#include "platform/trashinfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <QCoreApplication>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>
#define signals Q_SIGNALS

namespace {

const QByteArray kInfoSuffix = ".trashinfo";

bool sameEntry(const QByteArray &path, const FileIdentity &target)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && target.matches(st);
}

quint64 deviceOfPath(const char *path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0 ? quint64(st.st_dev) : 0;
}

QString alreadyInTrash()
{
    return QCoreApplication::translate("Delete", "is in the trash already");
}

// Is the path inside one of the trash folders? Trashing an entry of a trash
// again would move it under a new name and leave its old .trashinfo behind,
// so the place it came from could no longer be restored.
bool insideTrash(const QByteArray &path, const QList<QByteArray> &trashDirs)
{
    for (const QByteArray &dir : trashDirs) {
        char real[PATH_MAX];
        if (!::realpath(dir.constData(), real))
            continue;
        const QByteArray prefix = QByteArray(real) + '/';
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

QString notConfirmed()
{
    return QCoreApplication::translate("Delete", "could not be found in the trash afterwards");
}

QString movedBack()
{
    return QCoreApplication::translate(
        "Delete", "changed since the scan (what was trashed in its place was moved back)");
}

QString strangerLeft(const QByteArray &where)
{
    return QCoreApplication::translate(
               "Delete", "changed since the scan (what was trashed in its place is in %1)")
        .arg(QString::fromLocal8Bit(where));
}

} // namespace

Trash::Trash() : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

Trash::~Trash() = default;

QByteArray Trash::homeTrashDir()
{
    return QByteArray(g_get_user_data_dir()) + "/Trash";
}

QString Trash::trashPath(const QByteArray &hostPath)
{
    GFile *file = g_file_new_for_path(hostPath.constData());
    GError *error = nullptr;
    const bool ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok)
        return {};
    QString text = error ? QString::fromUtf8(error->message)
                         : QCoreApplication::translate("Delete", "could not be moved to the trash");
    if (error)
        g_error_free(error);
    return text;
}

// The trash folders the file can land in: the home trash for files on the
// home's file system, else the two per-volume forms under the mount top. All
// of them are looked at afterwards, so a guess that differs from GIO's choice
// costs time, not correctness.
QList<QByteArray> Trash::trashDirsFor(const SafeParent &parent) const
{
    const QByteArray uid = QByteArray::number(::getuid());
    QByteArray top = parent.mountTop();
    if (top == "/")
        top.clear();
    QList<QByteArray> dirs{top + "/.Trash/" + uid, top + "/.Trash-" + uid};
    const QByteArray home = homeTrashDir();
    const quint64 dev = parent.device();
    if (dev == deviceOfPath(g_get_home_dir()) || dev == deviceOfPath(g_get_user_data_dir()))
        dirs.prepend(home);
    else
        dirs.append(home);
    return dirs;
}

void Trash::watch(const QList<QByteArray> &trashDirs)
{
    if (!m_inotify.valid())
        return;
    for (const QByteArray &dir : trashDirs) {
        if (m_watched.contains(dir))
            continue;
        const QByteArray info = dir + "/info";
        const int wd = ::inotify_add_watch(m_inotify.get(), info.constData(),
                                           IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd < 0)
            continue; // no trash there yet; a scan of files/ covers it
        m_watched.insert(dir, wd);
        m_watchDirs.insert(wd, dir);
    }
}

void Trash::drainEvents()
{
    readArrivals();
    m_overflow = false;
}

QList<Trash::Arrival> Trash::readArrivals()
{
    QList<Arrival> arrivals;
    if (!m_inotify.valid())
        return arrivals;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_inotify.get(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
                m_overflow = true;
            if (event->mask & IN_IGNORED) {
                m_watched.remove(m_watchDirs.take(event->wd));
                continue;
            }
            const QByteArray name(event->len ? event->name : "");
            if (!name.endsWith(kInfoSuffix) || !m_watchDirs.contains(event->wd))
                continue;
            arrivals.append({m_watchDirs.value(event->wd), name.chopped(kInfoSuffix.size())});
        }
    }
    return arrivals;
}

std::optional<Trash::Arrival> Trash::findArrival(const QList<Arrival> &arrivals,
                                                 const FileIdentity &target) const
{
    for (const Arrival &a : arrivals) {
        if (sameEntry(a.trashDir + "/files/" + a.name, target))
            return a;
    }
    return std::nullopt;
}

// Slow road, for a trash that did not exist (so was not watched) before the
// move or an event queue that overflowed: look for the inode in files/.
std::optional<Trash::Arrival> Trash::findByScan(const QList<QByteArray> &trashDirs,
                                                const FileIdentity &target) const
{
    for (const QByteArray &dir : trashDirs) {
        const QByteArray files = dir + "/files";
        DIR *d = ::opendir(files.constData());
        if (!d)
            continue;
        std::optional<Arrival> found;
        while (const dirent *e = ::readdir(d)) {
            if (quint64(e->d_ino) != target.inode)
                continue;
            const QByteArray name(e->d_name);
            if (sameEntry(files + '/' + name, target)) {
                found = Arrival{dir, name};
                break;
            }
        }
        ::closedir(d);
        if (found)
            return found;
    }
    return std::nullopt;
}

// The name was swapped between the check and the move, so what went into the
// trash is some other file. Put it back where it was, unless that name has
// been taken again meanwhile.
DeleteOutcome Trash::moveBackStranger(const QList<Arrival> &arrivals, const SafeParent &parent,
                                      const FileIdentity &target) const
{
    const QByteArray normalised =
        (parent.folderPath() == "/" ? QByteArray() : parent.folderPath()) + '/' + parent.leaf();
    for (const Arrival &a : arrivals) {
        const QByteArray infoFile = a.trashDir + "/info/" + a.name + kInfoSuffix;
        const auto info = TrashInfo::read(infoFile);
        if (!info)
            continue;
        QByteArray from = info->path;
        if (!from.startsWith('/')) {
            const QByteArray top = parent.mountTop() == "/" ? QByteArray() : parent.mountTop();
            from = top + '/' + from;
        }
        if (from != normalised && from != target.hostPath)
            continue;
        const QByteArray trashed = a.trashDir + "/files/" + a.name;
        if (::renameat2(AT_FDCWD, trashed.constData(), parent.fd(), parent.leaf().constData(),
                        RENAME_NOREPLACE) != 0)
            return DeleteOutcome::failed(strangerLeft(trashed));
        ::unlink(infoFile.constData());
        return DeleteOutcome::failed(movedBack());
    }
    return DeleteOutcome::failed(deletereason::changed());
}

DeleteOutcome Trash::moveToTrash(const FileIdentity &target)
{
    DeleteOutcome failure;
    const auto parent = SafeParent::open(target.hostPath, &failure, SafeParent::FindMountTop);
    if (!parent)
        return failure;
    struct stat st;
    if (auto refused = parent->checkLeaf(target, &st))
        return *refused;
    // GIO resolves the path by itself; it must still reach the entry checked
    // through the opened folders.
    if (!sameEntry(target.hostPath, target))
        return DeleteOutcome::failed(deletereason::pathChanged());

    const QList<QByteArray> dirs = trashDirsFor(*parent);
    const QByteArray normalised =
        (parent->folderPath() == "/" ? QByteArray() : parent->folderPath()) + '/' + parent->leaf();
    if (insideTrash(normalised, dirs))
        return DeleteOutcome::failed(alreadyInTrash());
    watch(dirs);
    drainEvents();
    const QString error = trashPath(target.hostPath);
    const QList<Arrival> arrivals = readArrivals();
    if (!error.isEmpty()) {
        // Never report a move that did not happen; but a file that vanished
        // meanwhile is simply gone.
        struct stat now;
        if (::fstatat(parent->fd(), parent->leaf().constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            return DeleteOutcome::gone();
        return DeleteOutcome::failed(error);
    }
    if (findArrival(arrivals, target))
        return DeleteOutcome::deleted();
    if (findByScan(dirs, target))
        return DeleteOutcome::deleted();
    if (!arrivals.isEmpty() || m_overflow)
        return moveBackStranger(arrivals, *parent, target);
    return DeleteOutcome::failed(notConfirmed());
}
