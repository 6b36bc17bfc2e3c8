#pragma once

#include "core/patternset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <vector>

// What -ignore= and --ignore protect, as one rule for both programs: each
// item is a real folder (its host path, links resolved) and a name in it,
// literal or with wildcards. A file is protected when its own name, or the
// name of any folder on its way, fits an item of the folder that holds it:
// so a folder protects its whole subtree, and a file made while the run goes
// on is protected as soon as it fits. It is asked per file, with the file's
// real host path, when the walk meets it and again before a delete.
class Protections
{
public:
    // exactName: the name as the folder holds it, when a literal item was
    // spelt exactly so; the item then protects that entry alone, not its
    // twins that differ in letter case. Otherwise the name matches as the
    // scan's patterns do (letter case ignored).
    void add(const QByteArray &folder, const QString &name, const QByteArray &exactName = {});

    bool isEmpty() const { return m_items.empty(); }
    bool covers(QByteArrayView hostPath) const;

private:
    struct Item
    {
        PatternSet name;
        QByteArray exactName;
    };
    bool fits(qsizetype folderEnd, QByteArrayView hostPath) const;

    std::vector<Item> m_items;
    QHash<QByteArray, std::vector<std::size_t>> m_byFolder; // folder path with its '/'
};
