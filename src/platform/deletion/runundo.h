#pragma once

#include "platform/deletion/runjournal.h"
#include "platform/deletion/safeparent.h"
#include "platform/posix/uniquefd.h"

#include <memory>
#include <QByteArray>
#include <QHash>
#include <QString>

// Puts the files of a recorded run back where they came from, and tells what
// became of them meanwhile. Each entry is looked at in its trash folder
// (opened once per folder and held) and must still be the file that was
// trashed: same device, inode, size and time, and a .trashinfo that names
// its original place. Anything else is left alone. The file goes back with
// one rename that never replaces what now stands at its path; its
// .trashinfo is removed only after it is back, so a run killed halfway is
// finished by the next one.
class RunUndo
{
public:
    enum class State
    {
        InTrash,     // the entry is there and is the file that was trashed
        Back,        // the file is at its original path again
        Gone,        // emptied, or restored by another tool and changed since
        Changed,     // files/ holds another file under that name
        Unreachable, // its trash cannot be reached (a volume not mounted)
        Left,        // it is in the trash, but could not be put back
    };
    struct Outcome
    {
        State state = State::Gone;
        QString reason; // why it was not put back; empty for InTrash and Back
    };

    RunUndo();
    ~RunUndo();
    RunUndo(const RunUndo &) = delete;
    RunUndo &operator=(const RunUndo &) = delete;

    // Looks only; changes nothing.
    Outcome look(const RunFile &file);
    // Puts the file back: Back, or why not.
    Outcome putBack(const RunFile &file);

    // The files of a run that was killed before it recorded them: each
    // planned file not recorded is looked for in the trash folders of its
    // file system by its inode, and taken when it is the planned file and
    // its .trashinfo names the planned path. When a trash folder of theirs
    // could not be opened or listed (ENOENT aside), searched fails with the
    // first such folder, and unsearched counts the planned files that could
    // not be looked for: they are neither found nor known to be gone.
    struct Found
    {
        QList<RunFile> files;
        SysResult searched;
        qsizetype unsearched = 0;
    };
    Found findPlanned(const RunRecord &run);
    // The run's files, with those findPlanned() finds.
    Found filesOf(const RunRecord &run);

private:
    struct Folder;
    Folder *folder(const QByteArray &trashDir);
    Outcome lookIn(Folder &f, const RunFile &file, struct stat *st);
    bool infoNamesOriginal(Folder &f, const RunFile &file);
    Outcome finishPutBack(Folder &f, const RunFile &file);
    // Planned files by device and inode.
    using Planned = QHash<QPair<quint64, quint64>, const FileIdentity *>;
    struct Sought;
    static Sought soughtOf(const RunRecord &run);
    SysResult searchFolder(const QByteArray &dir, const Planned &missing, QList<RunFile> &found);
    static qsizetype unfoundMoved(const Planned &planned, const QList<RunFile> &found);
    // The folder to put a file back into, made again when it went.
    Result<const SafeParent *> parentFor(const QByteArray &original);

    QHash<QByteArray, std::shared_ptr<Folder>> m_folders;
    ParentCache m_parents;
};
