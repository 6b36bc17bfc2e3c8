#include "core/rowtext.h"

#include <ctime>

namespace RowText {

namespace {

struct LocalTime
{
    qint64 year;
    int month, day, hour, minute, second;
};

LocalTime localTimeOf(qint64 mtimeSec)
{
    const std::time_t t = std::time_t(mtimeSec);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {1970, 1, 1, 0, 0, 0};
    return {qint64(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The separators of the Modified text; the list sets them once from the
// user's locale when it is made, and they hold for the whole run.
QChar g_dateSeparator = u'/';
QChar g_timeSeparator = u':';

// The first separator a locale's short format puts between its fields; a
// blank (as in the C locale's "d MMM yyyy") counts as none.
QChar separatorIn(const QString &format, QChar fallback)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetterOrNumber())
            return c.isSpace() ? fallback : c;
    }
    return fallback;
}

QString format(const LocalTime &t)
{
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString text = QStringLiteral("%1").arg(t.year, 4, 10, QLatin1Char('0')) + g_dateSeparator +
                   two(t.month) + g_dateSeparator + two(t.day);
    // File dates keep two seconds' resolution: 00:00:01 is midnight too.
    const bool midnight = t.hour == 0 && t.minute == 0 && t.second < 2;
    if (!midnight)
        text += u' ' + two(t.hour) + g_timeSeparator + two(t.minute);
    return text;
}

// Days since 0001-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe + 306;
}

inline char16_t upperAscii(char16_t c)
{
    return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
}

// UTF-16 units rearranged so that comparing them gives code point order,
// which is the order of the texts' UTF-8 bytes.
inline unsigned codePointOrder(char16_t c)
{
    if (c >= 0xD800)
        return c >= 0xE000 ? unsigned(c) - 0x800 : unsigned(c) + 0x2000;
    return c;
}

} // namespace

QString captionOf(QStringView path)
{
    QString caption = path.toString();
    for (QChar &c : caption) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(char16_t(u + 32));
    }
    return caption;
}

QString attributeText(quint32 attributes)
{
    QString text(4, u' ');
    if (attributes & 1)
        text[0] = u'R';
    if (attributes & 2)
        text[1] = u'H';
    if (attributes & 4)
        text[2] = u'S';
    if (attributes & 32)
        text[3] = u'A';
    return text;
}

void setSeparators(QChar date, QChar time)
{
    g_dateSeparator = date;
    g_timeSeparator = time;
}

void useLocaleSeparators(const QLocale &locale)
{
    setSeparators(separatorIn(locale.dateFormat(QLocale::ShortFormat), u'/'),
                  separatorIn(locale.timeFormat(QLocale::ShortFormat), u':'));
}

QString modifiedText(const QDateTime &localTime)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return format({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

QString modifiedText(qint64 mtimeSec)
{
    return format(localTimeOf(mtimeSec));
}

qint64 modifiedMinute(qint64 mtimeSec)
{
    const LocalTime t = localTimeOf(mtimeSec);
    return daysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute;
}

int compareListText(QStringView a, QStringView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned ca = codePointOrder(upperAscii(a[i].unicode()));
        const unsigned cb = codePointOrder(upperAscii(b[i].unicode()));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace RowText
