#pragma once

#include "core/sysresult.h"

#include <QByteArray>
#include <QString>

struct stat;
struct FoundEntry;

// What a scan saw of one directory entry: its exact host path, the device and
// inode it had then, its kind, modification time and size. Deletion goes
// through the host path and refuses to touch the entry once these no longer
// match. The kind, time and size matter because a file system hands a freed
// inode number straight to the next new entry (ext4 does at once): a file
// deleted and replaced by another file, a link or a folder often has the
// very same inode. A time of 0 (1970) is a time like any other, and a new
// file may be given the listed one's size and time (a restore, a build at a
// fixed date): its birth or change time, which no one sets, tells it apart.
struct FileIdentity
{
    QByteArray hostPath;
    quint64 device = 0;
    quint64 inode = 0;
    quint32 kind = 0;       // S_IFMT bits of st_mode; 0 = not known
    qint64 mtimeNs = 0;     // st_mtim in nanoseconds, when timeKnown
    bool timeKnown = false; // what a stat or a scan saw always knows it
    qint64 size = -1;       // st_size; -1 = not known (never compared for a folder)
    quint32 lifeTag = 0;    // lifeTagOf (entrystat.h); 0 = not known

    bool sameFile(quint64 dev, quint64 ino) const { return device == dev && inode == ino; }
    // The one test of "still the listed entry": device and inode equal, and
    // kind, time and size too where this identity knows them.
    bool matches(const FileIdentity &now) const;
    // A stat shows no birth time: a tag of one is compared by sameLife.
    bool matches(const struct stat &st) const;
    // Whether the entry `name` of folder dirFd still has the birth time the
    // scan saw, when it saw one (a look of its own); true when not known.
    bool sameLife(int dirFd, const char *name) const;
    // The test for an entry this program has just renamed (into the trash,
    // to a private name): the rename set its change time, so that one is
    // compared before the rename and not here.
    bool matchesRenamed(const struct stat &st) const;
    QString displayPath() const { return QString::fromLocal8Bit(hostPath); }

    // The identity the entry has now (lstat: a symbolic link is its own entry),
    // for callers that know a path but did not scan it; else the look's errno.
    static Result<FileIdentity> ofPath(const QByteArray &hostPath);
    // What a stat (lstat) of hostPath gave.
    static FileIdentity ofStat(const QByteArray &hostPath, const struct stat &st);
    // What a walk saw of a found file; its kind is read from its attributes
    // (folder, regular file, device/pipe/socket, or else a link).
    static FileIdentity ofFound(const FoundEntry &entry);
};
