#pragma once

#include "cli/clisettings.h"

#include <optional>
#include <QString>
#include <QStringList>

// What one run of purlox98-cli is asked to do, after the stored settings have
// supplied the defaults.
struct CliOptions
{
    enum class Action
    {
        List,
        Trash,
        Purge
    };
    enum class Format
    {
        Columns,
        Json,
        Null
    };

    QStringList paths;   // --path: folders to search instead of the fixed drives
    QString patterns;    // comma text of file-name patterns
    QString filterLabel; // which set they came from ("Normal search", "--patterns", ...)
    QStringList ignore;  // --ignore comma texts, in order
    QStringList forced;  // --delete comma texts, in order
    bool ignoreHidden = true;
    bool ignoreReadOnly = true;
    bool ignoreSystem = true;
    bool ignoreZeroLength = true;
    std::optional<qint64> olderThanSecs;
    std::optional<qint64> largerThanBytes;
    Action action = Action::List;
    bool yes = false;
    Format format = Format::Columns;
    bool quiet = false;
    int jobs = 1;
    bool help = false;
    bool version = false;
};

// The outcome of reading the arguments: options, or a message naming the
// argument that could not be used (the run then ends with exit code 2).
struct CliParse
{
    CliOptions options;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments (without the program name). The stored settings give
// the folder mask's drives' defaults, the ignore options and the pattern sets.
CliParse parseCliArguments(const QStringList &args, const CliSettings &settings, int defaultJobs);

// "30d", "12h", "90m", "45s", "2w" (a number and one unit) in seconds.
std::optional<qint64> parseDuration(const QString &text);
// "100", "10k", "5M", "1G", "2T" (powers of 1024; a trailing "B" or "iB" is
// allowed) in bytes.
std::optional<qint64> parseSize(const QString &text);

QString cliHelpText();
