#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Attribute bits of a directory entry, in the values the program has always
// used: 1 read-only, 2 hidden, 4 system, 8 volume label, 16 directory,
// 32 archive.
namespace FileAttr {
enum : quint32
{
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    VolumeLabel = 8,
    Directory = 16,
    Archive = 32,
};
}

// One directory entry as the walk (or a directory search) saw it. The
// Windows-style path is what the user sees; the host path and the identity
// (device + inode) are what deletion works with, so a lower-cased caption is
// never used to reach a file.
struct FoundEntry
{
    QString path;         // e.g. C:\Windows\Temp\~DF1.TMP
    QByteArray hostPath;  // the exact bytes of the file's path on the host
    quint64 dev = 0;      // st_dev
    quint64 ino = 0;      // st_ino
    qint64 size = 0;      // bytes (lstat: a link's own size)
    qint64 mtimeSec = 0;  // last write, seconds since the epoch (UTC)
    qint32 mtimeNsec = 0; // and its nanoseconds
    quint32 attributes = 0;
    quint32 lifeTag = 0; // its birth or change time, folded (lifeTagOf); 0 = not known

    bool isDirectory() const { return attributes & FileAttr::Directory; }
    // The last component of path (after the last '\').
    QString name() const;
};
