#include "core/collate.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <QRandomGenerator>
#include <QStringList>
#include <thread>
#include <vector>

namespace {

// The comma expression runs setenv during static initialisation, before a test can compare texts;
// the 1 replaces a value already in the environment.
const bool localePinned = (setenv("LC_ALL", "en_US.UTF-8", 1), true);

// Only the sign of a comparison is checked, not its size.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(Collate, UsesThePinnedLocale)
{
    EXPECT_EQ(collationLocale(), QByteArray("en_US"));
}

struct OrderCase
{
    const char16_t *a;
    const char16_t *b;
    int order;
};

TEST(Collate, Order)
{
    const OrderCase cases[] = {
        {u"abc", u"ABC", 0},
        {u"*.TMP", u"*.tmp", 0},
        {u"*.bak", u"*.TMP", -1},
        {u"*.gif", u"*.jpg", -1},
        {u"", u"a", -1},
        {u"a", u"b", -1},
        {u"B", u"a", 1},
        {u"e", u"\u00e9", -1}, // accents count
        {u"\u00e9", u"f", -1}, // and sort beside their letter
        {u"\u00c9T\u00c9", u"\u00e9t\u00e9", 0},
        {u"x.tmp", u"x\u200b.tmp", -1}, // not equal, though the collation ignores it
    };
    for (const OrderCase &c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        // Swapped arguments must give the opposite sign, or sorting would depend on which text
        // comes first.
        EXPECT_EQ(sign(compareText(a, b)), c.order) << a.toStdString() << " vs " << b.toStdString();
        EXPECT_EQ(sign(compareText(b, a)), -c.order)
            << b.toStdString() << " vs " << a.toStdString();
    }
}

QString randomText(QRandomGenerator &rng)
{
    // Case pairs, accented letters, a combining accent and a zero-width space make near-equal
    // texts likely among strings of 0 to 5 characters. The - 1 leaves out the terminating zero.
    static const char16_t alphabet[] = u"aAbBeE\u00e9\u00c9.*~?_ \u200b\u0301\u00df";
    const int n = int(rng.bounded(6));
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QChar(alphabet[rng.bounded(int(std::size(alphabet) - 1))]));
    return s;
}

// Sorting by sort keys gives the order of compareText, and equal keys mean
// equal texts.
TEST(Collate, SortKeysAgreeWithCompare)
{
    // The fixed seed gives the same 3000 pairs on each run.
    QRandomGenerator rng(1998);
    for (int i = 0; i < 3000; ++i) {
        const QString a = randomText(rng), b = randomText(rng);
        const QByteArray ka = sortKeyOf(a), kb = sortKeyOf(b);
        // The shared length is compared first as unsigned bytes; if that is equal, the shorter key
        // comes first.
        const int common =
            std::memcmp(ka.constData(), kb.constData(), size_t(std::min(ka.size(), kb.size())));
        const int byKey = common != 0 ? sign(common) : sign(int(ka.size() - kb.size()));
        ASSERT_EQ(byKey, sign(compareText(a, b))) << a.toStdString() << " vs " << b.toStdString();
    }
}

// Each thread has its own collator; they give the answers of the main thread.
TEST(Collate, ThreadsAgree)
{
    const QStringList words{"*.TMP", "*.bak", "\u00e9t\u00e9", "~*.*", "backup*.wbk", "ETE"};
    std::vector<int> expected;
    for (const QString &a : words) {
        for (const QString &b : words)
            expected.push_back(sign(compareText(a, b)));
    }
    // Each thread counts in its own variable and only reads the shared lists, so no lock is
    // needed. The loops must run in the order that filled expected, since i just counts up.
    auto run = [&](int *mismatches) {
        for (int round = 0; round < 500; ++round) {
            size_t i = 0;
            for (const QString &a : words) {
                for (const QString &b : words)
                    *mismatches += sign(compareText(a, b)) != expected[i++];
            }
        }
    };
    int m1 = 0, m2 = 0;
    std::thread t1(run, &m1), t2(run, &m2);
    // The counters may be read only after both threads have ended.
    t1.join();
    t2.join();
    EXPECT_EQ(m1 + m2, 0);
}

} // namespace

