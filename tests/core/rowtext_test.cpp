/*
 * Checks the strings and sort keys that rows are shown and ordered by: lowered captions, attribute
 * letters, modification times and list text comparison. Most cases are tables of input and exact
 * expected output. Two settings are shared by the whole process, the TZ variable and the date and
 * time separators held by RowText, so a case that changes one puts it back before it ends; the
 * other time cases rely on "/" and ":".
 */
#include "core/rowtext.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

namespace {

TEST(RowText, CaptionLowersAsciiCapitalsOnly)
{
    EXPECT_EQ(RowText::captionOf(u"C:\\WINDOWS\\TEMP\\~DF12.TMP"), u"c:\\windows\\temp\\~df12.tmp");
    // Ä (bytes C3 84) has a lower case form but must come through unchanged. The literal is split
    // after \x84 because B is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(RowText::captionOf(QString::fromUtf8("C:\\TEMP\\\xc3\x84"
                                                   "B.TMP")),
              QString::fromUtf8("c:\\temp\\\xc3\x84"
                                "b.tmp"));
}

TEST(RowText, AttributeLetters)
{
    // The text is four fixed columns, R H S A for bits 1, 2, 4 and 32, with a blank where a bit is
    // clear: 1 | 32 gives "R", two blanks, "A".
    const struct
    {
        quint32 attributes;
        const char *text;
    } cases[] = {
        {0, "    "},        {1, "R   "},      {2, " H  "},     {4, "  S "},
        {32, "   A"},       {1 | 32, "R  A"}, {2 | 4, " HS "}, {1 | 2 | 4 | 32, "RHSA"},
        {16 | 128, "    "}, // directory and other bits show nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(RowText::attributeText(c.attributes).toStdString(), c.text) << c.attributes;
}

TEST(RowText, ModifiedTextOfLocalTimes)
{
    // The time is left out only at midnight, judged after seconds are cut to an even number:
    // 00:00:01 becomes 00:00:00 and shows the date alone, 00:00:02 shows 00:00. Seconds are
    // dropped, not rounded, so 23:59:59 stays 23:59.
    const struct
    {
        int y, mo, d, h, mi, s;
        const char *text;
    } cases[] = {
        {1999, 3, 7, 14, 5, 36, "1999/03/07 14:05"},
        {1999, 3, 7, 0, 0, 0, "1999/03/07"},
        {1999, 3, 7, 0, 0, 1, "1999/03/07"}, // two-second resolution: still midnight
        {1999, 3, 7, 0, 0, 2, "1999/03/07 00:00"},
        {1999, 3, 7, 0, 1, 0, "1999/03/07 00:01"},
        {2026, 12, 31, 23, 59, 59, "2026/12/31 23:59"},
        {1970, 1, 1, 12, 0, 0, "1970/01/01 12:00"}, // before 1980 still shows its date
        {2150, 6, 1, 8, 30, 0, "2150/06/01 08:30"},
    };
    for (const auto &c : cases) {
        const QDateTime t(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s));
        EXPECT_EQ(RowText::modifiedText(t).toStdString(), c.text);
    }
}

TEST(RowText, ModifiedTextFromEpochSecondsUsesLocalTime)
{
    setenv("TZ", "UTC", 1);
    // The C library keeps the zone it has read, so each change of TZ needs this call to take
    // effect.
    tzset();
    EXPECT_EQ(RowText::modifiedText(qint64(920815536)).toStdString(), "1999/03/07 14:05");
    EXPECT_EQ(RowText::modifiedText(qint64(920764801)).toStdString(), "1999/03/07");
    setenv("TZ", "Europe/Berlin", 1); // UTC+1 in March 1999
    tzset();
    EXPECT_EQ(RowText::modifiedText(qint64(920815536)).toStdString(), "1999/03/07 15:05");
    // Same shown minute, same sort key; the next minute sorts after.
    EXPECT_EQ(RowText::modifiedMinute(920815500), RowText::modifiedMinute(920815559));
    EXPECT_LT(RowText::modifiedMinute(920815559), RowText::modifiedMinute(920815560));
    unsetenv("TZ");
    tzset();
}

TEST(RowText, ModifiedTextTakesTheLocaleSeparators)
{
    const QDateTime t(QDate(1999, 3, 7), QTime(14, 5, 36));
    const QDateTime midnight(QDate(1999, 3, 7), QTime(0, 0, 0));
    const struct
    {
        const char *locale;
        const char *text;
        const char *midnightText;
    } cases[] = {
        {"en_US", "1999/03/07 14:05", "1999/03/07"},
        {"de_DE", "1999.03.07 14:05", "1999.03.07"},
        {"C", "1999/03/07 14:05", "1999/03/07"}, // a blank separator keeps "/"
    };
    for (const auto &c : cases) {
        RowText::useLocaleSeparators(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(RowText::modifiedText(t).toStdString(), c.text) << c.locale;
        EXPECT_EQ(RowText::modifiedText(midnight).toStdString(), c.midnightText) << c.locale;
    }
    RowText::setSeparators(u'-', u'.');
    EXPECT_EQ(RowText::modifiedText(t).toStdString(), "1999-03-07 14.05");
    // The separators outlive this case, so the "/" and ":" that the others expect are set again.
    RowText::setSeparators(u'/', u':');
}

TEST(RowText, ListTextComparison)
{
    // Letters fold to upper case, which decides their place among the signs between Z and a: "z"
    // counts as 0x5a and comes before "[" (0x5b), though unfolded 0x7a would come after.
    const struct
    {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"a", "_", -1}, // a folds to A (0x41), before _ (0x5f)
        {"Z", "[", -1},
        {"z", "[", -1},
        {"\xc3\xa4", "\xc3\x84", 1},              // only a-z fold: ä after Ä
        {"\xef\xbd\x81", "\xf0\x9f\x98\x80", -1}, // U+FF41 before U+1F600, as their UTF-8 bytes
        {"c:\\a\\b.tmp", "c:\\a\\b\\c.tmp", -1},
    };
    for (const auto &c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        const int s = RowText::compareListText(a, b);
        // Only the sign of the result is compared, so its size may be anything.
        EXPECT_EQ((s > 0) - (s < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace
