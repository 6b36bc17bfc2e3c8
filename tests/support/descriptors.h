#pragma once

#include <QDir>
#include <QString>

// The descriptors this process holds open: every entry of /proc/self/fd,
// whatever it points to.
inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}
