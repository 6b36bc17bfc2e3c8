#include "platform/paths/drivemap.h"
#include "platform/paths/expandpatterns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A drive C: in a temporary folder, with a file beside it (outside the drive)
// that no pattern may ever reach.
class ExpandPatternsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_c = m_tmp.filePath(QStringLiteral("c"));
        touch(m_tmp.filePath(QStringLiteral("outside.tmp")));
        mkdir(QStringLiteral("Dir/Sub"));
        mkdir(QStringLiteral("Dir/old.tmp")); // a folder whose name matches
        touch(QStringLiteral("Dir/A.TMP"));
        touch(QStringLiteral("Dir/b.tmp"));
        touch(QStringLiteral("Dir/keep.txt"));
        touch(QStringLiteral("top.tmp"));
        m_map = DriveMap::fromSpecText(QStringLiteral("C=") + m_c);
    }

    void mkdir(const QString &rel) { ASSERT_TRUE(QDir(m_c).mkpath(rel)); }
    void touch(const QString &rel)
    {
        QFile f(QDir(m_c).absoluteFilePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    QByteArray host(const QString &rel) const
    {
        return QFile::encodeName(QDir(m_c).absoluteFilePath(rel));
    }

    QStringList expand(const QString &text)
    {
        FoundPathList list;
        ExpandPatterns(list, text, m_map);
        m_last = list;
        QStringList paths;
        for (const FoundEntry &e : list.entries())
            paths << e.path;
        return paths;
    }

    QTemporaryDir m_tmp;
    QString m_c;
    DriveMap m_map;
    FoundPathList m_last;
};

TEST_F(ExpandPatternsTest, FormsDirectoryPartPlusNameAsSpelt)
{
    struct Case
    {
        const char *text;
        QStringList paths;
    };
    const Case cases[] = {
        // The directory part is kept as typed, the name as the file system
        // spells it.
        {"c:\\dir\\*.tmp", {"c:\\dir\\A.TMP", "c:\\dir\\b.tmp", "c:\\dir\\old.tmp"}},
        {"c:\\dir\\a.tmp", {"c:\\dir\\A.TMP"}},
        // Sub-folders are entries too; "." and ".." never are.
        {"c:\\dir\\*",
         {"c:\\dir\\A.TMP", "c:\\dir\\b.tmp", "c:\\dir\\keep.txt", "c:\\dir\\old.tmp",
          "c:\\dir\\Sub"}},
        {"c:\\dir\\s*", {"c:\\dir\\Sub"}},
        // Two patterns, one file: one entry.
        {"c:\\dir\\a.tmp,c:\\dir\\*.tmp,c:\\dir\\A.TMP",
         {"c:\\dir\\A.TMP", "c:\\dir\\b.tmp", "c:\\dir\\old.tmp"}},
        // Blanks separate patterns, a quoted stretch included.
        {"\"c:\\dir\\b.tmp c:\\top.tmp\"", {}},
        {"c:\\dir\\b.tmp c:\\top.tmp", {"c:\\dir\\b.tmp", "c:\\top.tmp"}},
        {"c:top.tmp", {"c:top.tmp"}},
        // "/" separates as a backslash does, and the entry is spelt as the walk
        // spells its paths, so an ignore entry can equal a walk's path.
        {"c:/dir/*.tmp", {"c:\\dir\\A.TMP", "c:\\dir\\b.tmp", "c:\\dir\\old.tmp"}},
        {"c:/dir\\b.tmp", {"c:\\dir\\b.tmp"}},
        // Nothing for missing names and folders, wildcards before the last
        // component, unmapped letters, and empty last components (which
        // must never list a folder's contents).
        {"c:\\dir\\none.tmp", {}},
        {"c:\\nofolder\\*.tmp", {}},
        {"c:\\*\\a.tmp", {}},
        {"q:\\*.*", {}},
        {"c:\\dir\\", {}},
        {"c:\\", {}},
        {"c:", {}},
        {",", {}},
        {"", {}},
        // ".." stops at the drive's root.
        {"c:\\..\\outside.tmp", {}},
        {"c:\\dir\\..\\..\\..\\outside.tmp", {}},
        {"c:\\dir\\..\\top.tmp", {"c:\\dir\\..\\top.tmp"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.text)), c.paths) << c.text;
}

TEST_F(ExpandPatternsTest, KeepsTheHostPathAndIdentity)
{
    ASSERT_EQ(expand(QStringLiteral("c:\\dir\\a.tmp")).size(), 1);
    const FoundEntry &e = m_last.at(0);
    EXPECT_EQ(e.hostPath, host(QStringLiteral("Dir/A.TMP")));
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(e.hostPath.constData(), &st), 0);
    EXPECT_EQ(e.ino, quint64(st.st_ino));
    EXPECT_EQ(e.dev, quint64(st.st_dev));
}

TEST_F(ExpandPatternsTest, CollectsAcrossCallsWithoutDuplicates)
{
    FoundPathList list;
    ExpandPatterns(list, QStringLiteral("c:\\dir\\b.tmp"), m_map);
    ExpandPatterns(list, QStringLiteral("C:\\DIR\\B.TMP,c:\\top.tmp"), m_map);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).path, QStringLiteral("c:\\dir\\b.tmp")); // first spelling kept
    EXPECT_TRUE(list.contains(QStringLiteral("C:\\Dir\\B.tmp")));
    EXPECT_EQ(list.paths().count(), 2);
}

