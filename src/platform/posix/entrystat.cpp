/*
 * Turns a host mode and name, or a bare folder entry, into attribute bits through one shared
 * mapping.
 */
#include "platform/posix/entrystat.h"

#include <dirent.h>

quint32 attributesFromMode(unsigned mode, const char *name)
{
    quint32 a = 0;
    if (S_ISDIR(mode))
        a |= FileAttr::Directory;
    // One write bit of any class is enough to clear this: 0444 is read-only, 0464 is not.
    if ((mode & 0222) == 0)
        a |= FileAttr::ReadOnly;
    if (name && name[0] == '.')
        a |= FileAttr::Hidden;
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode))
        a |= FileAttr::System;
    if (S_ISREG(mode))
        a |= FileAttr::Archive;
    return a;
}

EntryStat entryStatOfKind(unsigned char dtype, quint64 dev, quint64 ino, const char *name)
{
    EntryStat s;
    s.dev = dev;
    s.ino = ino;
    // The write bit is taken as set: the entry does not tell.
    s.attributes = attributesFromMode(DTTOIF(dtype) | S_IWUSR, name);
    return s;
}
