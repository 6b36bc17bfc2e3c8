#pragma once

#include "core/foundentry.h"
#include "core/patternlist.h"

#include <QList>
#include <QString>
#include <QStringList>

// The ignore list and the forced-delete list: full paths of existing entries,
// sorted and compared with compareText, each path once (the first spelling
// wins, with the pattern that named it). Every entry keeps the exact host path
// and identity that the directory search saw, so a forced-delete row reaches
// the very file that was named, never a lower-cased string.
class FoundPathList
{
public:
    // Inserts at the sorted position; false when an equal path is there.
    bool add(const FoundEntry &entry, const QString &pattern = {});
    bool contains(const QString &path) const;
    int count() const { return int(m_entries.size()); }
    const FoundEntry &at(int index) const { return m_entries.at(index); }
    // The path pattern that named the entry at index (what purlox98-cli
    // reports beside each forced file).
    const QString &patternAt(int index) const { return m_patterns.at(index); }
    const QList<FoundEntry> &entries() const { return m_entries; }
    void clear()
    {
        m_entries.clear();
        m_patterns.clear();
    }

    // The paths alone, for the walk's ignore test.
    PatternList paths() const;

private:
    bool find(const QString &path, int *index) const;

    QList<FoundEntry> m_entries;
    QStringList m_patterns; // in step with m_entries
};
