// The unattended run as a user starts it: purlox98 <mask> [switches] -autodel.
#include "sandbox_helper.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A tree with one of every kind of entry the default patterns meet.
void buildMixedTree(const Sandbox &box)
{
    box.write(QStringLiteral("x.tmp"));
    box.write(QStringLiteral("~abc.txt"));
    box.write(QStringLiteral("Report.BAK"), "report");
    box.write(QStringLiteral("keep.txt"));
    box.write(QStringLiteral(".hidden.tmp"));
    box.write(QStringLiteral("ro.tmp"));
    box.chmod(QStringLiteral("ro.tmp"), 0444);
    box.write(QStringLiteral("empty.tmp"), QByteArray());
    box.mkfifo(QStringLiteral("fifo.tmp"));
    box.write(QStringLiteral("target.txt"), "target content");
    box.symlink(box.onC(QStringLiteral("target.txt")), QStringLiteral("link.tmp"));
    // A link to a folder outside the drive: listed (and deleted) as itself,
    // never entered.
    QDir().mkpath(box.root() + QStringLiteral("/outside"));
    QFile f(box.root() + QStringLiteral("/outside/inside.tmp"));
    f.open(QIODevice::WriteOnly);
    f.write("outside");
    f.close();
    box.symlink(box.root() + QStringLiteral("/outside"), QStringLiteral("dirlink.tmp"));
    box.mkdir(QStringLiteral("old.bak"));
    box.write(QStringLiteral("old.bak/inner.tmp"));
    box.mkdir(QStringLiteral(".hid"));
    box.write(QStringLiteral(".hid/deep.$$$"));
    box.write(QStringLiteral("Sub/CASE.tmp"), "upper");
    box.write(QStringLiteral("Sub/case.tmp"), "lower");
}

// What the default settings leave of that tree: hidden, read-only, empty and
// system (FIFO) files are ignored; folders and link targets are never touched.
const QStringList MixedSurvivors = {
    ".hid/",    ".hidden.tmp", "empty.tmp", "fifo.tmp",   "keep.txt",
    "old.bak/", "ro.tmp",      "Sub/",      "target.txt",
};
const QStringList MixedRemoved = {
    ".hid/deep.$$$",
    "dirlink.tmp",
    "link.tmp",
    "old.bak/inner.tmp",
    "Report.BAK",
    "x.tmp",
    "~abc.txt",
    // Case-distinct names are two files, each reached through its own path.
    "Sub/CASE.tmp",
    "Sub/case.tmp",
};

class Unattended : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_box.isValid()); }

    void expectCleanExit(const Sandbox::Run &run)
    {
        ASSERT_TRUE(run.finished) << "the program did not end: " << run.output.constData();
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    }

    // Whatever left the drive went to the trash, and nothing else is there.
    void expectGoneEqualsTrashed(const QStringList &before)
    {
        QStringList gone;
        for (const QString &rel : before) {
            if (!rel.endsWith(u'/') && !m_box.exists(rel))
                gone << m_box.onC(rel);
        }
        gone.sort();
        EXPECT_EQ(m_box.trashList(), gone);
    }

    // The mixed tree after a run with the default settings: what they take is
    // gone, the rest and every link's target are as they were.
    void expectMixedTreeCleaned()
    {
        for (const QString &rel : MixedRemoved)
            EXPECT_FALSE(m_box.exists(rel)) << rel.toStdString();
        for (const QString &rel : MixedSurvivors)
            EXPECT_TRUE(m_box.exists(rel)) << rel.toStdString();
        EXPECT_EQ(m_box.read(QStringLiteral("target.txt")), "target content");
        EXPECT_TRUE(QFile::exists(m_box.root() + QStringLiteral("/outside/inside.tmp")));
    }

    Sandbox m_box;
};

TEST_F(Unattended, DefaultPatternsGoToTheTrash)
{
    buildMixedTree(m_box);
    const QStringList before = m_box.tree();
    expectCleanExit(m_box.run({QStringLiteral("\\"), QStringLiteral("-autodel")}));

    expectMixedTreeCleaned();
    expectGoneEqualsTrashed(before);
    EXPECT_EQ(m_box.hiveValue(QStringLiteral("DirectoryMask")), QStringLiteral("\\"));
}

