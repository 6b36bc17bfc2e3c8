#pragma once

#include "platform/deleteoutcome.h"
#include "platform/fileidentity.h"
#include "platform/uniquefd.h"

#include <QByteArray>
#include <QHash>
#include <QList>

class SafeParent;

// Moves listed files into the freedesktop.org trash (the one file managers
// and trash-cli read) through GIO, one file at a time. Each file's identity is
// checked right before it is handed over, and afterwards the entry that
// arrived in the trash is looked up: if it is not the listed file (the name
// was swapped in between), it is moved back out. A file that cannot be
// trashed stays where it is; nothing here ever deletes for good.
class Trash
{
public:
    Trash();
    virtual ~Trash();
    Trash(const Trash &) = delete;
    Trash &operator=(const Trash &) = delete;

    DeleteOutcome moveToTrash(const FileIdentity &target);

    // The trash folder (with files/ and info/) of the current user's home.
    static QByteArray homeTrashDir();

protected:
    // Hands one path to the desktop's trash; returns an error text, empty on
    // success.
    virtual QString trashPath(const QByteArray &hostPath);

private:
    struct Arrival
    {
        QByteArray trashDir;
        QByteArray name;
    };

    QList<QByteArray> trashDirsFor(const SafeParent &parent) const;
    void watch(const QList<QByteArray> &trashDirs);
    void drainEvents();
    QList<Arrival> readArrivals();
    std::optional<Arrival> findArrival(const QList<Arrival> &arrivals,
                                       const FileIdentity &target) const;
    std::optional<Arrival> findByScan(const QList<QByteArray> &trashDirs,
                                      const FileIdentity &target) const;
    DeleteOutcome moveBackStranger(const QList<Arrival> &arrivals, const SafeParent &parent,
                                   const FileIdentity &target) const;

    UniqueFd m_inotify;
    QHash<int, QByteArray> m_watchDirs; // watch descriptor -> trash folder
    QHash<QByteArray, int> m_watched;
    bool m_overflow = false;
};
