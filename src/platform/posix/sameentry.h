#pragma once

#include <QtGlobal>

#include <sys/stat.h>

// Whether an open descriptor is still the entry the walk listed: a folder
// reopened by its path, or through "..", may have been replaced meanwhile.
inline bool sameEntry(int fd, quint64 dev, quint64 ino)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && quint64(st.st_dev) == dev && quint64(st.st_ino) == ino;
}
