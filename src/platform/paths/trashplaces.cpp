#include "platform/paths/trashplaces.h"

#include "platform/posix/uniquefd.h"

#include <optional>

#include <QCoreApplication>
#include <QString>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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
