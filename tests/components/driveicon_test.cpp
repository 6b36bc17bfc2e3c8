// The drive list's pictures: each drive type has a 16x16 drawing of its own
// for desktops whose theme has no icon.
#include "components/driveicon.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

namespace {

TEST(DriveInfo, IconsAreSixteenPixels)
{
    static int argc = 1;
    static char name[] = "driveicon_test";
    static char *argv[] = {name, nullptr};
    const QGuiApplication app(argc, argv);
    for (DriveType t : {DriveType::Fixed, DriveType::Removable, DriveType::CdRom,
                        DriveType::Network, DriveType::Ram}) {
        EXPECT_EQ(drawnDriveIcon(t).size(), QSize(16, 16));
    }
}

} // namespace
