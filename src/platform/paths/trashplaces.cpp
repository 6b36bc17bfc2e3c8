#include "platform/paths/trashplaces.h"

#include "platform/paths/drivemap.h"
#include "platform/posix/uniquefd.h"

#include <optional>

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kReadFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::optional<quint64> mountId(int fd)
{
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return quint64(sx.stx_mnt_id);
}

bool folderOf(int fd, TrashPlaces::Folder *f)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *f = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

// ".Trash" or ".Trash-" and anything after: the names of trash folders at a
// mount's top.
bool isTopTrashName(const char *name)
{
    return std::strcmp(name, ".Trash") == 0 || std::strncmp(name, ".Trash-", 7) == 0;
}

// The trash folders at the top of a mount (real folders, never links).
void addTopTrashes(int topFd, std::vector<TrashPlaces::Folder> &into)
{
    const int fd = ::openat(topFd, ".", kReadFlags);
    DIR *d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    while (dirent *e = ::readdir(d)) {
        if (!isTopTrashName(e->d_name))
            continue;
        struct stat st;
        if (::fstatat(topFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            into.push_back({quint64(st.st_dev), quint64(st.st_ino)});
    }
    ::closedir(d);
}

// The home trashes of every user the system knows (~/.local/share/Trash under
// each home of the user database): a walk over /home, as root or as a user
// who may read another's home, must not take another user's trash for files
// of its own. Read once per process: the user database does not change under
// a run, and the NSS calls are not safe to make from two threads at once.
const std::vector<QByteArray> &usersHomeTrashes()
{
    static std::vector<QByteArray> trashes;
    static std::once_flag once;
    std::call_once(once, [] {
        ::setpwent();
        while (const passwd *pw = ::getpwent()) {
            if (pw->pw_dir && pw->pw_dir[0] == '/')
                trashes.push_back(QByteArray(pw->pw_dir) + "/.local/share/Trash");
        }
        ::endpwent();
    });
    return trashes;
}

// A real folder at path (a link to one is no trash of this kind).
void addRealFolder(const QByteArray &path, std::vector<TrashPlaces::Folder> &into)
{
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        into.push_back({quint64(st.st_dev), quint64(st.st_ino)});
}

// /proc/self/mountinfo as it is at a walk's start, at most kMostTable bytes
// (a table that long has tens of thousands of mounts); empty when it cannot
// be read, and then the trash folders found without it still hold.
QByteArray mountTable()
{
    constexpr qsizetype kMostTable = 16 << 20;
    QByteArray text;
    UniqueFd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    char buf[1 << 16];
    while (fd.valid() && text.size() < kMostTable) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, n);
    }
    return text;
}

// Where path lies below root (both absolute, in one file system), without
// the leading '/'; empty when it is root itself or not below it.
QByteArray pathBelow(const QByteArray &root, const QByteArray &path)
{
    const qsizetype skip = root == "/" ? 1 : root.size() + 1;
    if (path.size() <= skip || !path.startsWith(root) || path[skip - 1] != '/')
        return {};
    return path.mid(skip);
}

// The folders of the walk's mount that are the top of another mount as well:
// a bind mount of one of its folders (same device, its root below the walk
// mount's root), or a FUSE mirror of one (bindfs names the folder it shows
// as its source). The trash puts a file of such a mount into that mount's
// own top, so from the walk's side its ".Trash*" are plain subfolders that
// the walk must know for trash all the same. topFd is the walk mount's top.
void addOtherMountTops(int topFd, std::optional<quint64> mount, quint64 dev,
                       std::vector<TrashPlaces::Folder> &into)
{
    constexpr int kMostTops = 4096;
    const QList<MountEntry> mounts = DriveMap::parseMountInfo(mountTable());
    const MountEntry *walk = nullptr;
    for (const MountEntry &m : mounts)
        if (mount && m.id == *mount)
            walk = &m;
    int looked = 0;
    for (const MountEntry &m : mounts) {
        if (looked >= kMostTops)
            break;
        UniqueFd fd;
        if (walk && m.id != walk->id && m.major == walk->major && m.minor == walk->minor) {
            const QByteArray below = pathBelow(walk->root, m.root);
            if (below.isEmpty())
                continue;
            fd = UniqueFd(::openat(topFd, below.constData(), kPathFlags | O_NOFOLLOW));
            // Something mounted over that folder hides it from the walk.
            if (fd.valid() && mountId(fd.get()) != mount)
                continue;
        } else if (m.fsType.startsWith("fuse") && m.source.startsWith('/')) {
            fd = UniqueFd(::open(m.source.constData(), kPathFlags | O_NOFOLLOW));
        } else {
            continue;
        }
        ++looked;
        TrashPlaces::Folder f;
        if (fd.valid() && folderOf(fd.get(), &f) && f.dev == dev)
            addTopTrashes(fd.get(), into);
    }
}

} // namespace

QByteArray homeTrashFolder()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/'))
        return xdg + "/Trash";
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return home + "/.local/share/Trash";
    return {};
}

QString trashFolderRefusal(const QString &folder)
{
    return QCoreApplication::translate("Scan",
                                       "%1 lies in a trash folder, which no scan searches: empty "
                                       "the trash with the desktop's tools (the file manager's "
                                       "Empty Trash, gio trash --empty, trash-empty)")
        .arg(folder);
}

TrashPlaces TrashPlaces::around(int rootFd)
{
    TrashPlaces places;
    const QByteArray home = homeTrashFolder();
    struct stat st;
    if (!home.isEmpty() && ::stat(home.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        places.m_folders.push_back({quint64(st.st_dev), quint64(st.st_ino)});
    for (const QByteArray &other : usersHomeTrashes())
        addRealFolder(other, places.m_folders);

    // Up from the root to the top of its mount, remembering the way.
    const std::optional<quint64> mount = mountId(rootFd);
    std::vector<Folder> way;
    UniqueFd here(::openat(rootFd, ".", kPathFlags));
    Folder f;
    while (here.valid() && folderOf(here.get(), &f)) {
        way.push_back(f);
        UniqueFd up(::openat(here.get(), "..", kPathFlags));
        Folder above;
        if (!up.valid() || !folderOf(up.get(), &above) || above == f ||
            mountId(up.get()) != mount || above.dev != f.dev)
            break; // here is the top
        here = std::move(up);
    }
    if (here.valid()) {
        addTopTrashes(here.get(), places.m_folders);
        if (folderOf(here.get(), &f))
            addOtherMountTops(here.get(), mount, f.dev, places.m_folders);
    }
    for (const Folder &w : way)
        places.m_insideTrash = places.m_insideTrash || places.isTrash(w.dev, w.ino);
    return places;
}
