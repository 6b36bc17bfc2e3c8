#pragma once

#include "core/foundentry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// The attribute bits an entry shows, from its host mode and its last name: a
// folder, no write bit for anyone (read-only), a leading dot (hidden), a
// device, pipe or socket (system), a regular file (archive).
quint32 attributesFromMode(unsigned mode, const char *name);

// What tells a new file on a freed inode from the listed one when their
// size and modification time are the same (a time set back by a restore, a
// build at a fixed date): the birth time where the file system keeps one,
// else the change time, which no one can set back. Folded into 31 bits, the
// low bit saying which (1 birth, 0 change), never 0 (0 = not known), so a
// listed row stays small; two different times share a tag once in two
// billion. A change time also moves when another name of the file goes, so
// a file with more than one name gets none: its inode is not freed while a
// name is left anyway.
inline quint32 lifeTagOf(qint64 sec, qint64 nsec, bool birth)
{
    const quint64 ns = quint64(sec) * 1000000000u + quint64(nsec);
    const quint32 tag = (quint32(ns ^ (ns >> 32)) << 1) | (birth ? 1u : 0u);
    return tag ? tag : 2u;
}
inline bool isBirthTag(quint32 tag)
{
    return tag & 1u;
}
inline quint32 lifeTagOf(const struct stat &st)
{
    return st.st_nlink == 1 ? lifeTagOf(st.st_ctim.tv_sec, st.st_ctim.tv_nsec, false) : 0u;
}
// A statx asked for STATX_BTIME, STATX_CTIME and STATX_NLINK.
inline quint32 lifeTagOf(const struct statx &sx)
{
    if (sx.stx_mask & STATX_BTIME)
        return lifeTagOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec, true);
    if ((sx.stx_mask & STATX_CTIME) && (sx.stx_mask & STATX_NLINK) && sx.stx_nlink == 1)
        return lifeTagOf(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec, false);
    return 0u;
}

// The life tag of the entry name in folder dirFd (a link is its own entry),
// from a look of its own: for a caller that has a plain stat, which shows
// no birth time. 0 when the look fails.
inline quint32 lifeTagAt(int dirFd, const char *name)
{
    struct statx sx;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BTIME | STATX_CTIME | STATX_NLINK, &sx) != 0)
        return 0u;
    return lifeTagOf(sx);
}

// What one stat of a directory entry tells a found file: its identity, size,
// last write and attributes. FoundEntry itself knows no host calls, so the
// step from a stat to it is made here, once for every service that lists
// files (the walk keeps this much per match until the file is reported).
struct EntryStat
{
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0; // lstat: a link's own size
    qint64 mtimeSec = 0;
    qint32 mtimeNsec = 0;
    quint32 attributes = 0;
    quint32 lifeTag = 0; // lifeTagOf; 0 = not known
};

inline EntryStat entryStatOf(const struct stat &st, const char *name)
{
    return {quint64(st.st_dev),
            quint64(st.st_ino),
            qint64(st.st_size),
            qint64(st.st_mtim.tv_sec),
            qint32(st.st_mtim.tv_nsec),
            attributesFromMode(st.st_mode, name),
            lifeTagOf(st)};
}

// A statx must have been asked for STATX_TYPE, STATX_MODE, STATX_INO,
// STATX_SIZE and STATX_MTIME, and for its life tag STATX_BTIME, STATX_CTIME
// and STATX_NLINK.
inline EntryStat entryStatOf(const struct statx &sx, const char *name)
{
    return {quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
            quint64(sx.stx_ino),
            qint64(sx.stx_size),
            qint64(sx.stx_mtime.tv_sec),
            qint32(sx.stx_mtime.tv_nsec),
            attributesFromMode(sx.stx_mode, name),
            lifeTagOf(sx)};
}

// What a folder entry alone tells of a file (its kind is DT_REG, DT_LNK and so
// on, never DT_UNKNOWN): no size, no time, and never read-only.
EntryStat entryStatOfKind(unsigned char dtype, quint64 dev, quint64 ino, const char *name);

// Sets the entry's identity, size, time and attributes; its paths are left
// as they are.
inline void setEntryStat(FoundEntry &entry, const EntryStat &s)
{
    entry.dev = s.dev;
    entry.ino = s.ino;
    entry.size = s.size;
    entry.mtimeSec = s.mtimeSec;
    entry.mtimeNsec = s.mtimeNsec;
    entry.attributes = s.attributes;
    entry.lifeTag = s.lifeTag;
}
