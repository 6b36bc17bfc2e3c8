#include "core/errors.h"

#include <gtest/gtest.h>

TEST(PurloxError, KeepsItsMessage)
{
    const PurloxError e(QStringLiteral("Invalid data type for 'IgnoreHiddenFiles'"));
    EXPECT_EQ(e.message(), QStringLiteral("Invalid data type for 'IgnoreHiddenFiles'"));
    EXPECT_STREQ(e.what(), "Invalid data type for 'IgnoreHiddenFiles'");
}