TEST_F(ExpandPatternsTest, EachEntryKeepsThePatternThatNamedItFirst)
{
    // Patterns are taken in sorted order, so "c:\dir\*.tmp" names A.TMP
    // before "c:\dir\a.tmp" does; the later pattern leaves it as it was.
    FoundPathList list;
    ExpandPatterns(list, QStringLiteral("c:\\dir\\a.tmp,c:\\dir\\*.tmp"), m_map);
    ExpandPatterns(list, QStringLiteral("c:\\top.tmp"), m_map);
    const QStringList expected[] = {
        {"c:\\dir\\A.TMP", "c:\\dir\\*.tmp"},
        {"c:\\dir\\b.tmp", "c:\\dir\\*.tmp"},
        {"c:\\dir\\old.tmp", "c:\\dir\\*.tmp"},
        {"c:\\top.tmp", "c:\\top.tmp"},
    };
    ASSERT_EQ(list.count(), int(std::size(expected)));
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ((QStringList{list.at(i).path, list.patternAt(i)}), expected[i]) << i;
}

TEST_F(ExpandPatternsTest, TwinsAreNamedByTheListsRule)
{
    touch(QStringLiteral("Dir/a.tmp")); // beside A.TMP
    mkdir(QStringLiteral("dir"));       // beside Dir
    touch(QStringLiteral("dir/z.tmp"));
    const auto relative = [&](const FoundEntry &e) {
        return QString::fromUtf8(e.hostPath.mid(QFile::encodeName(m_c).size() + 1));
    };

    // A list of files to delete names a file only unmistakably.
    const struct
    {
        const char *text;
        QStringList hosts;
        QStringList unclear;
    } deleting[] = {
        {"c:\\Dir\\A.TMP", {"Dir/A.TMP"}, {}},
        {"c:\\Dir\\a.tmp", {"Dir/a.tmp"}, {}},
        {"c:\\Dir\\A.tmp,c:\\Dir\\b.tmp", {"Dir/b.tmp"}, {"c:\\Dir\\A.tmp"}},
        {"c:\\DIR\\z.tmp", {}, {"c:\\DIR\\z.tmp"}},
        {"c:\\dir\\*.tmp", {"dir/z.tmp"}, {}},
        {"c:\\DIR\\none.tmp", {}, {"c:\\DIR\\none.tmp"}},
    };
    for (const auto &c : deleting) {
        FoundPathList list;
        QStringList unclear;
        ExpandPatterns(list, QString::fromUtf8(c.text), m_map, ExpandRules{}, &unclear);
        QStringList hosts;
        for (const FoundEntry &e : list.entries())
            hosts << relative(e);
        EXPECT_EQ(hosts, c.hosts) << c.text;
        EXPECT_EQ(unclear, c.unclear) << c.text;
    }

    // A list of files to keep names every twin.
    ExpandRules keeping;
    keeping.twins = CaseTwins::All;
    const struct
    {
        const char *pattern;
        QStringList hosts;
    } protecting[] = {
        {"c:\\Dir\\A.tmp", {"Dir/A.TMP", "Dir/a.tmp"}},
        {"c:\\DIR\\z.tmp", {"dir/z.tmp"}},
        {"c:\\DIR\\*.tmp", {"Dir/A.TMP", "Dir/a.tmp", "Dir/b.tmp", "Dir/old.tmp", "dir/z.tmp"}},
    };
    for (const auto &c : protecting) {
        FoundPathList list;
        QStringList unclear;
        QStringList hosts;
        for (const FoundEntry &e :
             expandPattern(list, QString::fromUtf8(c.pattern), m_map, keeping, &unclear))
            hosts << relative(e);
        hosts.sort();
        EXPECT_EQ(hosts, c.hosts) << c.pattern;
        EXPECT_TRUE(unclear.isEmpty()) << c.pattern;
    }
}

TEST_F(ExpandPatternsTest, PosixPatternsGiveDrivePaths)
{
    const QString pattern = QDir(m_c).absoluteFilePath(QStringLiteral("Dir/*.tmp"));
    EXPECT_EQ(expand(pattern),
              (QStringList{"C:\\Dir\\A.TMP", "C:\\Dir\\b.tmp", "C:\\Dir\\old.tmp"}));
    EXPECT_EQ(m_last.at(0).hostPath, host(QStringLiteral("Dir/A.TMP")));
}

TEST_F(ExpandPatternsTest, BareNamesComeFromTheWorkingFolder)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QDir(m_c).absoluteFilePath(QStringLiteral("Dir"))));
    const QStringList paths = expand(QStringLiteral("*.tmp"));
    QDir::setCurrent(before);
    EXPECT_EQ(paths, (QStringList{"A.TMP", "b.tmp", "old.tmp"}));
    ASSERT_EQ(m_last.count(), 3);
    EXPECT_EQ(m_last.at(1).hostPath, host(QStringLiteral("Dir/b.tmp")));
}

} // namespace