TEST_F(Unattended, PlainDeleteLeavesTheTrashEmpty)
{
    buildMixedTree(m_box);
    m_box.writeHive({QStringLiteral("\"UseRecycleBin\"=\"0\"")});
    expectCleanExit(m_box.run({QStringLiteral("\\"), QStringLiteral("-autodel")}));

    expectMixedTreeCleaned();
    EXPECT_TRUE(m_box.trashList().isEmpty());
    EXPECT_EQ(m_box.hiveValue(QStringLiteral("UseRecycleBin")), QStringLiteral("0"));
}

TEST_F(Unattended, IgnoredKindsAreTakenWhenTheOptionsAreOff)
{
    buildMixedTree(m_box);
    m_box.writeHive({QStringLiteral("\"IgnoreHiddenFiles\"=\"0\""),
                     QStringLiteral("\"IgnoreReadOnlyFiles\"=\"0\""),
                     QStringLiteral("\"IgnoreZeroLengthFiles\"=\"0\"")});
    const QStringList before = m_box.tree();
    expectCleanExit(m_box.run({QStringLiteral("\\"), QStringLiteral("-autodel")}));

    for (const char *rel : {".hidden.tmp", "ro.tmp", "empty.tmp", "x.tmp"})
        EXPECT_FALSE(m_box.exists(QString::fromUtf8(rel))) << rel;
    EXPECT_TRUE(m_box.exists(QStringLiteral("fifo.tmp"))); // system files still ignored
    EXPECT_TRUE(m_box.exists(QStringLiteral("old.bak/")));
    expectGoneEqualsTrashed(before);
}

TEST_F(Unattended, SwitchesInCapitals)
{
    buildMixedTree(m_box);
    m_box.write(QStringLiteral("Forced.TXT"), "forced");
    const QStringList before = m_box.tree();
    expectCleanExit(m_box.run({QStringLiteral("\\"), QStringLiteral("-IGNORE=C:\\SUB\\*.TMP"),
                               QStringLiteral("-Delete=C:\\FORCED.TXT,C:\\OLD.BAK"),
                               QStringLiteral("-AUTODEL")}));

    // The forced file is listed and deleted; the forced folder never is.
    EXPECT_FALSE(m_box.exists(QStringLiteral("Forced.TXT")));
    EXPECT_TRUE(m_box.exists(QStringLiteral("keep.txt")));
    EXPECT_TRUE(m_box.exists(QStringLiteral("old.bak/")));
    EXPECT_FALSE(m_box.exists(QStringLiteral("old.bak/inner.tmp")));
    // The ignore list reached both case-distinct files.
    EXPECT_EQ(m_box.read(QStringLiteral("Sub/CASE.tmp")), "upper");
    EXPECT_EQ(m_box.read(QStringLiteral("Sub/case.tmp")), "lower");
    EXPECT_FALSE(m_box.exists(QStringLiteral("x.tmp")));
    expectGoneEqualsTrashed(before);
}

