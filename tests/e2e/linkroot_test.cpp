// Unattended runs whose walk root is reached through a symbolic link: the
// drive's folder itself, or the folder mask. The safe delete opens every
// parent without following links, so the listed files must carry the real
// folder's path, or every deletion would be refused.
#include "sandbox_helper.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct LinkCase
{
    const char *name;
    bool driveThroughLink; // PURLOX_DRIVES names a link to C:'s folder
    const char *mask;      // the folder mask given on the command line
    bool trash;
};

const LinkCase LinkCases[] = {
    {"DriveLinkTrash", true, "\\", true},
    {"DriveLinkPlain", true, "\\", false},
    {"MaskLinkTrash", false, "\\via", true},
    {"MaskLinkPlain", false, "\\via", false},
};

class LinkRoot : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_box.isValid());
        m_box.write(QStringLiteral("real/a.tmp"));
        m_box.write(QStringLiteral("real/deep/b.bak"));
        m_box.write(QStringLiteral("real/keep.txt"));
        m_box.write(QStringLiteral("real/deep/keep.doc"));
        // Named so that no default pattern matches the link itself.
        m_box.symlink(m_box.onC(QStringLiteral("real")), QStringLiteral("via"));
        ASSERT_TRUE(QFile::link(m_box.onC(QString()), m_box.root() + QStringLiteral("/linkc")));
        if (!GetParam().trash)
            m_box.writeHive({QStringLiteral("\"UseRecycleBin\"=\"0\"")});
    }

    // The program as a user starts it, with this case's drive map.
    Sandbox::Run runProgram(const QStringList &arguments) const
    {
        QProcessEnvironment env = m_box.environment();
        if (GetParam().driveThroughLink)
            env.insert(QStringLiteral("PURLOX_DRIVES"),
                       QStringLiteral("C=") + m_box.root() + QStringLiteral("/linkc"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_box.root());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98"), arguments);
        Sandbox::Run run;
        run.finished = p.waitForFinished(60000);
        if (!run.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.output = p.readAll();
        return run;
    }

    Sandbox m_box;
};

TEST_P(LinkRoot, MatchesGoAndNothingElseChanges)
{
    const LinkCase &c = GetParam();
    const Sandbox::Run run = runProgram({QString::fromLatin1(c.mask), QStringLiteral("-autodel")});
    ASSERT_TRUE(run.finished) << "the program did not end: " << run.output.constData();
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();

    // What is left: the folders, the kept files and the link, untouched.
    const QStringList left = {"real/", "real/deep/", "real/deep/keep.doc", "real/keep.txt", "via"};
    EXPECT_EQ(m_box.tree(), left);
    EXPECT_TRUE(QFileInfo(m_box.onC(QStringLiteral("via"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(m_box.root() + QStringLiteral("/linkc/real/keep.txt")));

    // The trash holds the two matches under their real paths, or nothing.
    QStringList trashed;
    if (c.trash)
        trashed = {m_box.onC(QStringLiteral("real/a.tmp")),
                   m_box.onC(QStringLiteral("real/deep/b.bak"))};
    EXPECT_EQ(m_box.trashList(), trashed);
}

INSTANTIATE_TEST_SUITE_P(Runs, LinkRoot, ::testing::ValuesIn(LinkCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
