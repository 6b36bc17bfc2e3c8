/*
 * Holds the compiled PatternSet to the answers of the plain matchers, wildcardMatch for the fixed
 * table and reference::match for random input. Names go in by two roads, matches for a QString and
 * matchesUtf8 for raw bytes, and both have to give the same answer. The table pins the wildcard
 * rules first, then random patterns and names look for disagreements. The last tests feed bytes
 * that are not valid UTF-8, where the count of characters decides what "?" matches.
 */
#include "core/patternset.h"
#include "core/wildcard.h"
#include "fuzz/wildcard_reference.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>
#include <string>

namespace {

// None of these patterns holds a comma or needs quotes, so a plain split is enough to make the
// list.
const QStringList DefaultPatterns = QString("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,"
                                            "*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,*.$$$,*.ncb")
                                        .split(',');

// One pattern and one name with the answer for just that pair. The name is a C string measured
// with strlen, so it cannot hold a NUL byte, but it may hold invalid UTF-8.
struct Case
{
    const char *pattern;
    const char *name;
    bool expected;
};

// Expected answers of the matcher; the compiled set must agree with them and
// with wildcardMatch for every row.
const Case Cases[] = {
    {"*.tmp", "a.tmp", true},
    {"*.tmp", "A.TMP", true},
    {"*.tmp", ".tmp", true},
    {"*.tmp", "a.tmpx", false},
    {"*.tmp", "a.tm", false},
    {"*.tmp", "tmp", false},
    {"*.bak", "x.bakup", false},
    {"*.bak", "x.bak.bak", true},
    {"~*.*", "~x", true},
    {"~*.*", "~", true},
    {"~*.*", "~DF12.TMP", true},
    {"~*.*", "x~.y", false},
    {"*.~*", "a.~b", true},
    {"*.~*", "a.b~", false},
    {"*.?~?", "a.c~p", true},
    {"*.?~?", "a.cc~p", false},
    {"*.?~?", "a.~p", false},
    {"*.bk?", "a.bk1", true},
    {"*.bk?", "a.bk", true}, // "?" takes nothing at the end
    {"*.bk?", "old.BK", true},
    {"*.bk?", "a.bk12", false},
    {"backup*.wbk", "Backup of x.WBK", true},
    {"backup*.wbk", "xbackup.wbk", false},
    {"*.$$$", "setup.$$$", true},
    {"*.$$$", "setup.$$", false},
    {"*.*", "noext", true},
    {"*.*", "a.b", true},
    {"*", "anything", true},
    {"*.", "noext", true},
    {"*.", "a.b", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c", "aXc", true},
    {"a?", "a", true},
    {"a??", "a.", false},
    {"*.???", "noext", true},
    {"*.???", "x.abcd", false},
    {"?.?", "..x", false},
    {"*.", "trailing.", true},
    {"x.*", "X", true},
    {"", "a", false},
    {"x.*", "x", true},
    {"x.*", "x.y", true},
    {"x.*", "xy", false},
    {"*a*a*a*", "aaa", true},
    {"*a*a*a*", "aa", false},
    {"*.tmp",
     "\xc3\x84"
     "b.TMP",
     true}, // Äb.TMP
    {"\xc3\xa4*",
     "\xc3\x84"
     "b.tmp",
     true}, // ä* against Äb.tmp: case folded
    {"*.tmp", "back\\slash.tmp", true},
    {"*.tmp", "star*.tmp", true},
    {"q\\*", "q\\*", true},
    {"*\\*", "a\\b", true},
    {"???",
     "\xf0\x9f\x98\x80"
     "ab",
     true}, // one emoji counts as one character
    {"?", "\xf0\x9f\x98\x80", true},
    {"*.tmp", "\xff\xfe.tmp", true}, // invalid UTF-8 still ends in .tmp
    {"k*",
     "\xe2\x84\xaa"
     "x",
     true}, // KELVIN SIGN folds to k
};

QString q(const char *s)
{
    // Invalid bytes become replacement characters here. "\xff\xfe.tmp" turns into two of them
    // followed by ".tmp", which is why "*.tmp" still matches that name.
    return QString::fromUtf8(s);
}

TEST(PatternSet, AgreesWithTheMatcherOnTheTable)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        // The plain matcher is held to the table as well, so a failure shows whether the rule
        // itself or only the compiled set went astray.
        EXPECT_EQ(wildcardMatch(q(c.pattern), q(c.name)), c.expected);
        // A set of one pattern per row, so that no other pattern can supply the match.
        const PatternSet set(QStringList{q(c.pattern)});
        EXPECT_EQ(set.matches(q(c.name)), c.expected);
        // The original bytes go in here, not the QString encoded again, so rows with invalid UTF-8
        // reach the byte road undamaged.
        EXPECT_EQ(set.matchesUtf8(c.name, std::strlen(c.name)), c.expected);
    }
}

