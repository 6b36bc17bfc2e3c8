/*
 * Holds entries in compareText order of their paths, found by bisection, with a parallel list of
 * patterns.
 */
#include "core/foundpathlist.h"

#include "core/collate.h"

// Writes *index in both outcomes, so it must not be null: the match, or the place that keeps the
// order.
bool FoundPathList::find(const QString &path, int *index) const
{
    int lo = 0;
    int hi = count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compareText(m_entries.at(mid).path, path);
        if (c == 0) {
            *index = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    *index = lo;
    return false;
}

bool FoundPathList::add(const FoundEntry &entry, const QString &pattern)
{
    int index = 0;
    if (find(entry.path, &index))
        return false;
    // Both lists take the same index, or patternAt() would name another entry's pattern.
    m_entries.insert(index, entry);
    m_patterns.insert(index, pattern);
    return true;
}

bool FoundPathList::contains(const QString &path) const
{
    int index = 0;
    return find(path, &index);
}

PatternList FoundPathList::paths() const
{
    PatternList list;
    for (const FoundEntry &e : m_entries)
        list.add(e.path);
    return list;
}
