/*
 * Checks compareText, which orders two strings, and sortKeyOf, whose byte keys must give the same
 * order. The results are held against a fixed table, against each other on random strings, and
 * against the same comparisons made in two threads. The expected orders depend on the locale,
 * which is therefore set before the tests run.
 */
#include "core/collate.h"

#include <gtest/gtest.h>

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