// The first argument is the folder mask even when it reads "-autodel". A
// second "-autodel" is the switch: the run deletes what it found in that
// folder and ends by itself. Without it the program waits for the user; it
// is then asked to end from outside, which runs its close sequence.
TEST(UnattendedMask, AutodelFirstIsTheFolderMask)
{
    struct Case
    {
        const char *what;
        QStringList arguments;
        bool switchGiven;
    };
    const Case cases[] = {
        {"mask and switch", {QStringLiteral("-autodel"), QStringLiteral("-autodel")}, true},
        {"mask alone", {QStringLiteral("-autodel")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        ASSERT_TRUE(box.isValid());
        box.write(QStringLiteral("x.tmp"));
        box.write(QStringLiteral("-autodel/inside.tmp"));
        const Sandbox::Run run =
            c.switchGiven ? box.run(c.arguments) : box.runAndTerminate(c.arguments);
        ASSERT_TRUE(run.finished) << run.output.constData();
        if (c.switchGiven) {
            EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        }
        EXPECT_TRUE(box.exists(QStringLiteral("x.tmp")));
        EXPECT_EQ(box.exists(QStringLiteral("-autodel/inside.tmp")), !c.switchGiven);
        EXPECT_EQ(box.hiveValue(QStringLiteral("DirectoryMask")), QStringLiteral("-autodel"));
    }
}

TEST_F(Unattended, FolderMaskLimitsTheSearch)
{
    m_box.write(QStringLiteral("x.tmp"));
    m_box.write(QStringLiteral("Windows/Temp/a.tmp"));
    m_box.write(QStringLiteral("Windows/b.tmp"));
    expectCleanExit(m_box.run({QStringLiteral("D:\\windows\\temp\\"), QStringLiteral("-autodel")}));

    EXPECT_TRUE(m_box.exists(QStringLiteral("x.tmp")));
    EXPECT_TRUE(m_box.exists(QStringLiteral("Windows/b.tmp")));
    EXPECT_FALSE(m_box.exists(QStringLiteral("Windows/Temp/a.tmp")));
    EXPECT_EQ(m_box.hiveValue(QStringLiteral("DirectoryMask")), QStringLiteral("\\windows\\temp"));
}

TEST_F(Unattended, ScanThatFindsNothingEndsWithoutDeleting)
{
    m_box.write(QStringLiteral("keep.txt"));
    m_box.write(QStringLiteral("Sub/notes.doc"));
    const QStringList before = m_box.tree();
    expectCleanExit(m_box.run({QStringLiteral("\\"), QStringLiteral("-autodel")}));
    EXPECT_EQ(m_box.tree(), before);
    EXPECT_TRUE(m_box.trashList().isEmpty());
}

// A trash that cannot take anything: every file stays, each is named on
// standard error once, and the run ends with status 1 instead of success.
TEST(UnattendedTrash, UnusableTrashLeavesEveryFileAndSaysSo)
{
    struct Case
    {
        const char *what;
        const char *plantedFile; // below the trash folder; "" is the folder itself
    };
    const Case cases[] = {
        {"a file where the trash folder belongs", ""},
        {"a file where its files folder belongs", "/files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        ASSERT_TRUE(box.isValid());
        box.write(QStringLiteral("x.tmp"));
        box.write(QStringLiteral("Sub/y.bak"));
        const QString planted = box.trashDir() + QString::fromUtf8(c.plantedFile);
        QDir().mkpath(QFileInfo(planted).absolutePath());
        QFile blocker(planted);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QStringList before = box.tree();

        const Sandbox::Run run = box.run({QStringLiteral("\\"), QStringLiteral("-autodel")});
        ASSERT_TRUE(run.finished) << run.output.constData();
        EXPECT_EQ(run.exitCode, 1) << run.output.constData();
        EXPECT_EQ(box.tree(), before);
        const QStringList lines = QString::fromLocal8Bit(run.output)
                                      .split(u'\n')
                                      .filter(QRegularExpression(QStringLiteral("^purlox98: ")));
        EXPECT_EQ(lines.size(), 2) << run.output.constData();
        for (const char *rel : {"x.tmp", "Sub/y.bak"}) {
            const QString quoted = u'\'' + box.onC(QString::fromUtf8(rel)) + u'\'';
            EXPECT_EQ(lines.filter(quoted).size(), 1) << rel << "\n" << run.output.constData();
        }
    }
}

TEST_F(Unattended, TrashedFilesCanBeListedAndRestored)
{
    m_box.write(QStringLiteral("Sub/Notes.TMP"), "notes");
    m_box.write(QStringLiteral("a.bak"), "a");
    expectCleanExit(m_box.run({QStringLiteral("\\"), QStringLiteral("-autodel")}));

    const QString notes = m_box.onC(QStringLiteral("Sub/Notes.TMP"));
    QStringList both{m_box.onC(QStringLiteral("a.bak")), notes};
    both.sort();
    EXPECT_EQ(m_box.trashList(), both);
    ASSERT_TRUE(m_box.trashRestore(notes));
    EXPECT_EQ(m_box.read(QStringLiteral("Sub/Notes.TMP")), "notes");
    EXPECT_EQ(m_box.trashList(), QStringList{m_box.onC(QStringLiteral("a.bak"))});
}

} // namespace
