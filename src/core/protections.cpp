/*
 * Decides whether a host path is protected by testing each of its components against the items
 * filed under the folder before it. For "/a/b", covers asks fits about "a" in "/" and then "b" in
 * "/a/", stopping at the first hit.
 */
#include "core/protections.h"

void Protections::add(const QByteArray &folder, const QString &name, const QByteArray &exactName)
{
    // Keys end in '/', so "/tmp" and "/tmp/" share one entry and equal the prefix that fits cuts
    // from a path.
    QByteArray key = folder;
    if (!key.endsWith('/'))
        key += '/';
    m_byFolder[key].push_back(m_items.size());
    m_items.push_back({PatternSet(QStringList{name}), exactName});
}

// Whether the component of hostPath after folderEnd (the index of a '/')
// fits an item of the folder before it.
bool Protections::fits(qsizetype folderEnd, QByteArrayView hostPath) const
{
    const auto found = m_byFolder.constFind(hostPath.first(folderEnd + 1).toByteArray());
    if (found == m_byFolder.cend())
        return false;
    qsizetype end = hostPath.indexOf('/', folderEnd + 1);
    if (end < 0)
        end = hostPath.size();
    const QByteArrayView name = hostPath.sliced(folderEnd + 1, end - folderEnd - 1);
    for (const std::size_t i : *found) {
        const Item &item = m_items[i];
        if (item.exactName.isEmpty() ? item.name.matchesUtf8(name.data(), std::size_t(name.size()))
                                     : name == item.exactName)
            return true;
    }
    return false;
}

bool Protections::covers(QByteArrayView hostPath) const
{
    if (m_items.empty())
        return false;
    // A '/' at the very end starts no component and is not asked about.
    for (qsizetype i = hostPath.indexOf('/'); i >= 0 && i + 1 < hostPath.size();
         i = hostPath.indexOf('/', i + 1)) {
        if (fits(i, hostPath))
            return true;
    }
    return false;
}
