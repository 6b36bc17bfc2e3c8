#pragma once

#include "core/sysresult.h"
#include "platform/deletion/deleteoutcome.h"
#include "platform/deletion/fileidentity.h"
#include "platform/posix/uniquefd.h"

#include <ctime>
#include <map>
#include <memory>
#include <QByteArray>
#include <QString>

class RunJournal;
class SafeParent;
struct stat;

// Moves listed files into the freedesktop.org trash (the one file managers
// and trash-cli read): the home trash for files on the home's file system,
// the file system's own trash ($topdir/.Trash/$uid or $topdir/.Trash-$uid)
// for the others. The move is one rename from the folder descriptor the
// delete holds, so no path is resolved again on the way; what arrived in the
// trash is checked, and a stranger swapped in at the last instant is moved
// back out. A file that cannot be trashed stays where it is; nothing here
// ever deletes for good.
//
// Nothing is flushed to disk per file. The .trashinfo is complete before the
// entry moves, so a crash leaves at worst an info file without its entry,
// which readers of the trash skip.
class Trash
{
public:
    Trash();
    virtual ~Trash();
    Trash(const Trash &) = delete;
    Trash &operator=(const Trash &) = delete;

    DeleteOutcome moveToTrash(const FileIdentity &target);
    // The same through the file's parent, opened with SafeParent::FindMountTop.
    DeleteOutcome moveToTrash(const SafeParent &parent, const FileIdentity &target);

    // The trash folder (with files/ and info/) of the current user's home.
    static QByteArray homeTrashDir();

    // Each file moved from now on is recorded there (nullptr: none is).
    void setJournal(RunJournal *journal) { m_journal = journal; }

protected:
    enum class Moment
    {
        InfoWritten, // the .trashinfo exists, the entry has not moved yet
        Moved        // the entry is in files/, not checked yet
    };
    // Called at each moment of a move; does nothing here. Tests change the
    // tree there to play the other side of a race.
    virtual void reached(Moment moment, const SafeParent &parent);

private:
    struct Folder;

    // A file system's trash folder, or why there is no usable one there.
    using Slot = Result<std::unique_ptr<Folder>>;

    Result<Folder *> folderFor(const SafeParent &parent);
    Slot openHomeFolder() const;
    Slot openVolumeFolder(const SafeParent &parent) const;
    DeleteOutcome checkArrival(Folder &folder, const SafeParent &parent, const FileIdentity &target,
                               const QByteArray &name, const struct stat &before);

    RunJournal *m_journal = nullptr;
    bool m_homeLooked = false;
    struct timespec m_started = {}; // records older than this may be swept

public:
    // Where a trash's files may come from: a device and a mount on it.
    struct Place
    {
        quint64 device = 0;
        quint64 mount = 0;
        auto operator<=>(const Place &) const = default;
    };

private:
    std::map<Place, Slot> m_folders;
};
