// Host names as text and back: every byte string comes back as itself, and
// two names that differ in a stray byte never read as the same text.
#include "core/hosttext.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char *name;
    QByteArray bytes;
    QString text; // what it reads as
};

const Case Cases[] = {
    {"ascii", "a.tmp", QString::fromUtf16(u"a.tmp")},
    {"utf8", "caf\xc3\xa9", QString::fromUtf16(u"caf\u00e9")},
    {"astral", "\xf0\x9f\x98\x80", QString::fromUcs4(U"\U0001F600")},
    {"strayHigh", "dir\xff", QString::fromUtf16(u"dir\xdcff")},
    {"strayOther", "dir\xfe", QString::fromUtf16(u"dir\xdcfe")},
    {"cutSequence", "a\xc3", QString::fromUtf16(u"a\xdcc3")},
    {"overlongSlash", "\xc0\xaf", QString::fromUtf16(u"\xdcc0\xdcaf")},
    {"encodedSurrogate", "\xed\xa0\x80", QString::fromUtf16(u"\xdced\xdca0\xdc80")},
    {"pastUnicode", "\xf4\x90\x80\x80", QString::fromUtf16(u"\xdcf4\xdc90\xdc80\xdc80")},
    {"latin1", "M\xfcller", QString::fromUtf16(u"M\xdcfcller")},
};

TEST(HostText, bytesComeBackAsThemselves)
{
    for (const Case &c : Cases) {
        const QString text = hostText(c.bytes);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(hostBytes(text), c.bytes) << c.name;
    }
}

TEST(HostText, namesThatDifferReadDifferently)
{
    EXPECT_NE(hostText("dir\xff"), hostText("dir\xfe"));
    EXPECT_NE(hostText("dir\xff"), hostText("dir\xef\xbf\xbd")); // U+FFFD spelt out
    // Text that never came from a name still gives UTF-8.
    EXPECT_EQ(hostBytes(u"\u00e9"), QByteArray("\xc3\xa9"));
    EXPECT_EQ(hostBytes(QString(QChar(0xD800))), QByteArray("\xef\xbf\xbd"));
    // For a reader, a stray byte shows as U+FFFD and valid text as it is.
    EXPECT_EQ(readableText(hostText("d\xff/\xc3\xa9")), QString::fromUtf16(u"d\ufffd/\u00e9"));
}

} // namespace
