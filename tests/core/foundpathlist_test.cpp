// The ignore and forced-delete lists: sorted the way the result list compares
// paths, each path once with the first spelling, and the pattern that named
// an entry kept beside it wherever later entries land.
#include "core/foundpathlist.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const bool localePinned = (setenv("LC_ALL", "en_US.UTF-8", 1), true);

FoundEntry entry(const QString &path)
{
    FoundEntry e;
    e.path = path;
    e.hostPath = path.toUtf8();
    return e;
}

TEST(FoundPathList, KeepsEntriesSortedWithTheirPatterns)
{
    ASSERT_TRUE(localePinned);
    const struct
    {
        const char *path;
        const char *pattern;
        bool added;
    } adds[] = {
        {"C:\\m.tmp", "C:\\m*", true},     {"C:\\d.tmp", "C:\\d*", true}, // before the one held
        {"C:\\x.tmp", "", true},                                          // after both
        {"C:\\M.TMP", "C:\\*.TMP", false}, // the same path in other letters
        {"C:\\g.tmp", "C:\\g.tmp", true},  // between two
        {"C:\\a.tmp", "C:\\?.tmp", true},  // first of all
        {"c:\\X.tmp", "C:\\x*", false},
    };
    FoundPathList list;
    for (const auto &a : adds) {
        EXPECT_EQ(list.add(entry(QString::fromLatin1(a.path)), QString::fromLatin1(a.pattern)),
                  a.added)
            << a.path;
    }
    const struct
    {
        const char *path;
        const char *pattern;
    } rows[] = {
        {"C:\\a.tmp", "C:\\?.tmp"}, {"C:\\d.tmp", "C:\\d*"}, {"C:\\g.tmp", "C:\\g.tmp"},
        {"C:\\m.tmp", "C:\\m*"},    {"C:\\x.tmp", ""},
    };
    ASSERT_EQ(list.count(), int(std::size(rows)));
    QStringList paths;
    for (int i = 0; i < list.count(); ++i) {
        EXPECT_EQ(list.at(i).path.toStdString(), rows[i].path) << i;
        // the entry that was kept is the first one, host path and all
        EXPECT_EQ(list.at(i).hostPath.toStdString(), rows[i].path) << i;
        EXPECT_EQ(list.patternAt(i).toStdString(), rows[i].pattern) << i;
        EXPECT_EQ(list.entries().at(i).path, list.at(i).path);
        paths << QString::fromLatin1(rows[i].path);
    }
    EXPECT_EQ(list.paths().toStringList(), paths);
    EXPECT_TRUE(list.contains(QStringLiteral("c:\\G.TMP")));
    EXPECT_FALSE(list.contains(QStringLiteral("C:\\h.tmp")));
    EXPECT_FALSE(list.contains(QStringLiteral("C:\\g.tm")));
}

TEST(FoundPathList, ClearEmptiesEntriesAndPatternsTogether)
{
    FoundPathList list;
    list.add(entry(QStringLiteral("C:\\b.tmp")), QStringLiteral("old b"));
    list.add(entry(QStringLiteral("C:\\c.tmp")), QStringLiteral("old c"));
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.contains(QStringLiteral("C:\\b.tmp")));
    ASSERT_TRUE(list.add(entry(QStringLiteral("C:\\z.tmp")), QStringLiteral("new")));
    ASSERT_TRUE(list.add(entry(QStringLiteral("C:\\a.tmp"))));
    EXPECT_EQ(list.patternAt(0), QString());
    EXPECT_EQ(list.patternAt(1), QStringLiteral("new"));
}

} // namespace
