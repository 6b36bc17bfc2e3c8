/*
 * Runs tables through the folder mask and attribute mask helpers. Each typed mask is normalised,
 * and that result, not the typed text, goes on to driveRoot.
 */
#include "core/attrmask.h"
#include "core/foldermask.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase
{
    const char *typed;
    const char *normalised;
    const char *rootOnC;
};

class FolderMask : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(FolderMask, NormalisesAndFormsTheDriveRoot)
{
    // Normalising drops a typed drive and one trailing separator, and turns an empty mask into the
    // root: "D:Temp" becomes "Temp", "C:" becomes "\".
    const MaskCase &c = GetParam();
    const QString mask = normaliseFolderMask(QString::fromUtf8(c.typed));
    EXPECT_EQ(mask, QString::fromUtf8(c.normalised));
    // driveRoot only puts the letter and a colon in front. A mask without a leading separator
    // stays without one, so "Temp" gives "C:Temp".
    EXPECT_EQ(driveRoot(u'C', mask), QString::fromUtf8(c.rootOnC));
    // Normalising twice changes nothing: the edit box may be scanned again.
    EXPECT_EQ(normaliseFolderMask(mask), mask);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderMask,
    ::testing::Values(
        MaskCase{"\\", "\\", "C:\\"}, MaskCase{"", "\\", "C:\\"},
        MaskCase{"\\Windows", "\\Windows", "C:\\Windows"},
        MaskCase{"\\Windows\\", "\\Windows", "C:\\Windows"},
        MaskCase{"D:\\Windows\\Temp", "\\Windows\\Temp", "C:\\Windows\\Temp"},
        MaskCase{"C:", "\\", "C:\\"}, MaskCase{"Temp", "Temp", "C:Temp"},
        MaskCase{"d:", "\\", "C:\\"}, MaskCase{"D:Temp", "Temp", "C:Temp"},
        MaskCase{"\\\\", "\\\\", "C:\\\\"},
        MaskCase{"\\Program Files\\A b", "\\Program Files\\A b", "C:\\Program Files\\A b"},
        // POSIX separators are accepted as well.
        MaskCase{"/", "/", "C:/"}, MaskCase{"/home/user/", "/home/user", "C:/home/user"},
        MaskCase{"/home/user", "/home/user", "C:/home/user"}, MaskCase{"X", "X", "C:X"}));

TEST(AttrMask, AddsOneBitPerIgnoredKind)
{
    struct Case
    {
        bool readOnly, system, hidden;
        std::uint32_t mask;
    };
    // The bits do not follow the argument order: read-only is 1, system, the second argument, is
    // 4, and hidden, the third, is 2. Read-only with hidden therefore gives 3.
    const Case cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 4},
        {false, false, true, 2},  {true, true, false, 5},  {true, false, true, 3},
        {false, true, true, 6},   {true, true, true, 7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(buildAttrMask(c.readOnly, c.system, c.hidden), c.mask)
            << c.readOnly << c.system << c.hidden;
    }
}

} // namespace
