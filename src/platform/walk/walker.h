#pragma once

#include "core/walkoptions.h"
#include "platform/paths/drivemap.h"

#include <QString>
#include <QStringList>

class PatternList;
class WalkSink;

// The directory walk behind ScanFolder. For a root such as "C:\",
// "C:\Windows" or "C:Temp" it reports every file below it (pre-order,
// depth-first, each folder's files sorted by their full paths, case ignored)
// whose name matches one of the patterns, except directories, files sharing an
// attribute bit with the mask, empty files when asked, and paths on the
// ignore list. Symbolic links are never followed (a matching link is listed
// as itself), the walk stays on the file system of its root, and an
// unreadable folder is counted and shown but yields nothing.
class Walker
{
public:
    // Patterns and options are copied here; later changes to the caller's
    // lists do not reach a running walk.
    Walker(const QStringList &patterns, const WalkOptions &options);
    Walker(const PatternList &patterns, const WalkOptions &options);

    // Walks one tree; returns at the first stop request seen.
    void walk(const QString &root, WalkSink &sink) const;
    void walk(const QString &root, WalkSink &sink, const DriveMap &map) const;

private:
    QStringList m_patterns;
    WalkOptions m_options;
};
