// The result list sorts by keys it makes once per row; whatever the rows,
// the order they give is the order of the list's row comparison, and rows
// the comparison calls equal keep the order they came in.
#include "components/filelistmodel.h"

#include "widgettest_helper.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <numeric>
#include <vector>

namespace {

[[maybe_unused]] ::testing::Environment *const appEnvironment =
    addApplicationEnvironment("filelistsort_test");

struct Folder
{
    const char16_t *windows;
    const char *host;
};

// Folders whose names differ in letter case alone, in Unicode form alone, or
// not at all on different drives, each a folder of its own on the host.
const Folder Folders[] = {
    {u"C:\\", "/c/"},
    {u"C:\\Temp\\", "/c/Temp/"},
    {u"C:\\TEMP\\", "/c/TEMP/"},
    {u"D:\\Temp\\", "/d/Temp/"},
    {u"C:\\Caf\u00e9\\", "/c/Caf\xc3\xa9/"},
    {u"C:\\Cafe\u0301\\", "/c/Cafe\xcc\x81/"},
    {u"C:\\_x\\", "/c/_x/"},
};

// Pieces of names: case twins in and beyond ASCII, one letter precomposed and
// decomposed, characters that sort around the letters, and extensions that
// give the rows different type names.
const char16_t *const Pieces[] = {
    u"a",      u"A",      u"b",      u"B",    u"z",    u"\u00e9", u"e\u0301",    u"\u00c9",
    u"\u00e4", u"\u00c4", u"\u00df", u"_",    u"~",    u"1",      u"-",          u" ",
    u"\u4e2d", u".tmp",   u".TMP",   u".bak", u".txt", u".$$$",   u"\U0001F600",
};

const qint64 Sizes[] = {0, 1, 2, 511, 4096, qint64(1) << 32, std::numeric_limits<qint64>::max()};

template <typename T, std::size_t N> const T &pick(QRandomGenerator &rng, const T (&items)[N])
{
    return items[rng.bounded(int(N))];
}

QString randomName(QRandomGenerator &rng)
{
    QString name;
    const int pieces = 1 + int(rng.bounded(4));
    for (int i = 0; i < pieces; ++i)
        name += QString::fromUtf16(pick(rng, Pieces));
    return name;
}

// The next row's twin of an earlier one: the same name in other letter case
// or Unicode form, or the same name in another folder.
QString twinOf(const QString &name, QRandomGenerator &rng)
{
    switch (rng.bounded(3)) {
    case 0:
        return name.toUpper();
    case 1:
        return name.normalized(QString::NormalizationForm_D);
    default:
        return name.normalized(QString::NormalizationForm_C);
    }
}

FoundEntry randomEntry(QRandomGenerator &rng, const std::vector<FoundEntry> &earlier)
{
    FoundEntry e;
    const Folder &folder = pick(rng, Folders);
    QString name;
    if (!earlier.empty() && rng.bounded(3) == 0)
        name = twinOf(earlier[rng.bounded(int(earlier.size()))].name(), rng);
    else
        name = randomName(rng);
    e.path = QString::fromUtf16(folder.windows) + name;
    e.hostPath = QByteArray(folder.host) + name.toUtf8();
    switch (rng.bounded(8)) {
    case 0: // a host name that is no UTF-8: the caption shows replacement characters
        e.hostPath = QByteArray(folder.host) + name.toUtf8() + "\xff";
        e.path = QString::fromUtf16(folder.windows) +
                 QString::fromUtf8(e.hostPath.mid(e.hostPath.lastIndexOf('/') + 1));
        break;
    case 1: // a Windows name that is not the host name's spelling
        e.hostPath = QByteArray(folder.host) + "other";
        break;
    default:
        break;
    }
    e.size = rng.bounded(2) ? pick(rng, Sizes) : qint64(rng.bounded(1000));
    // Many rows within a few minutes (several in one shown minute), some
    // years apart, a few before 1970; a day of the clock change included.
    const qint64 base = rng.bounded(2) ? 1067131800 : 920815536;
    e.mtimeSec = base + qint64(rng.bounded(600)) - 300;
    if (rng.bounded(6) == 0)
        e.mtimeSec = qint64(rng.generate64() % 4000000000ull) - 500000000;
    e.attributes = rng.bounded(256);
    e.ino = earlier.size() + 1; // the row's identity for the test
    return e;
}

// The rows' identities in list order.
std::vector<quint64> order(const FileListModel &model)
{
    std::vector<quint64> out;
    for (qsizetype r = 0; r < model.count(); ++r)
        out.push_back(model.entry(r).ino);
    return out;
}

class FileListSortTest : public ::testing::Test
{
protected:
    // A zone with a clock change: an hour of local times comes twice.
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(FileListSortTest, SortKeysOrderRowsAsTheRowComparisonDoes)
{
    QRandomGenerator rng(1998);
    for (int round = 0; round < 40; ++round) {
        std::vector<FoundEntry> entries;
        const int rows = 2 + int(rng.bounded(120));
        for (int i = 0; i < rows; ++i)
            entries.push_back(randomEntry(rng, entries));
        for (int column = 0; column < FileListModel::ColumnCount + 1; ++column) {
            for (bool ascending : {true, false}) {
                FileListModel model;
                for (const FoundEntry &e : entries)
                    model.append(e);
                // The order a stable sort by the row comparison gives.
                std::vector<qsizetype> byCompare(entries.size());
                std::iota(byCompare.begin(), byCompare.end(), 0);
                std::stable_sort(byCompare.begin(), byCompare.end(), [&](qsizetype x, qsizetype y) {
                    const int c = model.compareRows(x, y, column);
                    return ascending ? c < 0 : c > 0;
                });
                std::vector<quint64> expected;
                for (qsizetype r : byCompare)
                    expected.push_back(entries[std::size_t(r)].ino);

                model.sortBy(column, ascending);
                ASSERT_EQ(order(model), expected) << "round " << round << ", column " << column
                                                  << (ascending ? " ascending" : " descending");
                // Sorted again the same way, nothing moves.
                model.sortBy(column, ascending);
                ASSERT_EQ(order(model), expected) << "round " << round << ", column " << column;
            }
        }
    }
}

} // namespace
