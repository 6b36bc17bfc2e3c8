#include "core/wildcard.h"
#include "fuzz/wildcard_reference.h"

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
    // rewriting: "*.*" and "*.*." are "*"
    {u"*.*", u"name", true},
    {u"*.*", u"name.ext", true},
    {u"*.*", u"a.b.c", true},
    {u"*.*.", u"noext", true},
    {u"*.*.", u"a.b", true},
    // rewriting: a final "." is dropped
    {u"abc.", u"abc", true},
    {u"abc.", u"abc.", false},
    // "*" any run, dots included
    {u"*", u"a", true},
    {u"*", u".hidden", true},
    {u"a*", u"a", true},
    {u"*a", u"ba", true},
    {u"*a", u"ab", false},
    {u"a*b", u"a.x.b", true},
    {u"a*b*c", u"axxbyyc", true},
    {u"a*b*c", u"axxbyy", false},
    {u"*ab", u"aab", true}, // the star has to give back what it took
    {u"*ab*ab", u"xabyabab", true},
    {u"**", u"x", true},
    // DOS_STAR ("*" before "."): any run up to and including the last dot
    {u"*.", u"noext", true},
    {u"*.", u"has.ext", false},
    {u"*.", u"trailing.", true},
    {u"a*.", u"ab", true},
    {u"a*.", u"a.b", false},
    {u"*.???", u"noext", true},
    {u"*.???", u"a.b", true},
    {u"*.???", u"a.b.c", true},
    {u"*.???", u"a.bcde", false},
    {u"*.?~?", u"x.a~", true},
    {u"*.?~?", u"x.d~c", true},
    {u"*.?~?", u"a.cc~p", false},
    {u"*.?~?", u"x~", false},
    {u"*.a*.", u"x.ab", true},      // nothing left holds a dot: on to the end
    {u"*.a*.", u"x.a.b", false},    // it stops after the last dot
    {u"*.tmp", u"x.tmp.tmp", true}, // before a literal dot it takes dots too
    // DOS_QM ("?"): one character, or nothing at a dot or the end
    {u"?", u"a", true},
    {u"?", u"ab", false},
    {u"??", u"ab", true},
    {u"a?", u"a", true},
    {u"a?", u"ab", true},
    {u"a?", u"abc", false},
    {u"a?", u"a.", false},
    {u"a?c", u"abc", true},
    {u"a?c", u"ac", false},
    {u"*.bk?", u"old.bk", true},
    {u"*.bk?", u"x.bk1", true},
    {u"*.bk?", u"x.bk12", false},
    // ... and every DOS_QM right after one that met a dot
    {u"??.txt", u"a.txt", true},
    {u"a??.b", u"a.b", true},
    {u"a??b", u"a.b", false},
    {u"?.?", u"..x", false},
    {u"?.?", u".x", true},
    {u"?.?", u"ab", false},
    // DOS_DOT ("." before "*" or "?"): a dot, or nothing at the end
    {u"?.?", u"a", true},
    {u"x.*", u"x", true},
    {u"x.*", u"x.", true},
    {u"x.*", u"x.y", true},
    {u"x.*", u"xy", false},
    {u"x.*y", u"xy", false},
    {u"x.?", u"x", true},
    {u"~*.*", u"~x", true},
    {u"~*.*", u"~", true},
    {u"~*.*", u"~x.doc", true},
    {u"~*.*", u"x~", false},
    {u"*a.*", u"b.xa", true}, // nothing at the end
    {u"*a.*b", u"xab", false},
    // letter case
    {u"*.TMP", u"x.tmp", true},
    {u"*.tmp", u"X.TMP", true},
    {u"BACKUP*.WBK", u"backup of doc.wbk", true},
    // no 8.3 short names
    {u"*.tmp", u"x.tmpx", false},
    {u"*.bak", u"x.bakup", false},
    {u"*.~*", u"x.~dc", true},
    {u"*.$$$", u"x.$$$", true},
    // an empty pattern matches nothing
    {u"", u"", false},
    {u"", u"a", false},
    // literal characters that look special elsewhere
    {u"[ab]", u"[ab]", true},
    {u"[ab]", u"a", false},
    {u"a\\b", u"a\\b", true},
    // non-ASCII: case folded, one character is one code point, even outside the BMP
    {u"*.ÄÖ", u"x.äö", true},
    {u"Ärger*", u"ärgerlich.txt", true},
    {u"straße", u"STRASSE", false}, // one character never matches two
    {u"é", u"e", false},
    {u"?.tmp", u"ß.tmp", true},
    {u"?.tmp", u"\U0001F600.tmp", true},
    {u"?.tmp", u"\U0001F600\U0001F600.tmp", false},
    {u"*\U0001F600*", u"a\U0001F600b", true},
    {u"ΣΊΣΥΦΟΣ", u"σίσυφος", true},
    {u"~*.*", u"~\U00010400.\U00010428", true},
    {u"\U00010400?.*", u"\U00010428\u00e9", true},
};

