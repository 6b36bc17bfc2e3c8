#pragma once

#include "core/foundentry.h"

#include <QList>
#include <QSet>
#include <QString>

class DriveMap;

// A found entry named by a path pattern, with the pattern that named it.
struct NamedEntry
{
    FoundEntry entry;
    QString pattern;
};

// The command-line rule for path patterns (--ignore, --delete): a comma text
// whose patterns are taken in sorted order (case ignored), each once; a
// wildcard counts in the last component only; every kind of entry matches,
// never "." or "..". Each entry is kept once (case ignored), under its
// Windows-style path. POSIX patterns ("/tmp/x/*.bak") name their entries
// under the drive that holds them, so they compare equal to what a walk finds.
class PathPatterns
{
public:
    explicit PathPatterns(const DriveMap &map) : m_map(map) {}

    void expand(const QString &commaText);
    const QList<NamedEntry> &entries() const { return m_entries; }

private:
    const DriveMap &m_map;
    QList<NamedEntry> m_entries;
    QSet<QByteArray> m_keys; // sort keys of the paths held: equal when case alone differs
};
