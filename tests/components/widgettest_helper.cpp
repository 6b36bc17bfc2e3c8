/*
 * Gives the widget tests of a program one shared QApplication through a gtest environment, and
 * lets them switch the drive map by way of PURLOX_DRIVES.
 */
#include "widgettest_helper.h"

#include "platform/paths/drivemap.h"

#include <QApplication>

namespace {

class AppEnvironment : public ::testing::Environment
{
public:
    explicit AppEnvironment(const char *name) : m_name(name) {}

    void SetUp() override
    {
        // QApplication keeps referring to argc and argv, so both must outlive it; argv[0] points
        // into m_name, which lives as long as the environment.
        static int argc = 1;
        static char *argv[] = {m_name.data(), nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QByteArray m_name;
    QApplication *m_app = nullptr;
};

} // namespace

::testing::Environment *addApplicationEnvironment(const char *programName)
{
    // gtest takes ownership of the environment and deletes it.
    return ::testing::AddGlobalTestEnvironment(new AppEnvironment(programName));
}

void useDriveSpec(const QByteArray &driveText)
{
    qputenv("PURLOX_DRIVES", driveText);
    DriveMap::invalidate();
}

void dropDriveSpec()
{
    qunsetenv("PURLOX_DRIVES");
    DriveMap::invalidate();
}
