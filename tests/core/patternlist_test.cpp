#include "core/collate.h"
#include "core/commatext.h"
#include "core/patternlist.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The order of the lists depends on the collation locale.
const bool localePinned = (setenv("LC_ALL", "en_US.UTF-8", 1), true);

QString q(const char16_t *s)
{
    return QString::fromUtf16(s);
}

struct SplitCase
{
    const char16_t *text;
    QStringList items;
};

TEST(CommaText, Split)
{
    const SplitCase cases[] = {
        {u"", {}},
        {u"   ", {}},
        {u"a", {"a"}},
        {u"a,b", {"a", "b"}},
        {u"*.jpg, *.gif", {"*.jpg", "*.gif"}},
        {u"  a  ,  b  ", {"a", "b"}},
        {u"a b", {"a", "b"}},          // an unquoted blank splits
        {u"a\tb\nc", {"a", "b", "c"}}, // so does any code 1..32
        {u"a,,b", {"a", "", "b"}},     // empty item
        {u",a", {"", "a"}},
        {u"a,", {"a"}},             // nothing after the last comma
        {u"a, ,b", {"a", "", "b"}}, // blanks after a comma are skipped, then an empty item
        {u"\"\"", {""}},
        {u"\"a b\",c", {"a b", "c"}},
        {u"\"a,b\"", {"a,b"}},
        {u"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {u"\"open, runs to the end", {"open, runs to the end"}},
        {u"\"ends on a doubled quote\"\"", {"ends on a doubled quote\""}},
        {u"x\"y", {"x\"y"}},     // a quote inside a plain item is plain
        {u"\"a\"b", {"a", "b"}}, // text right after a closing quote is the next item
        {u"\"a\" , b", {"a", "b"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(splitCommaText(q(c.text)), c.items) << q(c.text).toStdString();
}

struct JoinCase
{
    QStringList items;
    const char16_t *text;
};

TEST(CommaText, Join)
{
    const JoinCase cases[] = {
        {{}, u""},
        {{""}, u"\"\""},
        {{"", "a"}, u",a"},
        {{"a", ""}, u"a,"},
        {{"a", "b"}, u"a,b"},
        {{"a b"}, u"\"a b\""},
        {{"a,b"}, u"\"a,b\""},
        {{"say \"hi\""}, u"\"say \"\"hi\"\"\""},
        {{"tab\there"}, u"\"tab\there\""},
        {{"\x01"}, u"\"\x01\""},
        {{"!"}, u"!"}, // code 33 needs no quotes
    };
    for (const JoinCase &c : cases)
        EXPECT_EQ(joinCommaText(c.items), q(c.text)) << q(c.text).toStdString();
}

// A list with at most one empty item, and that one first (as a sorted list
// keeps it), reads back from its comma text as the same items.
TEST(CommaText, RoundTrip)
{
    const QStringList lists[] = {
        {"", "a b", "\"", ",", "\"\"", " lead", "trail ", "x\"y\"z"},
        {""},
        {"\"open"},
        {"\x1f", "\n"},
    };
    for (const QStringList &items : lists)
        EXPECT_EQ(splitCommaText(joinCommaText(items)), items)
            << joinCommaText(items).toStdString();
}

struct NormaliseCase
{
    const char16_t *stored;
    const char16_t *written;
};

TEST(PatternList, NormalisesCommaText)
{
    const NormaliseCase cases[] = {
        {u"*.jpg, *.gif", u"*.gif,*.jpg"},
        {u"*.TMP,*.bak,*.tmp", u"*.bak,*.TMP"},
        {u"*.tmp,*.TMP", u"*.tmp"},
        {u"b,a,,c", u",a,b,c"}, // the empty pattern sorts first
        {u"\"\"", u"\"\""},
        {u"\"\",\"\"", u"\"\""},
        {u"", u""},
        {u"a b", u"a,b"},
        {u"\"a b\"", u"\"a b\""},
        {u"*.fts,*.gid", u"*.fts,*.gid"},
        {u"*.gid,*.fts,*.GID", u"*.fts,*.gid"},
        {u"é,e,E,É", u"e,é"},
    };
    for (const NormaliseCase &c : cases)
        EXPECT_EQ(PatternList(q(c.stored)).commaText(), q(c.written)) << q(c.stored).toStdString();
}

TEST(PatternList, NormalDefaultsStaySixteen)
{
    const PatternList list(QStringLiteral("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,"
                                          "*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,*.$$$,*.ncb"));
    EXPECT_EQ(list.count(), 16);
    for (int i = 1; i < list.count(); ++i)
        EXPECT_LT(compareText(list.at(i - 1), list.at(i)), 0) << i;
    // Reading its own text back changes nothing.
    EXPECT_EQ(PatternList(list.commaText()).toStringList(), list.toStringList());
}

TEST(PatternList, AddKeepsFirstSpellingAndOrder)
{
    PatternList list;
    EXPECT_TRUE(list.add("*.Tmp"));
    EXPECT_TRUE(list.add("*.bak"));
    EXPECT_FALSE(list.add("*.TMP"));
    EXPECT_FALSE(list.add("*.tmp"));
    EXPECT_TRUE(list.add("*.aps"));
    EXPECT_EQ(list.toStringList(), QStringList({"*.aps", "*.bak", "*.Tmp"}));
}

TEST(PatternList, FindBisects)
{
    PatternList list(QStringLiteral("c:\\b,C:\\D,c:\\f"));
    int index = -1;
    EXPECT_TRUE(list.find("C:\\B", &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.find("c:\\d", &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.find("c:\\e", &index));
    EXPECT_EQ(index, 2); // where it would go
    EXPECT_FALSE(list.find("c:\\z", &index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(list.find("c:\\a", &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.contains("C:\\F"));
    EXPECT_FALSE(PatternList().contains(""));
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

// Two file names that the collation alone would call equal are both kept.
TEST(PatternList, KeepsNamesThatDifferInIgnorableCharacters)
{
    PatternList list;
    EXPECT_TRUE(list.add(q(u"x.tmp")));
    EXPECT_TRUE(list.add(q(u"x\u200b.tmp"))); // zero-width space
    EXPECT_TRUE(list.add(q(u"\u00e9.tmp")));  // é precomposed
    EXPECT_TRUE(list.add(q(u"e\u0301.tmp"))); // e + combining acute
    EXPECT_FALSE(list.add(q(u"X\u200B.TMP")));
    EXPECT_EQ(list.count(), 4);
    EXPECT_TRUE(list.contains(q(u"\u00c9.TMP")));
}

} // namespace
