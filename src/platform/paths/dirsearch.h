#pragma once

#include "core/foundentry.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/hostpath.h"

#include <QList>
#include <QString>

// One entry found by a wildcard directory search.
struct DirSearchEntry
{
    QString name;     // as the file system spells it
    FoundEntry entry; // entry.path = the pattern's directory part + name
};

// How a search reads the names it is given.
struct DirSearchRules
{
    // What a folder component or literal name that fits several entries
    // differing only in letter case (none exactly) names.
    CaseTwins twins = CaseTwins::None;
    // The folder is taken at its real path (symbolic links resolved), and
    // each entry's path is then that real folder's drive path + name, the
    // form a walk from a real root gives (the host path itself when no drive
    // holds it).
    bool realFolder = false;
};

// Every entry (files, folders, links, devices; never "." or "..") of the
// folder named by the pattern's directory part whose name matches its last
// component as a wildcard. The directory part is everything up to and
// including the last '\', '/' or ':' (empty: the working directory) and is
// resolved like any path: each component as spelt when it exists, else by a
// case-insensitive look-up. A last component without '*' or '?' names the
// entry spelt exactly so when there is one, else the one entry that matches
// it case ignored; several such entries are taken by the twins rule, and a
// name left unclear by it finds nothing and sets *unclear. Entries come in
// directory order. A pattern with an empty last component, or whose folder
// does not exist, finds nothing.
QList<DirSearchEntry> searchDirectory(const QString &pattern, const DriveMap &map,
                                      const DirSearchRules &rules = {}, bool *unclear = nullptr);
