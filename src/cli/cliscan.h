#pragma once

#include "cli/clioptions.h"
#include "cli/clisettings.h"
#include "core/foundentry.h"
#include "core/protections.h"
#include "core/sysresult.h"

#include <atomic>
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

class DriveMap;

// One file the tool lists, with the pattern that brought it in (a name
// pattern for what the walk found, the path pattern for a --delete file).
struct CliEntry
{
    FoundEntry entry;
    QString pattern;
};

// A folder the walk could not open, with the errno value.
struct CliUnreadable
{
    QByteArray hostPath;
    int error = 0;
};

struct CliScanResult
{
    qsizetype found = 0; // files listed
    QList<CliUnreadable> unreadable;
    qint64 folders = 0;
    qint64 bytes = 0;
    bool stopped = false;
    // What the user should hear about the --ignore and --delete items (one
    // line each, for standard error): items that name nothing the search
    // reaches, or nothing clearly.
    QStringList notes;
};

// What a search's caller needs of each file it lists.
struct CliKeep
{
    // Takes each file as it is found, in the final order (the --delete files
    // first, then each root's walk); nothing is kept in the result. pattern
    // is empty unless patterns is set.
    std::function<void(const FoundEntry &entry, const QString &pattern)> listener;
    // Which pattern brought each file in (matching the name again costs
    // time, so only the outputs that show it ask for it).
    bool patterns = true;
    // Whether anything shown needs the files' sizes, times or modes. Without,
    // a walk that tests none of them takes a file's kind from its folder
    // entry and makes no stat per file.
    bool stats = true;
    // Leaves out what lies in a trash folder: a run that moves files to the
    // trash as it finds them must not meet them there again.
    bool outsideTrash = false;
    // Whether anything shown or done needs the files' drive-form paths
    // (FoundEntry::path): a plain list of host paths does not.
    bool drivePaths = true;
};

// The search of one run: the roots (the folders given, or the stored folder
// mask on every fixed drive), the forced and ignored paths, the walk, and the
// age and size limits. --ignore wins: a file it names, or one below a folder
// it names, is never listed, not even when --delete names it too; the age
// and size limits apply to the --delete files as well.
class CliScan
{
public:
    using FolderProgress = std::function<void(const QString &folder)>;

    CliScan(const CliOptions &options, const CliSettings &settings, const DriveMap &map);

    // The Windows-style walk roots; fails naming a --path that is no folder
    // on any drive, or one in a trash folder.
    Result<QStringList> roots() const;
    // One line for each fixed file system the drive map had no letter for,
    // when the run searches every fixed drive (roots() walks them by path).
    QStringList unletteredNotes() const;

    // A file is listed once: the --delete files, which the walk may meet
    // again, are looked up among those already listed. The roots' walks must
    // not meet one another (CliRoots keeps no root that another one's walk
    // reaches), so nothing else is kept per file: a run's memory does not
    // grow with the files it lists.
    CliScanResult run(const QStringList &roots, const std::atomic_bool *stop,
                      const FolderProgress &progress, qint64 nowSecs,
                      const CliKeep &keep = CliKeep()) const;

    // What --ignore protects, read now: the walk asks it per file, and the
    // deletion asks it again, read afresh, just before it acts.
    Protections protections() const;

private:
    const CliOptions &m_options;
    const CliSettings &m_settings;
    const DriveMap &m_map;
};
