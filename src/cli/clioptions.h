#pragma once

#include "cli/clisettings.h"

#include <optional>
#include <QString>
#include <QStringList>
#include <span>

struct FoundEntry;

// What one run of purlox98-cli is asked to do, after the stored settings have
// supplied the defaults.
struct CliOptions
{
    enum class Action
    {
        List,
        Trash,
        Purge,
        Runs, // the recorded trash runs
        Undo  // puts a recorded run back
    };
    enum class Format
    {
        Lines,   // one host path a line
        Columns, // --long
        Json,
        Null
    };

    QStringList paths; // --path: folders to search instead of the fixed drives
    bool allDrives = false;
    bool noSettings = false;
    QString patterns;    // comma text of file-name patterns
    QString filterLabel; // which set they came from ("Normal search", "--patterns", ...)
    QStringList ignore;  // --ignore comma texts, in order
    QStringList forced;  // --delete comma texts, in order
    bool ignoreHidden = true;
    bool ignoreReadOnly = true;
    bool ignoreSystem = true;
    bool ignoreZeroLength = true;
    // Ages in seconds before the run's start (negative for a date to come).
    std::optional<qint64> olderThanSecs;
    std::optional<qint64> newerThanSecs;
    std::optional<qint64> largerThanBytes;
    std::optional<qint64> smallerThanBytes;
    Action action = Action::List;
    QString run; // the run --undo puts back; empty: the newest still in the trash
    bool yes = false;
    Format format = Format::Lines;
    bool quiet = false;
    int jobs = 1;
    bool help = false;
    bool version = false;

    // Whether a file passes the age and size limits at the moment nowSecs.
    bool withinLimits(const FoundEntry &entry, qint64 nowSecs) const;
    bool hasLimits() const
    {
        return olderThanSecs || newerThanSecs || largerThanBytes || smallerThanBytes;
    }
};

// The outcome of reading the arguments: options, or a message naming the
// argument that could not be used (the run then ends with exit code 2).
struct CliParse
{
    CliOptions options;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments (without the program name) the way getopt_long does:
// "--name value", "--name=value", "-j 4", "-j4", bundled flags ("-qy"),
// operands anywhere, and "--" ending the options. The stored settings give
// the defaults of the ignore options and the pattern sets; nowSecs is the
// moment dates given to --older-than / --newer-than are measured from.
CliParse parseCliArguments(const QStringList &args, const CliSettings &settings, int defaultJobs,
                           qint64 nowSecs = 0);

// "30d", "12h", "90m", "45s", "2w" and runs of them ("1d12h", "1h30m") in
// seconds.
std::optional<qint64> parseDuration(const QString &text);
// A duration, or an ISO 8601 date or date and time ("2024-05-01",
// "2024-05-01T13:45", "2024-05-01 13:45:07+02:00"; local time without an
// offset), as an age in seconds at nowSecs.
std::optional<qint64> parseAge(const QString &text, qint64 nowSecs);
// "100", "1.5M", "1MB", "10k" (powers of 1000) or "10Ki", "5MiB" (powers of
// 1024), units in any letter case, in bytes.
std::optional<qint64> parseSize(const QString &text);

// One option of the tool: the parser, --help and the shell completions are
// all made from this table.
struct CliOptionInfo
{
    enum class Value
    {
        None,
        Folder,
        Path, // a file or folder
        FilterSet,
        Text,
        Age,
        Size,
        Number
    };
    enum class Group
    {
        Search,
        Action,
        Output
    };
    const char *longName; // without the dashes
    char shortName;       // 0 when there is none
    Value value;
    const char *valueName; // "DIR", "AGE", ... for the help text
    Group group;
    const char *help;
};

std::span<const CliOptionInfo> cliOptionTable();

QString cliHelpText();
