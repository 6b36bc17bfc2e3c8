#pragma once

#include <QString>

// The window's stored settings as the command-line tool uses them: read once
// from the same registry key, never written.
struct CliSettings
{
    QString directoryMask = QStringLiteral("\\");
    bool ignoreHidden = true;
    bool ignoreReadOnly = true;
    bool ignoreSystem = true;
    bool ignoreZeroLength = true;
    bool useRecycleBin = true;
    QString normalList;
    QString extraList;
    QString filterNames[5];
    QString userLists[5];

    // Reads the user's hive; throws PurloxError (naming the file and line)
    // when it exists but cannot be read.
    static CliSettings load();
    // What a first run starts with, whatever the hive holds.
    static CliSettings builtIn();
};
