#pragma once

#include <QByteArray>
#include <QString>

struct FoundEntry;

// What a directory walk talks to. The walk never touches widgets: the window
// shows progress, lists files and processes its events through this.
class WalkSink
{
public:
    virtual ~WalkSink() = default;

    // Checked on entry to every folder and before every matching entry.
    virtual bool stopRequested() const = 0;
    // A folder is about to be searched (the window shows
    // "Scanning " + folder + "..." and counts it). Unreadable folders and
    // walk roots that name no folder are reported here too.
    virtual void folderEntered(const QString &folder) = 0;
    // One file that passed every test, in the order the results are shown.
    virtual void fileFound(const FoundEntry &entry) = 0;
    // A folder, or the walk's root, that could not be opened or read to its
    // end, or an entry of a folder that could not be looked at (error is the
    // errno value; a folder is reported after its folderEntered). The walk
    // goes on with what it could read. What went meanwhile (ENOENT below the
    // root) is not reported: a cleaner has nothing to do with it.
    virtual void folderUnreadable(const QString &folder, const QByteArray &hostPath, int error)
    {
        (void)folder;
        (void)hostPath;
        (void)error;
    }
    // A walk root that is not searched at all, and why (a trash folder, or a
    // folder in one), reported after its folderEntered.
    virtual void rootRefused(const QString &root, const QString &why)
    {
        (void)root;
        (void)why;
    }
    // Process pending events. Called by time (at least every 50 ms of
    // walking, never per file), whatever the pattern list.
    virtual void pump() = 0;
};
