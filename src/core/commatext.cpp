/*
 * Converts between a list of strings and one line of comma text. splitCommaText moves a single
 * position through the text: each reader takes it, fills one item and returns where it stopped.
 * joinCommaText quotes exactly the items that the plain reader would break apart, and those
 * holding a quote.
 */
#include "core/commatext.h"

namespace {

bool isBlank(QChar c)
{
    // Code 0 is not a blank, so it stays part of an item.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

bool needsQuotes(const QString &item)
{
    for (QChar c : item) {
        if (isBlank(c) || c == u'"' || c == u',')
            return true;
    }
    return false;
}

// Reads a quoted item starting at text[pos] == '"'; returns the position after it.
qsizetype readQuoted(const QString &text, qsizetype pos, QString *item)
{
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == u'"') {
            // A doubled quote adds one quote and reading goes on; a single one closes the item.
            if (pos + 1 < text.size() && text.at(pos + 1) == u'"') {
                item->append(u'"');
                pos += 2;
                continue;
            }
            return pos + 1;
        }
        item->append(c);
        ++pos;
    }
    return pos; // never closed: the item runs to the end of the text
}

qsizetype readPlain(const QString &text, qsizetype pos, QString *item)
{
    const qsizetype start = pos;
    while (pos < text.size() && !isBlank(text.at(pos)) && text.at(pos) != u',')
        ++pos;
    *item = text.mid(start, pos - start);
    return pos;
}

qsizetype skipBlanks(const QString &text, qsizetype pos)
{
    while (pos < text.size() && isBlank(text.at(pos)))
        ++pos;
    return pos;
}

} // namespace

QStringList splitCommaText(const QString &text)
{
    QStringList items;
    qsizetype pos = skipBlanks(text, 0);
    while (pos < text.size()) {
        QString item;
        if (text.at(pos) == u'"')
            pos = readQuoted(text, pos, &item);
        else
            pos = readPlain(text, pos, &item);
        items.append(item);
        pos = skipBlanks(text, pos);
        // At most one comma is consumed per item, so "a,,b" gives "a", an empty item and "b". This
        // step also moves the loop on when a plain item was empty.
        if (pos < text.size() && text.at(pos) == u',')
            pos = skipBlanks(text, pos + 1);
    }
    return items;
}

QString joinCommaText(const QStringList &items)
{
    // Without the quotes, this list would be written just like an empty one.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out.append(u',');
        const QString &item = items.at(i);
        if (needsQuotes(item)) {
            QString quoted = item;
            quoted.replace(u'"', QStringLiteral("\"\""));
            out.append(u'"').append(quoted).append(u'"');
        } else {
            out.append(item);
        }
    }
    return out;
}
