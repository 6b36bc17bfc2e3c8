#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// The trash folders a walk must never enter, found where the freedesktop.org
// trash puts them: the home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash), every other user's home trash (under each home the
// user database names) and, at the top of the walk's mount, the shared
// ".Trash" (which holds every user's ".Trash/$uid") and each user's
// ".Trash-$uid", and the same at each folder of that mount that another
// mount shows as its top (a bind mount, a bindfs mirror), where the trash
// puts that mount's files. They are known by device and inode, so no
// spelling of a path (a link, "..", a bind of the same mount) reaches into
// one.
class TrashPlaces
{
public:
    struct Folder
    {
        quint64 dev = 0;
        quint64 ino = 0;
        bool operator==(const Folder &) const = default;
    };

    // The places that matter to a walk from the open folder rootFd.
    static TrashPlaces around(int rootFd);

    bool isTrash(quint64 dev, quint64 ino) const
    {
        for (const Folder &f : m_folders)
            if (f.dev == dev && f.ino == ino)
                return true;
        return false;
    }
    // Whether rootFd's folder is a trash folder or lies in one (on its mount).
    bool insideTrash() const { return m_insideTrash; }

private:
    std::vector<Folder> m_folders;
    bool m_insideTrash = false;
};

// The home trash folder of this process ($XDG_DATA_HOME/Trash, else
// $HOME/.local/share/Trash); empty when neither names an absolute folder.
QByteArray homeTrashFolder();

// What a user is told when asked to scan a folder in a trash folder.
QString trashFolderRefusal(const QString &folder);
