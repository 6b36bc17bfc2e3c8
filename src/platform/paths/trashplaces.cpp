#include "platform/paths/trashplaces.h"

#include "platform/posix/uniquefd.h"

#include <optional>

#include <QCoreApplication>
#include <QString>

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
    if (here.valid())
        addTopTrashes(here.get(), places.m_folders);
    for (const Folder &w : way)
        places.m_insideTrash = places.m_insideTrash || places.isTrash(w.dev, w.ino);
    return places;
}
