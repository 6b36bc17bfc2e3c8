#include "core/wildcard.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char16_t *pattern;
    const char16_t *name;
    bool match;
};

const Case cases[] = {
    // "*" and "?"
    {u"*", u"a", true},
    {u"*", u".hidden", true},
    {u"a*", u"a", true},
    {u"*a", u"ba", true},
    {u"*a", u"ab", false},
    {u"a*b*c", u"axxbyyc", true},
    {u"a*b*c", u"axxbyy", false},
    {u"*ab", u"aab", true}, // the star has to give back what it took
    {u"*ab*ab", u"xabyabab", true},
    {u"?", u"a", true},
    {u"?", u"", false},
    {u"?", u"ab", false},
    {u"??", u"ab", true},
    {u"a?c", u"abc", true},
    {u"a?c", u"ac", false},
    {u"**", u"x", true},
    // letter case
    {u"*.TMP", u"x.tmp", true},
    {u"*.tmp", u"X.TMP", true},
    {u"BACKUP*.WBK", u"backup of doc.wbk", true},
    // "*.*" and a final ".*"
    {u"*.*", u"name", true},
    {u"*.*", u"name.ext", true},
    {u"*.*", u"a.b.c", true},
    {u"~*.*", u"~x", true},
    {u"~*.*", u"~x.doc", true},
    {u"~*.*", u"x~", false},
    {u"x.*", u"x", true},
    {u"x.*", u"x.", true},
    {u"x.*", u"xy", false},
    {u"*a.*", u"b.xa", false}, // the name has a dot, so ".*" must match one
    // a final "."
    {u"*.", u"noext", true},
    {u"*.", u"has.ext", false},
    {u"*.", u"trailing.", true},
    {u"a*.", u"ab", true},
    {u"a*.", u"a.b", false},
    // no 8.3 short names
    {u"*.bak", u"x.bakup", false},
    {u"*.bak", u"x.bak", true},
    {u"*.bk?", u"x.bk1", true},
    {u"*.bk?", u"x.bk", false},
    {u"*.?~?", u"x.d~c", true},
    {u"*.~*", u"x.~dc", true},
    {u"*.$$$", u"x.$$$", true},
    // an empty pattern matches nothing
    {u"", u"", false},
    {u"", u"a", false},
    // literal characters that look special elsewhere
    {u"[ab]", u"[ab]", true},
    {u"[ab]", u"a", false},
    {u"a\\b", u"a\\b", true},
    // non-ASCII: case folded, "?" takes one character, even outside the BMP
    {u"*.ÄÖ", u"x.äö", true},
    {u"Ärger*", u"ärgerlich.txt", true},
    {u"straße", u"STRASSE", false}, // one character never matches two
    {u"é", u"e", false},
    {u"?.tmp", u"ß.tmp", true},
    {u"?.tmp", u"\U0001F600.tmp", true},
    {u"??.tmp", u"\U0001F600.tmp", false},
    {u"*\U0001F600*", u"a\U0001F600b", true},
    {u"ΣΊΣΥΦΟΣ", u"σίσυφος", true},
};

TEST(WildcardMatch, Table)
{
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(wildcardMatch(pattern, name), c.match)
            << "pattern \"" << pattern.toStdString() << "\" name \"" << name.toStdString()
            << "\"";
    }
}

// A lone surrogate is a character of its own and never reads past the end.
TEST(WildcardMatch, BrokenSurrogates)
{
    const QChar high(char16_t(0xD83D));
    EXPECT_TRUE(wildcardMatch(u"?", QString(high)));
    EXPECT_TRUE(wildcardMatch(QString(high) + u'*', QString(high) + u'x'));
    EXPECT_FALSE(wildcardMatch(u"??", QString(high)));
}

// Many stars against a long name that almost matches stays fast.
TEST(WildcardMatch, NoExponentialBacktracking)
{
    const QString name = QString(5000, u'a');
    EXPECT_FALSE(wildcardMatch(u"*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(wildcardMatch(u"*a*a*a*a*a*a*a*a*", name));
}

// The matcher against the plain recursive reading of its rules, on random
// texts over a small alphabet (ASCII, accented letters, a character outside
// the BMP).
QList<char32_t> codePoints(const QString &s)
{
    QList<char32_t> out;
    for (char32_t c : s.toUcs4())
        out.append(c);
    return out;
}

bool reference(const QList<char32_t> &p, qsizetype pi, const QList<char32_t> &n, qsizetype ni)
{
    if (pi == p.size())
        return ni == n.size();
    if (p[pi] == U'*')
        return reference(p, pi + 1, n, ni) || (ni < n.size() && reference(p, pi, n, ni + 1));
    if (ni == n.size())
        return false;
    const bool same = p[pi] == U'?' || QChar::toCaseFolded(p[pi]) == QChar::toCaseFolded(n[ni]);
    return same && reference(p, pi + 1, n, ni + 1);
}

bool referenceMatch(const QString &pattern, const QString &name)
{
    if (pattern.isEmpty())
        return false;
    const auto n = codePoints(name);
    if (reference(codePoints(pattern), 0, n, 0))
        return true;
    const bool noDot = !name.contains(u'.');
    if (pattern.endsWith(u".*"))
        return noDot && reference(codePoints(pattern.chopped(2)), 0, n, 0);
    if (pattern.endsWith(u'.'))
        return noDot && reference(codePoints(pattern.chopped(1)), 0, n, 0);
    return false;
}

TEST(WildcardMatch, AgreesWithTheReference)
{
    const QStringList alphabet{"a", "A", "b", ".", "\u00e9", "\u00c9", "\U0001F600", "\U00010400",
                               "\U00010428"}; // the last two: one letter in upper and lower case
    QRandomGenerator rng(42);
    auto text = [&](bool pattern) {
        QString s;
        const int n = int(rng.bounded(7));
        for (int i = 0; i < n; ++i) {
            const int k = int(rng.bounded(pattern ? alphabet.size() + 2 : alphabet.size()));
            s += k < alphabet.size() ? alphabet[k] : (k == alphabet.size() ? "*" : "?");
        }
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const QString p = text(true), n = text(false);
        ASSERT_EQ(wildcardMatch(p, n), referenceMatch(p, n))
            << "pattern \"" << p.toStdString() << "\" name \"" << n.toStdString() << "\"";
    }
}

} // namespace
