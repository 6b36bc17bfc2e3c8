// ".." in a path relative to the working folder climbs from the working
// folder, as it reads: it must never stay put and name a file of the same
// name in the working folder itself (a "-delete=..\x.tmp" would then remove
// the wrong file). It stops at the root of the drive that holds the working
// folder, and at "/" when no drive holds it.
#include "support/walktree_helper.h"

#include "platform/paths/drivemap.h"
#include "platform/paths/hostpath.h"

#include <gtest/gtest.h>

#include <QDir>

#include <unistd.h>

using walktest::TempDrive;

namespace {

class RelativeDots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_old = QDir::currentPath().toUtf8();
        drive.folder("work");
        drive.folder("work/deeper");
        drive.file("x.tmp");
        drive.file("work/x.tmp");
        drive.file("work/deeper/x.tmp");
        DriveMap::invalidate();
    }
    void TearDown() override { ASSERT_EQ(::chdir(m_old.constData()), 0); }

    std::string resolvedFrom(const QByteArray &cwd, const char *path)
    {
        EXPECT_EQ(::chdir(cwd.constData()), 0) << cwd.constData();
        const auto h = resolveWindowsPath(QString::fromUtf8(path), DriveMap::current());
        return h ? h->path.toStdString() : std::string("<none>");
    }

    TempDrive drive;
    QByteArray m_old;
};

TEST_F(RelativeDots, climbFromTheWorkingFolderUpToTheDriveRoot)
{
    const QByteArray deeper = drive.host("work/deeper");
    const struct
    {
        const char *path;
        std::string host;
    } cases[] = {
        {"x.tmp", drive.host("work/deeper/x.tmp").toStdString()},
        {"..\\x.tmp", drive.host("work/x.tmp").toStdString()},
        {"../x.tmp", drive.host("work/x.tmp").toStdString()},
        {"..\\..\\x.tmp", drive.host("x.tmp").toStdString()},
        {"..\\..\\..\\..\\..\\x.tmp", drive.host("x.tmp").toStdString()}, // never above C:'s root
        {".\\..\\deeper\\x.tmp", drive.host("work/deeper/x.tmp").toStdString()},
    };
    for (const auto &t : cases)
        EXPECT_EQ(resolvedFrom(deeper, t.path), t.host) << t.path;
}

TEST_F(RelativeDots, climbFromAWorkingFolderOnNoDrive)
{
    // The folder holding the drive is on no drive: ".." goes up from it.
    const QByteArray outside = drive.base();
    EXPECT_EQ(resolvedFrom(outside, "..\\x.tmp"),
              QDir::cleanPath(QString::fromUtf8(outside + "/../x.tmp")).toStdString());
    EXPECT_EQ(resolvedFrom(outside, "c\\work\\..\\x.tmp"), drive.host("x.tmp").toStdString());
}

} // namespace
