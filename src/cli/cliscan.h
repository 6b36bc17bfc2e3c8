#pragma once

#include "cli/clioptions.h"
#include "cli/clisettings.h"
#include "core/foundentry.h"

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
    QList<CliEntry> entries; // the --delete files first, then each root's walk
    QList<CliUnreadable> unreadable;
    qint64 folders = 0;
    qint64 bytes = 0;
    bool stopped = false;
    // What the user should hear about the --ignore and --delete items (one
    // line each, for standard error): items that name nothing the search
    // reaches, or nothing clearly.
    QStringList notes;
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

    // The Windows-style walk roots; fills *error naming a --path that is no
    // folder on any drive.
    QStringList roots(QString *error) const;

    CliScanResult run(const QStringList &roots, const std::atomic_bool *stop,
                      const FolderProgress &progress, qint64 nowSecs) const;

private:
    const CliOptions &m_options;
    const CliSettings &m_settings;
    const DriveMap &m_map;
};
