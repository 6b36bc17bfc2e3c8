#include "core/tally.h"

#include "core/unitfigure.h"

qint64 ResultTally::kilobytesOf(qint64 size)
{
    if (size <= 0)
        return 0;
    // Divide first: size + 1023 would overflow near the top of the range.
    return size / 1024 + (size % 1024 != 0 ? 1 : 0);
}

void ResultTally::add(qint64 size)
{
    ++m_foundCount;
    m_foundKB += kilobytesOf(size);
}

void ResultTally::reset()
{
    m_foundCount = 0;
    m_foundKB = 0;
}

QString ResultTally::foundText() const
{
    if (m_foundCount == 0)
        return QStringLiteral("0");
    return QString::number(m_foundCount) + QStringLiteral(" files");
}

QString ResultTally::sizeText() const
{
    // Three empty files read "0 KB"; only a reset tally reads "0".
    if (m_foundCount == 0)
        return QStringLiteral("0");
    return QString::number(m_foundKB) + QStringLiteral(" KB");
}

QStringList ResultTally::sizeSpellings() const
{
    if (m_foundCount == 0)
        return {sizeText()};
    return kilobyteSpellings(quint64(m_foundKB), FigureRounding::Up);
}
