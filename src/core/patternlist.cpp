/*
 * Keeps strings unique and in compareText order by sending each insertion through one bisection.
 * Lookups rely on that order, so new items go in through add().
 */
#include "core/patternlist.h"

#include "core/collate.h"
#include "core/commatext.h"

#include <algorithm>

PatternList::PatternList() = default;

PatternList::PatternList(const QString &commaText)
{
    setCommaText(commaText);
}

void PatternList::setCommaText(const QString &text)
{
    // The items are sorted as they arrive, so the text's own order is lost: "b,a,b" becomes "a,b".
    clear();
    for (const QString &item : splitCommaText(text))
        add(item);
}

QString PatternList::commaText() const
{
    return joinCommaText(toStringList());
}

int PatternList::count() const
{
    return int(m_items.size());
}

const QString &PatternList::at(int index) const
{
    return m_items.at(size_t(index));
}

bool PatternList::add(const QString &s)
{
    int index = 0;
    if (find(s, &index))
        return false;
    m_items.insert(m_items.begin() + index, s);
    return true;
}

bool PatternList::find(const QString &s, int *index) const
{
    int lo = 0;
    int hi = count() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compareText(m_items[size_t(mid)], s);
        if (c == 0) {
            if (index)
                *index = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // lo ends at the first item greater than s: in a, c, e a search for "d" moves lo to 2, the
    // place of "e".
    if (index)
        *index = lo;
    return false;
}

bool PatternList::contains(const QString &s) const
{
    return find(s);
}

void PatternList::clear()
{
    m_items.clear();
}

QStringList PatternList::toStringList() const
{
    return QStringList(m_items.begin(), m_items.end());
}
