// The window's unattended run acts on exactly what its command line names:
// an item left empty names nothing (and says so), while an empty folder mask
// still means the drive's root.
#include "sandbox_helper.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct EmptyItemCase
{
    const char *name;
    QStringList arguments;
    const char *said; // on stderr; nullptr: nothing about empty items
    QStringList gone;
    QStringList kept;
};

class NamedByTheWindow : public ::testing::TestWithParam<EmptyItemCase>
{
};

TEST_P(NamedByTheWindow, emptyItems)
{
    const EmptyItemCase &c = GetParam();
    Sandbox box;
    ASSERT_TRUE(box.isValid());
    box.write(QStringLiteral("x.tmp"));
    box.write(QStringLiteral("keep.tmp"));
    box.write(QStringLiteral("sub/y.tmp"));
    const Sandbox::Run run = box.run(c.arguments);
    ASSERT_TRUE(run.finished) << run.output.constData();
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    if (c.said)
        EXPECT_TRUE(run.output.contains(c.said)) << run.output.constData();
    else
        EXPECT_FALSE(run.output.contains("empty item")) << run.output.constData();
    for (const QString &rel : c.gone)
        EXPECT_FALSE(box.exists(rel)) << rel.toStdString();
    for (const QString &rel : c.kept)
        EXPECT_TRUE(box.exists(rel)) << rel.toStdString();
}

const EmptyItemCase EmptyItemCases[] = {
    {"emptyMaskIsTheRoot", {"", "-autodel"}, nullptr, {"x.tmp", "keep.tmp", "sub/y.tmp"}, {}},
    {"emptyIgnore",
     {"\\", "-ignore=", "-autodel"},
     "-ignore= holds an empty item",
     {"x.tmp", "keep.tmp", "sub/y.tmp"},
     {}},
    {"emptyIgnoreItem",
     {"\\", "-ignore=C:\\keep.tmp,,", "-autodel"},
     "holds an empty item",
     {"x.tmp", "sub/y.tmp"},
     {"keep.tmp"}},
    {"emptyDelete",
     {"\\sub", "-delete=", "-autodel"},
     "-delete= holds an empty item",
     {"sub/y.tmp"},
     {"x.tmp", "keep.tmp"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NamedByTheWindow, ::testing::ValuesIn(EmptyItemCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The window's scan of a drive that holds the home never lists the home
// trash: an unattended run leaves the trashed files and their records, and
// the next day's run works as the first one did.
TEST(TrashInTheWindow, theHomeTrashIsNeverScanned)
{
    Sandbox box;
    ASSERT_TRUE(box.isValid());
    box.setDriveMap(QStringLiteral("C=") + box.root());
    const QString trash = box.root() + QStringLiteral("/home/.local/share/Trash");
    QDir().mkpath(trash + QStringLiteral("/files"));
    QDir().mkpath(trash + QStringLiteral("/info"));
    QFile old(trash + QStringLiteral("/files/old.tmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("restorable");
    old.close();
    QFile info(trash + QStringLiteral("/info/old.tmp.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=" + QFile::encodeName(box.onC("old.tmp")) +
               "\nDeletionDate=2024-01-01T00:00:00\n");
    info.close();
    for (int day = 0; day < 2; ++day) {
        box.write(QStringLiteral("x.tmp"));
        const Sandbox::Run run = box.run({QStringLiteral("\\"), QStringLiteral("-autodel")});
        ASSERT_TRUE(run.finished) << run.output.constData();
        EXPECT_EQ(run.exitCode, 0) << day << ": " << run.output.constData();
        EXPECT_FALSE(box.exists(QStringLiteral("x.tmp"))) << day;
    }
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/old.tmp")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/info/old.tmp.trashinfo")));
    // A folder mask inside the trash searches nothing there, and says why.
    const Sandbox::Run inside = box.run(
        {QStringLiteral("\\home\\.local\\share\\Trash\\files"), QStringLiteral("-autodel")});
    EXPECT_TRUE(inside.output.contains("empty the trash")) << inside.output.constData();
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/files/old.tmp")));
}

} // namespace

namespace {

// One protection rule for both programs: an -ignore= / --ignore item spelt
// relative to the working folder, in drive form, through a linked folder or
// naming a folder protects what it names there (a folder with all it
// holds), and everything else goes.
struct ProtectCase
{
    const char *name;
    QString item;
    QStringList kept; // besides the protected, nothing of the tree's .tmp files stays
};

enum class Program
{
    Window,
    Tool
};

class OneProtectionRule : public ::testing::TestWithParam<std::tuple<ProtectCase, Program>>
{
};

const QStringList TmpFiles = {"a.tmp",      "keep/in.tmp", "keep/deep/d.tmp",
                              "real/r.tmp", "sub/x.tmp",   "sub/y.tmp"};

TEST_P(OneProtectionRule, protectsWhatItNames)
{
    const auto &[c, program] = GetParam();
    Sandbox box;
    ASSERT_TRUE(box.isValid());
    for (const QString &rel : TmpFiles)
        box.write(rel);
    box.symlink(box.onC(QStringLiteral("real")), QStringLiteral("linkdir"));
    box.write(QStringLiteral("other/forced.txt"));
    box.symlink(box.onC(QStringLiteral("other")), QStringLiteral("otherlink"));
    QByteArray output;
    int code = -1;
    if (program == Program::Window) {
        const Sandbox::Run run =
            box.run({QStringLiteral("\\"), QStringLiteral("-ignore=") + c.item,
                     QStringLiteral("-delete=otherlink/forced.txt"), QStringLiteral("-autodel")});
        ASSERT_TRUE(run.finished) << run.output.constData();
        output = run.output;
        code = run.exitCode;
    } else {
        QProcess p;
        p.setProcessEnvironment(box.environment());
        p.setWorkingDirectory(box.onC(QString()));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"),
                {QStringLiteral("--purge"), QStringLiteral("--yes"), QStringLiteral("--ignore"),
                 c.item, QStringLiteral("--delete"), QStringLiteral("otherlink/forced.txt"),
                 box.onC(QString())});
        ASSERT_TRUE(p.waitForFinished(60000));
        output = p.readAll();
        code = p.exitCode();
    }
    EXPECT_EQ(code, 0) << output.constData();
    for (const QString &rel : TmpFiles)
        EXPECT_EQ(box.exists(rel), c.kept.contains(rel)) << rel.toStdString() << "\n"
                                                         << output.constData();
    // A file named through a linked folder is the file the walk meets.
    EXPECT_FALSE(box.exists(QStringLiteral("other/forced.txt"))) << output.constData();
}

const ProtectCase ProtectCases[] = {
    {"relative", "a.tmp", {"a.tmp"}},
    {"dotRelative", "./a.tmp", {"a.tmp"}},
    {"driveRelative", "C:a.tmp", {"a.tmp"}},
    {"throughALinkedFolder", "linkdir/r.tmp", {"real/r.tmp"}},
    {"aLinkedFolder", "linkdir", {"real/r.tmp"}},
    {"aFolder", "keep", {"keep/in.tmp", "keep/deep/d.tmp"}},
    {"aFolderInDriveForm", "C:\\keep", {"keep/in.tmp", "keep/deep/d.tmp"}},
    {"aWildcard", "sub/*.tmp", {"sub/x.tmp", "sub/y.tmp"}},
};

INSTANTIATE_TEST_SUITE_P(Both, OneProtectionRule,
                         ::testing::Combine(::testing::ValuesIn(ProtectCases),
                                            ::testing::Values(Program::Window, Program::Tool)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Program::Window ? "_window"
                                                                                : "_tool");
                         });

} // namespace
