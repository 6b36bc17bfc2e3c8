#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

// What the program's arguments ask for. The arguments are taken as the
// process received them (argv, copied before the GUI library strips its own
// options); argument 0, the program's path, is not used.
//
//   purlox98 <folder mask> [-autodel] [-ignore=<patterns>] [-delete=<patterns>]
//
// The first argument is always the folder mask, whatever it says. Later
// arguments are compared with their letters A-Z lower-cased: "-autodel" by
// equality, "-ignore=" and "-delete=" by prefix; anything else is ignored.
// The patterns after the "=" are kept as typed: lowering them as well would
// lose what the user named where letter case tells two files apart: with
// Report.TMP and report.tmp side by side, "-delete=c:\forced\Report.TMP" would
// reach report.tmp. The look-up falls back to letter case ignored by itself
// wherever a spelling does not exist.
// The switches may be repeated; each occurrence keeps its own comma text,
// in order. Arguments of any length are taken whole: nothing is cut at 256
// characters, so a long pattern list is never silently truncated into a
// different one.
struct CommandLine
{
    enum class PathList
    {
        Ignore,
        ForcedDelete
    };

    struct PatternSwitch
    {
        PathList target;
        QString patterns; // comma text after the "=", as typed

        bool operator==(const PatternSwitch &) const = default;
    };

    bool hasArguments = false;         // any argument at all: scan at start
    std::optional<QString> folderMask; // argument 1, letter case kept
    bool autoDelete = false;
    QList<PatternSwitch> switches; // in the order given

    static CommandLine parse(const QStringList &arguments);
};

// Lower-cases the letters A to Z and nothing else, as the switch names are read.
QString lowerAsciiLetters(const QString &text);
