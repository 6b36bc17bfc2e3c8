/*
 * Checks how one size is spelt in ever larger units, first from a plain kilobyte count and then
 * through ResultTally, which counts bytes and rounds them up to kilobytes before the same
 * spelling.
 */
#include "core/tally.h"
#include "core/unitfigure.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Being 64 bits wide, it keeps products such as 9 * 1024 * GiBinKB (9663676416) from overflowing
// 32 bits.
constexpr quint64 GiBinKB = 1024 * 1024;

TEST(KilobyteSpellings, EachLargerUnitRoundsAsTheKilobytesDid)
{
    // A larger unit is added while the last figure is 10000 or more: 229802496 KB gives 224417 MB,
    // then 220 GB, and there it ends. The largest value stops at 16383 EB, with no unit after
    // that.
    struct Case
    {
        quint64 kilobytes;
        FigureRounding rounding;
        QStringList spellings;
    } cases[] = {
        {0, FigureRounding::Up, {"0 KB"}},
        {9999, FigureRounding::Up, {"9999 KB"}},
        {10000, FigureRounding::Up, {"10000 KB", "10 MB"}},
        {10240, FigureRounding::Down, {"10240 KB", "10 MB"}},
        {10241, FigureRounding::Up, {"10241 KB", "11 MB"}},
        {10241, FigureRounding::Down, {"10241 KB", "10 MB"}},
        // about 219 GiB, as a scan of a big home folder adds up
        {229802496, FigureRounding::Up, {"229802496 KB", "224417 MB", "220 GB"}},
        {97547034, FigureRounding::Up, {"97547034 KB", "95261 MB", "94 GB"}},
        // 9 TiB of sparse files
        {9 * 1024 * GiBinKB, FigureRounding::Up, {"9663676416 KB", "9437184 MB", "9216 GB"}},
        // memory: a byte short of 4 TiB free is not 4 TiB
        {4 * 1024 * GiBinKB - 1, FigureRounding::Down, {"4294967295 KB", "4194303 MB", "4095 GB"}},
        {4 * 1024 * GiBinKB - 1, FigureRounding::Up, {"4294967295 KB", "4194304 MB", "4096 GB"}},
        {std::numeric_limits<quint64>::max(),
         FigureRounding::Down,
         {"18446744073709551615 KB", "18014398509481983 MB", "17592186044415 GB", "17179869183 TB",
          "16777215 PB", "16383 EB"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kilobyteSpellings(c.kilobytes, c.rounding), c.spellings) << c.kilobytes;
}

TEST(KilobyteSpellings, TheTallyRoundsUpAndReadsZeroWhenReset)
{
    ResultTally t;
    // An empty tally reads "0" without a unit, unlike zero kilobytes above.
    EXPECT_EQ(t.sizeSpellings(), QStringList{"0"});
    t.add(10241 * 1024 - 1); // 10241 KB rounded up
    EXPECT_EQ(t.sizeSpellings(), (QStringList{"10241 KB", "11 MB"}));
    EXPECT_EQ(t.sizeSpellings().first(), t.sizeText());
}

} // namespace