namespace {

// Names of printable ASCII as a folder may hold them: letters of both cases,
// digits, blanks and punctuation, often sharing a start (versions, copies).
QByteArray randomAsciiName(QRandomGenerator &rng)
{
    static const char alphabets[][40] = {
        "aAbBzZ", "0123456789", " -_.~", "!\"#$%&'()*+,/:;<=>?@", "[\\]^`{|}", "aA1.-_ zZ9"};
    const char *alphabet = alphabets[rng.bounded(int(std::size(alphabets)))];
    const int size = int(std::strlen(alphabet));
    QByteArray name;
    for (int i = 0, n = rng.bounded(0, 9); i < n; ++i)
        name += alphabet[rng.bounded(size)];
    return name;
}

// The order of the folder sort's fast path is compareText's on every pair of
// printable ASCII names, ties (letter case alone) included, and a list sorted
// either way (ties by bytes) comes out the same.
TEST(Collate, AsciiOrderAgreesWithCompareText)
{
    const AsciiOrder *order = AsciiOrder::current();
    ASSERT_NE(order, nullptr) << "the fast path is off in " << collationLocale().constData();
    QRandomGenerator rng(2027);
    std::vector<QByteArray> names;
    for (int i = 0; i < 4000; ++i) {
        QByteArray name = randomAsciiName(rng);
        // Half of them near another one: one character changed or added.
        if (!names.empty() && rng.bounded(2)) {
            name = names[std::size_t(rng.bounded(int(names.size())))];
            const char extra = char(rng.bounded(0x20, 0x7f));
            if (name.isEmpty() || rng.bounded(2))
                name.insert(rng.bounded(int(name.size()) + 1), extra);
            else
                name[rng.bounded(int(name.size()))] = extra;
        }
        ASSERT_TRUE(AsciiOrder::isPrintableAscii(name.constData(), std::size_t(name.size())));
        names.push_back(name);
    }
    auto fast = [&](const QByteArray &a, const QByteArray &b) {
        return order->compare(a.constData(), std::size_t(a.size()), b.constData(),
                              std::size_t(b.size()));
    };
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const QByteArray &a = names[i];
        const QByteArray &b = names[i + 1];
        ASSERT_EQ(sign(fast(a, b)),
                  sign(compareText(QString::fromLatin1(a), QString::fromLatin1(b))))
            << '"' << a.constData() << "\" vs \"" << b.constData() << '"';
    }
    std::vector<QByteArray> byFast = names;
    std::vector<QByteArray> byCollator = names;
    std::sort(byFast.begin(), byFast.end(), [&](const QByteArray &a, const QByteArray &b) {
        const int c = fast(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    std::sort(byCollator.begin(), byCollator.end(), [](const QByteArray &a, const QByteArray &b) {
        const int c = compareText(QString::fromLatin1(a), QString::fromLatin1(b));
        return c != 0 ? c < 0 : a < b;
    });
    EXPECT_EQ(byFast, byCollator);
}

// The fast path takes root's order of printable ASCII to be one character
// after another and looks only at a locale's own rules: no contraction of
// ASCII characters alone, and no expansion of one, in the ICU installed.
TEST(Collate, RootHasNoAsciiContractionsOrExpansions)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *root = ucol_open("", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    USet *contractions = uset_openEmpty();
    USet *expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(root, contractions, expansions, true, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (USet *set : {contractions, expansions}) {
        UChar text[64];
        for (int32_t i = 0, n = uset_getItemCount(set); i < n; ++i) {
            UChar32 start = 0;
            UChar32 end = 0;
            status = U_ZERO_ERROR;
            const int32_t length = uset_getItem(set, i, &start, &end, text, 64, &status);
            ASSERT_TRUE(U_SUCCESS(status));
            if (length == 0) {
                EXPECT_TRUE(end < 0x20 || start > 0x7e) << start << "-" << end;
                continue;
            }
            const bool allAscii = std::all_of(text, text + std::min<int32_t>(length, 64),
                                              [](UChar u) { return u >= 0x20 && u <= 0x7e; });
            EXPECT_FALSE(allAscii) << QString::fromUtf16(reinterpret_cast<const char16_t *>(text),
                                                         std::min<int32_t>(length, 64))
                                          .toStdString();
        }
    }
    uset_close(contractions);
    uset_close(expansions);
    ucol_close(root);
}

// Where the collation joins or splits ASCII letters, there is no fast path.
TEST(Collate, AsciiOrderOnlyWhereLettersCollateOneByOne)
{
    const struct
    {
        const char *locale;
        bool available;
    } cases[] = {{"root", true},
                 {"en_US", true},
                 {"de", true},
                 {"da", false},                        // "aa" sorts as one letter after "z"
                 {"cs", false},                        // "ch" is one letter after "h"
                 {"es@collation=traditional", false}}; // "ch" and "ll"
    for (const auto &c : cases)
        EXPECT_EQ(AsciiOrder::availableFor(c.locale), c.available) << c.locale;
}

} // namespace
