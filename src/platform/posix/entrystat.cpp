#include "platform/posix/entrystat.h"

quint32 attributesFromMode(unsigned mode, const char *name)
{
    quint32 a = 0;
    if (S_ISDIR(mode))
        a |= FileAttr::Directory;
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
