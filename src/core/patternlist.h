#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A sorted, duplicate-free list of strings: the seven pattern lists and the
// ignore / forced-delete path lists. Ordered and compared with compareText;
// adding a string equal to one already held keeps the first spelling.
class PatternList
{
public:
    PatternList();
    explicit PatternList(const QString &commaText);

    // Replaces the content by the items of a comma text (see commatext.h).
    void setCommaText(const QString &text);
    QString commaText() const;

    int count() const;
    const QString &at(int index) const;
    // Inserts at the sorted position; false when an equal string is there.
    bool add(const QString &s);
    // Bisection; *index is the position of the equal item, or where s would
    // be inserted when there is none.
    bool find(const QString &s, int *index = nullptr) const;
    bool contains(const QString &s) const;
    void clear();
    QStringList toStringList() const;

private:
    std::vector<QString> m_items;
};
