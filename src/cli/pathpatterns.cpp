/*
 * Collects the disk entries that comma-separated path patterns match, keeping one record per path;
 * repeated calls to expand add to the same list.
 */
#include "cli/pathpatterns.h"

#include "core/collate.h"
#include "core/patternlist.h"
#include "platform/dirsearch.h"
#include "platform/drivemap.h"
#include "platform/hostpath.h"

void PathPatterns::expand(const QString &commaText)
{
    const PatternList patterns(commaText);
    for (int i = 0; i < patterns.count(); ++i) {
        const QString &pattern = patterns.at(i);
        for (DirSearchEntry &found : searchDirectory(pattern, m_map)) {
            if (pattern.startsWith(u'/')) {
                const QString drivePath = windowsPathOfHost(found.entry.hostPath, m_map);
                if (!drivePath.isEmpty())
                    found.entry.path = drivePath;
            }
            // Taken after the drive path is swapped in, so a file reached by both spellings counts
            // once, under the pattern that met it first.
            const QByteArray key = sortKeyOf(found.entry.path);
            if (m_keys.contains(key))
                continue;
            m_keys.insert(key);
            m_entries.append({found.entry, pattern});
        }
    }
}
