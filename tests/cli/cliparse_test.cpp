// Reading purlox98-cli's arguments over the stored settings.
#include "cli/clioptions.h"

#include <gtest/gtest.h>

namespace {

CliSettings storedSettings()
{
    CliSettings s;
    s.ignoreHidden = false;
    s.ignoreReadOnly = true;
    s.ignoreSystem = false;
    s.ignoreZeroLength = true;
    s.normalList = QStringLiteral("*.tmp,*.bak");
    s.extraList = QStringLiteral("*.gid");
    s.filterNames[2] = QStringLiteral("Logs");
    s.userLists[2] = QStringLiteral("*.log");
    return s;
}

CliParse parse(const QStringList &args)
{
    static const CliSettings settings = storedSettings();
    return parseCliArguments(args, settings, 6);
}

} // namespace

TEST(CliDuration, readsNumbersWithUnits)
{
    const struct
    {
        const char *text;
        std::optional<qint64> seconds;
    } cases[] = {
        {"45s", 45},           {"90m", 90 * 60},
        {"12h", 12 * 3600},    {"30d", 30 * 86400},
        {"2w", 14 * 86400},    {"0d", 0},
        {" 3h ", 3 * 3600},    {"30", std::nullopt}, // a unit is required
        {"d", std::nullopt},   {"3x", std::nullopt},
        {"-1d", std::nullopt}, {"1.5h", std::nullopt},
        {"3D", std::nullopt},  {"1234567890123d", std::nullopt}, // more digits than any sane age
        {"", std::nullopt},    {"1d12h", 36 * 3600},
        {"1h30m", 5400},       {"1w2d3h4m5s", ((9 * 24 + 3) * 60 + 4) * 60 + 5},
        {"1d 12h", std::nullopt}, {"d12h", std::nullopt},
        {"1d12", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseDuration(QString::fromLatin1(c.text)), c.seconds) << c.text;
    // Each part fits, their sum does not.
    EXPECT_EQ(parseDuration(QStringLiteral("999999999999w").repeated(16)), std::nullopt);
}

TEST(CliSize, readsDecimalAndBinaryUnits)
{
    const struct
    {
        const char *text;
        std::optional<qint64> bytes;
    } cases[] = {
        {"0", 0},
        {"500", 500},
        {"500B", 500},
        {"500b", 500},
        {"10k", 10'000},
        {"10K", 10'000},
        {"10kB", 10'000},
        {"10Ki", 10 * 1024},
        {"10KiB", 10 * 1024},
        {"5M", 5'000'000},
        {"1MB", 1'000'000},
        {"1.5M", 1'500'000},
        {"1.5Mi", 3 * 512 * 1024},
        {"0.001k", 1},
        {"5MiB", 5 * 1024 * 1024},
        {"5mib", 5 * 1024 * 1024},
        {"1G", 1'000'000'000},
        {"1Gi", qint64(1) << 30},
        {"2T", 2'000'000'000'000},
        {"2Ti", qint64(2) << 40},
        {"8388607Ti", qint64(8388607) << 40},
        {"8388608Ti", std::nullopt}, // 2^63 does not fit
        {"9223373T", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.5", std::nullopt}, // no fractions of a byte
        {"1.", std::nullopt},
        {".5M", std::nullopt},
        {"1iB", std::nullopt},
        {"1Mx", std::nullopt},
        {"-1", std::nullopt},
        {"k", std::nullopt},
        {"10x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseSize(QString::fromLatin1(c.text)), c.bytes) << c.text;
}

TEST(CliOptionsTest, storedSettingsAreTheDefaults)
{
    const CliParse p = parse({});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    const CliOptions &o = p.options;
    EXPECT_FALSE(o.ignoreHidden);
    EXPECT_TRUE(o.ignoreReadOnly);
    EXPECT_FALSE(o.ignoreSystem);
    EXPECT_TRUE(o.ignoreZeroLength);
    EXPECT_EQ(o.patterns, "*.tmp,*.bak");
    EXPECT_EQ(o.action, CliOptions::Action::List);
    EXPECT_EQ(o.format, CliOptions::Format::Lines);
    EXPECT_EQ(o.jobs, 6);
    EXPECT_TRUE(o.paths.isEmpty());
}

TEST(CliOptionsTest, flagsOverrideTheIgnoreOptions)
{
    const CliParse p = parse({"--no-hidden", "--read-only", "--no-system", "--empty", "--hidden"});
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(p.options.ignoreHidden); // the last of --no-hidden / --hidden wins
    EXPECT_FALSE(p.options.ignoreReadOnly);
    EXPECT_TRUE(p.options.ignoreSystem);
    EXPECT_FALSE(p.options.ignoreZeroLength);
}

TEST(CliOptionsTest, filterSetsComeFromTheSettings)
{
    const struct
    {
        QStringList args;
        const char *patterns;
        const char *label;
    } cases[] = {
        {{"--filter", "normal"}, "*.tmp,*.bak", "Normal search"},
        {{"--filter=EXTRA"}, "*.gid", "Extra files"},
        {{"--filter", "3"}, "*.log", "Logs"},
        {{"--filter", "1"}, "", ""},
        {{"--patterns", "*.old, *.orig"}, "*.old, *.orig", "--patterns"},
    };
    for (const auto &c : cases) {
        const CliParse p = parse(c.args);
        ASSERT_TRUE(p.ok()) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.options.patterns, QString::fromLatin1(c.patterns));
        EXPECT_EQ(p.options.filterLabel, QString::fromLatin1(c.label));
    }
}

TEST(CliOptionsTest, valuesAndRepeatsAreKept)
{
    const CliParse p = parse({"--path",
                              "/a",
                              "--path=/b",
                              "c",
                              "--ignore",
                              "/x/*.bak",
                              "--ignore=/y/*",
                              "--delete",
                              "/z/f.txt",
                              "--older-than",
                              "2w",
                              "--larger-than=1M",
                              "-j",
                              "3",
                              "--trash",
                              "--yes",
                              "--json",
                              "--quiet",
                              "--",
                              "--odd"});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    const CliOptions &o = p.options;
    EXPECT_EQ(o.paths, (QStringList{"/a", "/b", "c", "--odd"}));
    EXPECT_EQ(o.ignore, (QStringList{"/x/*.bak", "/y/*"}));
    EXPECT_EQ(o.forced, QStringList{"/z/f.txt"});
    EXPECT_EQ(o.olderThanSecs, 14 * 86400);
    EXPECT_EQ(o.largerThanBytes, 1000 * 1000);
    EXPECT_EQ(o.jobs, 3);
    EXPECT_EQ(o.action, CliOptions::Action::Trash);
    EXPECT_TRUE(o.yes);
    EXPECT_EQ(o.format, CliOptions::Format::Json);
    EXPECT_TRUE(o.quiet);
}

TEST(CliOptionsTest, badUsageNamesTheArgument)
{
    const struct
    {
        QStringList args;
        const char *named;
    } cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"-x"}, "-x"},
        {{"--older-than", "soon"}, "--older-than"},
        {{"--older-than"}, "--older-than"},
        {{"--larger-than", "big"}, "--larger-than"},
        {{"--jobs", "0"}, "--jobs"},
        {{"-j", "many"}, "-j"},
        {{"--filter", "6"}, "--filter"},
        {{"--filter", "weird"}, "--filter"},
        {{"--filter", "1", "--patterns", "*.x"}, "--patterns"},
        {{"--patterns", "*.x", "--filter", "extra"}, "--filter"},
        {{"--trash", "--purge"}, "--purge"},
        {{"--json", "--null"}, "--null"},
        {{"--yes=1"}, "--yes"},
        {{"--path"}, "--path"},
    };
    for (const auto &c : cases) {
        const CliParse p = parse(c.args);
        EXPECT_FALSE(p.ok()) << c.args.join(' ').toStdString();
        EXPECT_TRUE(p.error.contains(QString::fromLatin1(c.named)))
            << c.args.join(' ').toStdString() << " -> " << p.error.toStdString();
    }
}