TEST(PatternSet, DefaultSetAgreesWithAnyOfItsPatterns)
{
    const PatternSet set(DefaultPatterns);
    for (const Case &c : Cases) {
        const QString name = q(c.name);
        // The row's expected value belongs to its own pattern and does not apply to the default
        // set: "abc" matches "a?c" but none of the defaults. The answer is worked out afresh as an
        // "or" over the whole list.
        bool any = false;
        for (const QString &p : DefaultPatterns)
            any = any || wildcardMatch(p, name);
        EXPECT_EQ(set.matches(name), any) << c.name;
        EXPECT_EQ(set.matchesUtf8(c.name, std::strlen(c.name)), any) << c.name;
    }
}

TEST(PatternSet, EmptySetMatchesNothing)
{
    const PatternSet set;
    EXPECT_FALSE(set.matches(u"a.tmp"));
    EXPECT_FALSE(set.matchesUtf8("a.tmp", 5));
    // A null string in the list acts as an empty pattern, which matches no name that has
    // characters. It must not turn into a pattern that matches everything.
    EXPECT_EQ(PatternSet(QStringList{QString()}).matches(u"a"), false);
}

TEST(PatternSet, FirstMatchFollowsListOrder)
{
    const PatternSet set(QStringList{"*.bak", "~*.*", "*.tmp"});
    // "~x.tmp" fits both "~*.*" at index 1 and "*.tmp" at index 2, and the lower index is the
    // answer. No match gives -1, since 0 is a valid index.
    EXPECT_EQ(set.firstMatch(u"~x.tmp"), 1);
    EXPECT_EQ(set.firstMatch(u"x.tmp"), 2);
    EXPECT_EQ(set.firstMatch(u"x.doc"), -1);
}

// Random patterns and names over a small alphabet with the characters that
// matter (case, dots, stars, marks, a non-ASCII letter): the compiled set and
// the reference matcher must never disagree.
TEST(PatternSet, AgreesWithTheMatcherOnRandomInput)
{
    // The seed is fixed, so a failure comes back on every run. Numbers are drawn with a plain
    // remainder because the results of the standard distributions differ between libraries.
    std::mt19937 rng(1998);
    const QStringList patternChars{"a", "A", "b", ".", "*", "?", "~", "\xc3\xa9", "$"};
    // Both cases of é are here so that folding beyond ASCII is exercised. The emoji takes two
    // UTF-16 units but counts as one character, and "*" in a name is an ordinary character.
    const QStringList nameChars{"a",
                                "A",
                                "b",
                                "B",
                                "k",
                                "s",
                                ".",
                                "~",
                                "\xc3\x89",
                                "\xc3\xa9",
                                "$",
                                "*",
                                "\xc5\xbf",
                                "\xe2\x84\xaa",
                                "\xf0\x9f\x98\x80"};
    auto make = [&](const QStringList &alphabet, int maxLength) {
        QString s;
        // The length runs from 0 to maxLength inclusive, so empty patterns and empty names turn up
        // too. It counts picks from the alphabet, and an emoji adds two units to the string for
        // one pick.
        const int n = int(rng() % unsigned(maxLength + 1));
        for (int i = 0; i < n; ++i)
            s += QString::fromUtf8(alphabet[int(rng() % unsigned(alphabet.size()))].toUtf8());
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        QStringList patterns;
        // One to four patterns, so the set is tried both alone and with several patterns
        // competing.
        for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i)
            patterns << make(patternChars, 6);
        const PatternSet set(patterns);
        for (int j = 0; j < 10; ++j) {
            const QString name = make(nameChars, 8);
            bool any = false;
            for (const QString &p : patterns)
                any = any || reference::match(p, name);
            // These bytes come from encoding a QString built of whole characters, so they are
            // well-formed. Damaged sequences are left to AgreesOnRawBytes.
            const QByteArray utf8 = name.toUtf8();
            ASSERT_EQ(set.matches(name), any)
                << patterns.join(',').toStdString() << " ~ " << utf8.toStdString();
            ASSERT_EQ(set.matchesUtf8(utf8.constData(), std::size_t(utf8.size())), any)
                << patterns.join(',').toStdString() << " ~ " << utf8.toStdString();
        }
    }
}

