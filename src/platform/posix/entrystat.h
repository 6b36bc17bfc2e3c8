#pragma once

#include "core/foundentry.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

// The attribute bits an entry shows, from its host mode and its last name: a
// folder, no write bit for anyone (read-only), a leading dot (hidden), a
// device, pipe or socket (system), a regular file (archive).
quint32 attributesFromMode(unsigned mode, const char *name);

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
};

inline EntryStat entryStatOf(const struct stat &st, const char *name)
{
    return {quint64(st.st_dev),         quint64(st.st_ino),
            qint64(st.st_size),         qint64(st.st_mtim.tv_sec),
            qint32(st.st_mtim.tv_nsec), attributesFromMode(st.st_mode, name)};
}

// A statx must have been asked for STATX_TYPE, STATX_MODE, STATX_INO,
// STATX_SIZE and STATX_MTIME.
inline EntryStat entryStatOf(const struct statx &sx, const char *name)
{
    return {quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
            quint64(sx.stx_ino),
            qint64(sx.stx_size),
            qint64(sx.stx_mtime.tv_sec),
            qint32(sx.stx_mtime.tv_nsec),
            attributesFromMode(sx.stx_mode, name)};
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
}
