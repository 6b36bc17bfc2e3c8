/*
 * Checks the caption built from a run of drive letters, and the letter read back out of a volume
 * caption.
 */
#include "core/drivecaption.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveCaption, CaptionText)
{
    EXPECT_EQ(driveCaptionText("CD"), "Purlox 98 - C: D: ");
    EXPECT_EQ(driveCaptionText(""), "Purlox 98 - ");
    EXPECT_EQ(driveCaptionText("F"), "Purlox 98 - F: ");
}

TEST(DriveCaption, DriveLetterOf)
{
    // A letter is found only in a group such as " (C:)", blank included. "backup (f:)" shows the
    // result is a capital; a caption with no such group gives an empty string.
    const struct
    {
        const char *caption;
        const char *letter;
    } cases[] = {
        {"Local Disk (C:)", "C"},
        {"Backup (F:)", "F"},
        {"backup (f:)", "F"},
        {"My (old) disk (D:)", "D"},  // a label with parentheses of its own
        {"Disk (E:) copy (G:)", "G"}, // the last one counts
        {"(C:)", ""},                 // no blank before the parenthesis
        {"Local Disk", ""},
        {"Local Disk (C)", ""},
        {"Odd (:)", ""},
        {"Odd (C:", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DriveLetterOf(c.caption).toStdString(), c.letter) << c.caption;
}

} // namespace