// How many characters a host name holds, for "?": every byte outside a
// well-formed sequence is one; a leading byte order mark is none, as in the
// name the window shows.
TEST(PatternSet, HostNamesCountCharactersOnce)
{
    // Literals are broken after a hex escape when the next letter is a hex digit: "\xbf" followed
    // directly by "a" would be read as one longer escape.
    const Case rows[] = {
        {"a",
         "\xef\xbb\xbf"
         "a",
         true},
        {"?a",
         "\xef\xbb\xbf"
         "a",
         false},
        {"a?b",
         "a\xef\xbb\xbf"
         "b",
         true}, // elsewhere it is a character
        {"?.tmp", "\xff.tmp", true},
        {"?.tmp", "\xff\xfe.tmp", false},
        {"??.tmp", "\xff\xfe.tmp", true},
        {"?.tmp", "\xe2\x84.tmp", false}, // a sequence cut short: two bytes, two
        {"??.tmp", "\xe2\x84.tmp", true},
        {"?.tmp", "\xc0\x80.tmp", false},     // an overlong form
        {"?.tmp", "\xed\xa0\x80.tmp", false}, // an encoded surrogate
        {"???.tmp", "\xed\xa0\x80.tmp", true},
        {"?.tmp", "\xf0\x9f\x98\x80.tmp", true},
        {"*.?", "x.\xff", true},
        {"*.?", "x.\xff\xff", false},
    };
    for (const Case &c : rows) {
        const PatternSet set(QStringList{q(c.pattern)});
        // Some of these names are not valid UTF-8, so the message prints them through
        // PrintToString, which escapes such bytes.
        EXPECT_EQ(set.matchesUtf8(c.name, std::strlen(c.name)), c.expected)
            << c.pattern << " ~ " << testing::PrintToString(std::string(c.name));
    }
}

// Raw host names, well-formed or not: the byte road must count characters
// (and replacement characters) exactly as QString::fromUtf8 does.
TEST(PatternSet, AgreesOnRawBytes)
{
    std::mt19937 rng(2026);
    // Pieces can also join into something new: "\xe2\x84" followed by "\x80" is a well-formed
    // three-byte character. "\xf4\x90\x80\x80" would lie beyond U+10FFFF, so it is malformed
    // although its length looks right.
    const char *pieces[] = {"a",
                            "K",
                            "S",
                            ".",
                            "~",
                            "\xc5\xbf",
                            "\xe2\x84\xaa",
                            "\xc3\xa9",
                            "\xff",
                            "\xc0\x80",
                            "\xed\xa0\x80",
                            "\xe2\x84",
                            "\xf4\x90\x80\x80",
                            "\xf0\x9f\x98\x80",
                            "\x80",
                            "\xef\xbb\xbf"};
    // Patterns with "?" notice a wrong character count; those with k and s meet the KELVIN SIGN
    // and the long s, which fold to these letters.
    const QStringList patternSets[] = {
        {"?", "??", "???"}, {"*.s", "k*"},     {"*s", "?k?"}, {"*.*"},
        {"~*.*", "*.?~?"},  {"a?", "*a?"},     {"*.", "?.*"}, {"\xc3\xa9*", "*\xe2\x84\xaa"},
        {"*.???", "??.?"},  {"~*.*a", "?*.*?"}};
    for (const QStringList &patterns : patternSets) {
        const PatternSet set(patterns);
        for (int round = 0; round < 2000; ++round) {
            std::string name;
            // Zero to five pieces, so the empty name is tried as well.
            for (int i = 0, n = int(rng() % 6); i < n; ++i)
                name += pieces[rng() % std::size(pieces)];
            // The decoded string sets the standard: the reference matcher sees what Qt makes of
            // the bytes, and matchesUtf8 has to agree with it from the bytes alone. This q hides
            // the helper of the same name.
            const QString q = QString::fromUtf8(name.data(), qsizetype(name.size()));
            bool any = false;
            for (const QString &p : patterns)
                any = any || reference::match(p, q);
            ASSERT_EQ(set.matchesUtf8(name.data(), name.size()), any)
                << patterns.join(',').toStdString() << " ~ " << testing::PrintToString(name);
        }
    }
}

} // namespace
