#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Texts of a result row, and the text comparison its sort uses.
namespace RowText {

// The caption of a path: ASCII capitals A-Z lower-cased, everything else kept
// ("C:\TEMP\ÄB.TMP" -> "c:\temp\Äb.tmp").
QString captionOf(QStringView path);

// "RHSA" in fixed positions, a blank for each bit that is clear.
QString attributeText(quint32 attributes);

// The date and time separators of the Modified text, "/" and ":" until set.
// The result list takes them from the user's locale once, when it is made
// (a blank, as the C locale has, keeps the default).
void setSeparators(QChar date, QChar time);
void useLocaleSeparators(const QLocale &locale);

// The Modified text of a local time: "yyyy/mm/dd hh:nn", or the date alone
// when the time of day is midnight. Seconds are first rounded down to even
// (the two-second resolution of file dates the program always had), so
// 00:00:01 shows the date alone.
QString modifiedText(const QDateTime &localTime);
// The same from seconds since the epoch (UTC), in the process's time zone.
QString modifiedText(qint64 mtimeSec);

// Minutes since 0001-01-01 of the local time as the Modified text shows it;
// two files written within the same shown minute give the same number.
qint64 modifiedMinute(qint64 mtimeSec);

// Byte-wise comparison of UTF-8 texts with a-z folded to A-Z; the shorter
// text of a common prefix comes first. Returns <0, 0 or >0.
int compareListText(QStringView a, QStringView b);

} // namespace RowText
