#pragma once

#include "core/foundentry.h"
#include "platform/drivemap.h"

#include <QList>
#include <QString>

// One entry found by a wildcard directory search.
struct DirSearchEntry
{
    QString name;     // as the file system spells it
    FoundEntry entry; // entry.path = the pattern's directory part + name
};

// Every entry (files, folders, links, devices; never "." or "..") of the
// folder named by the pattern's directory part whose name matches its last
// component as a wildcard. The directory part is everything up to and
// including the last '\', '/' or ':' (empty: the working directory) and is
// resolved like any path (case-insensitive fall-back). Entries come in
// directory order. A pattern with an empty last component, or whose folder
// does not exist, finds nothing.
QList<DirSearchEntry> searchDirectory(const QString &pattern, const DriveMap &map);
QList<DirSearchEntry> searchDirectory(const QString &pattern);
