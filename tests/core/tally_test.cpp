/*
 * Checks a running count of files and their total in KB. Each size is rounded up to whole KB
 * before it is added.
 */
#include "core/tally.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

struct Case
{
    const char *what;
    std::vector<qint64> sizes;
    const char *found;
    const char *size;
};

TEST(ResultTally, LabelsAfterAddingFiles)
{
    // 1024 and 1025 bytes count as 1 + 2 = 3 KB. The largest size must round up to 2^53 KB without
    // overflowing on the way.
    const Case cases[] = {
        {"nothing", {}, "0", "0"},
        {"one byte", {1}, "1 files", "1 KB"},
        {"three empty files", {0, 0, 0}, "3 files", "0 KB"},
        {"1024 and 1025 bytes", {1024, 1025}, "2 files", "3 KB"},
        {"a 4 GiB file", {4294967296LL}, "1 files", "4194304 KB"},
        {"a 2 GiB + 1 file", {2147483649LL}, "1 files", "2097153 KB"},
        {"the largest size",
         {std::numeric_limits<qint64>::max()},
         "1 files",
         "9007199254740992 KB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResultTally t;
        for (qint64 s : c.sizes)
            t.add(s);
        EXPECT_EQ(t.foundText().toStdString(), c.found);
        EXPECT_EQ(t.sizeText().toStdString(), c.size);
    }
}

TEST(ResultTally, ResetReadsZero)
{
    ResultTally t;
    t.add(5000);
    t.add(1);
    EXPECT_EQ(t.foundCount(), 2);
    // 5000 bytes make 5 KB and 1 byte makes 1; rounding the sum of 5001 bytes once would give only
    // 5.
    EXPECT_EQ(t.foundKB(), 6);
    t.reset();
    EXPECT_EQ(t.foundCount(), 0);
    EXPECT_EQ(t.foundKB(), 0);
    // With no files the unit is dropped, unlike the "0 KB" of three empty files.
    EXPECT_EQ(t.foundText(), "0");
    EXPECT_EQ(t.sizeText(), "0");
}

TEST(ResultTally, CountsPastThirtyTwoBits)
{
    ResultTally t;
    for (int i = 0; i < 3; ++i)
        t.add(qint64(1) << 40); // 1 TiB each
    // Each file is 2^30 KB, so three exceed a signed 32-bit total.
    EXPECT_EQ(t.foundKB(), 3 * (qint64(1) << 30));
    EXPECT_EQ(ResultTally::kilobytesOf(-5), 0);
}

} // namespace
