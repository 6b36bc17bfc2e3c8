/*
 * Expands patterns into found entries and adds them to a target list. ExpandPatterns takes the
 * patterns of a text in order and hands each to expandPattern, which searches the directory,
 * brings the paths into drive form where it can, and adds each entry along with the pattern that
 * found it.
 */
#include "platform/paths/expandpatterns.h"

#include "platform/paths/dirsearch.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/hostpath.h"

namespace {

bool isPosixAbsolute(const QString &pattern)
{
    return pattern.startsWith(u'/');
}

} // namespace

QList<FoundEntry> expandPattern(FoundPathList &target, const QString &pattern, const DriveMap &map,
                                const ExpandRules &rules, QStringList *unclear)
{
    DirSearchRules search;
    search.twins = rules.twins;
    search.realFolder = rules.realFolders;
    bool twins = false;
    QList<FoundEntry> named;
    for (DirSearchEntry &found : searchDirectory(pattern, map, search, &twins)) {
        if (rules.realFolders) {
            // The path is in drive form already.
        } else if (isPosixAbsolute(pattern)) {
            const QString drivePath = windowsPathOfHost(found.entry.hostPath, map);
            // An entry that no drive holds keeps the path as the pattern spelt it, with '/'.
            if (!drivePath.isEmpty())
                found.entry.path = drivePath;
        } else {
            // "c:/tmp/x.tmp" names what the walk calls "c:\tmp\x.tmp"; a
            // name never holds "/", so only separators change.
            found.entry.path.replace(u'/', u'\\');
        }
        target.add(found.entry, pattern);
        named.append(found.entry);
    }
    // An unclear name in one folder does not matter if another gave entries; the pattern is
    // reported only when it found nothing at all.
    if (twins && named.isEmpty() && unclear)
        unclear->append(pattern);
    return named;
}

void ExpandPatterns(FoundPathList &target, const QString &text, const DriveMap &map,
                    const ExpandRules &rules, QStringList *unclear)
{
    const PatternList patterns(text);
    for (int i = 0; i < patterns.count(); ++i)
        expandPattern(target, patterns.at(i), map, rules, unclear);
}

void ExpandPatterns(FoundPathList &target, const QString &text, const ExpandRules &rules,
                    QStringList *unclear)
{
    // The map is fetched once, so all patterns of the text see the same letters even if the mounts
    // change meanwhile.
    ExpandPatterns(target, text, DriveMap::current(), rules, unclear);
}