TEST(WildcardMatch, Table)
{
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(wildcardMatch(pattern, name), c.match)
            << "pattern \"" << pattern.toStdString() << "\" name \"" << name.toStdString() << "\"";
        // The reference the random tests hold the matcher to reads the rules alike.
        EXPECT_EQ(reference::match(pattern, name), c.match) << pattern.toStdString();
    }
}

// A lone surrogate is a character of its own and never reads past the end.
TEST(WildcardMatch, BrokenSurrogates)
{
    const QChar high(char16_t(0xD83D));
    EXPECT_TRUE(wildcardMatch(u"?", QString(high)));
    EXPECT_TRUE(wildcardMatch(QString(high) + u'*', QString(high) + u'x'));
    EXPECT_FALSE(wildcardMatch(u"?", QString(high) + high));
}

// Many stars against a long name that almost matches stays fast.
TEST(WildcardMatch, NoExponentialBacktracking)
{
    const QString name = QString(5000, u'a');
    EXPECT_FALSE(wildcardMatch(u"*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(wildcardMatch(u"*a*a*a*a*a*a*a*a*", name));
    EXPECT_FALSE(wildcardMatch(u"~*.*a*a*a*a*a*a*a*a*b", QStringLiteral("~.") + name));
    EXPECT_TRUE(wildcardMatch(u"~*.*a*a*a*a*a*a*a*a*", QStringLiteral("~.") + name));
}

QString randomText(QRandomGenerator &rng, const QStringList &alphabet, int maxLength)
{
    QString s;
    const int n = int(rng.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i)
        s += alphabet[int(rng.bounded(alphabet.size()))];
    return s;
}

// The matcher against the reference on random texts over a small alphabet
// (ASCII, accented letters, characters outside the BMP in both cases).
TEST(WildcardMatch, AgreesWithTheReference)
{
    const QStringList letters{
        "a",      "A",          "b",          ".",         "\u00e9",
        "\u00c9", "\U0001F600", "\U00010400", "\U00010428"}; // the last two: one letter in upper
                                                             // and lower case
    const QStringList marks = letters + QStringList{"*", "?", "*.", ".*", ".?"};
    QRandomGenerator rng(42);
    for (int i = 0; i < 40000; ++i) {
        const QString p = randomText(rng, marks, 6), n = randomText(rng, letters, 7);
        ASSERT_EQ(wildcardMatch(p, n), reference::match(p, n))
            << "pattern \"" << p.toStdString() << "\" name \"" << n.toStdString() << "\"";
    }
}

// Patterns too long for the one-word automaton take the long road; both give
// the answers of the rules. Pattern and name share a long run of letters,
// with wildcards and dots on either side.
TEST(WildcardMatch, LongPatternsAgreeWithTheReference)
{
    const QStringList letters{"a", ".", "b"};
    const QStringList marks{"a", ".", "*", "?", "*.", ".*", ".?", "a.a"};
    QRandomGenerator rng(1998);
    for (int i = 0; i < 20000; ++i) {
        QString run;
        for (int k = 0; k < 64; ++k)
            run += rng.bounded(2) ? u'a' : u'b';
        const QString p = randomText(rng, marks, 4) + run + randomText(rng, marks, 4);
        const QString n = randomText(rng, letters, 5) + run + randomText(rng, letters, 5);
        ASSERT_EQ(wildcardMatch(p, n), reference::match(p, n))
            << "pattern \"" << p.toStdString() << "\" name \"" << n.toStdString() << "\"";
    }
    const QString run(70, u'a');
    const QString tilde = QStringLiteral("~*.*") + run,
                  lastStar = u'*' + run + QStringLiteral("*.");
    EXPECT_TRUE(wildcardMatch(tilde, QStringLiteral("~x.") + run));
    EXPECT_FALSE(wildcardMatch(tilde, QStringLiteral("~x") + run));
    EXPECT_TRUE(wildcardMatch(lastStar, run + u'b'));
    EXPECT_TRUE(wildcardMatch(lastStar, run + u'.'));
    EXPECT_FALSE(wildcardMatch(lastStar, run + QStringLiteral(".b"))); // not past the last dot
}

// The compiled form gives the same answers however often it is asked.
TEST(WildcardMatch, CompiledPatternMatchesLikeTheFunction)
{
    const Wildcard w(u"*.?~?");
    EXPECT_TRUE(w.matches(u"x.a~"));
    EXPECT_TRUE(w.matchesAscii("X.A~", 4));
    EXPECT_FALSE(w.matchesAscii("x.a~bc", 6));
    EXPECT_TRUE(w.matches(FoldedName("\xc3\x89.a~", 5)));
    EXPECT_FALSE(Wildcard().matches(u""));
    EXPECT_TRUE(Wildcard(u"*.*").matchesEverything());
    EXPECT_TRUE(Wildcard(u"**").matchesEverything());
    EXPECT_FALSE(Wildcard(u"*.").matchesEverything());
    EXPECT_EQ(Wildcard(u"*.TMP").lastLiteral(), U'p');
    EXPECT_EQ(Wildcard(u"*.bk?").lastLiteral(), U'\0');
}

} // namespace
