// Reading purlox98-cli's arguments over the stored settings.
#include "cli/clioptions.h"
#include "core/foundentry.h"
#include "core/settingsdefaults.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTimeZone>

namespace {

// Checks how command-line arguments become options, from single values up to whole command lines.
// Durations, sizes and ages go straight to their own parse functions, where a refused text gives
// no value. Whole argument lists go through parse(), which lays them over the fixed settings built
// here and yields either options or an error text. Most tests walk a table of cases and print the
// failing input. The settings are constant, so the tests can run in any order.
CliSettings storedSettings()
{
    CliSettings s;
    // The four flags alternate between false and true, so a parser that ignored the stored values
    // and used one fixed value for all would be noticed.
    s.ignoreHidden = false;
    s.ignoreReadOnly = true;
    s.ignoreSystem = false;
    s.ignoreZeroLength = true;
    s.normalList = QStringLiteral("*.tmp,*.bak");
    s.extraList = QStringLiteral("*.gid");
    // Index 2 is the set the command line calls "--filter 3": sets are counted from 1 there and
    // from 0 here.
    s.filterNames[2] = QStringLiteral("Logs");
    s.userLists[2] = QStringLiteral("*.log");
    return s;
}

CliParse parse(const QStringList &args)
{
    // Built on the first call and shared by all later ones. The 6 passed below is the number of
    // jobs used when the arguments name none.
    static const CliSettings settings = storedSettings();
    return parseCliArguments(args, settings, 6);
}

} // namespace

TEST(CliDuration, readsNumbersWithUnits)
{
    const struct
    {
        const char *text;
        // No value means the text was refused, which differs from a duration of zero: "0d" must
        // give 0. Units may be chained without spaces, and "1w2d3h4m5s" is 9 days, 3 hours, 4
        // minutes and 5 seconds, or 788645 seconds.
        std::optional<qint64> seconds;
    } cases[] = {
        {"45s", 45},
        {"90m", 90 * 60},
        {"12h", 12 * 3600},
        {"30d", 30 * 86400},
        {"2w", 14 * 86400},
        {"0d", 0},
        {" 3h ", 3 * 3600},
        {"30", std::nullopt}, // a unit is required
        {"d", std::nullopt},
        {"3x", std::nullopt},
        {"-1d", std::nullopt},
        {"1.5h", std::nullopt},
        {"3D", std::nullopt},
        {"1234567890123d", std::nullopt}, // more digits than any sane age
        {"", std::nullopt},
        {"1d12h", 36 * 3600},
        {"1h30m", 5400},
        {"1w2d3h4m5s", ((9 * 24 + 3) * 60 + 4) * 60 + 5},
        {"1d 12h", std::nullopt},
        {"d12h", std::nullopt},
        {"1d12", std::nullopt},
    };
    // The check after this loop repeats a part of about 6.05e17 seconds. Fifteen of them still fit
    // in 64 signed bits, the sixteenth brings the sum to about 9.68e18 and past the limit of about
    // 9.22e18.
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
        // A plain unit counts in thousands and one with "i" in steps of 1024, whatever the case of
        // the letters. A fraction is fine if a unit follows: "1.5Mi" is 1572864 bytes. The largest
        // case, 8388607Ti, is 2^63 - 2^40 and still fits; one more Ti is exactly 2^63, one above
        // the largest qint64.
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
    // Stops the test on a refused parse, as the options would then say nothing about the defaults.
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
    // The flags say what to include while the fields say what to ignore, so "--read-only" turns
    // ignoreReadOnly off and "--no-system" turns ignoreSystem on. Those two and "--empty" each end
    // opposite to the stored value, which shows that the flag was applied.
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
        // A set is chosen by name in any case, as "EXTRA" shows, or by number, and its patterns
        // come from the stored lists. Patterns typed directly are kept as they are, with the space
        // after the comma, and are labelled with the option's own name.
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
    // Folders from "--path" and bare operands share one list in the order typed. "--odd" is a
    // folder here because it follows "--".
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
        // The error must contain this text. When two options exclude each other it is the later
        // one, so swapping "--filter" and "--patterns" swaps the name; a short option is named as
        // typed, "-j" and not "--jobs".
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

// An unset variable or a bare '' is no folder, pattern or path pattern: it is
// refused before anything is read, never taken for the working folder.
TEST(CliOptionsTest, emptyValuesAreBadUsage)
{
    const struct
    {
        QStringList args;
        const char *named;
    } cases[] = {
        {{""}, "folder operand"},
        {{"--purge", "--yes", ""}, "folder operand"},
        {{"--", ""}, "folder operand"},
        {{"--path", ""}, "--path"},
        {{"--path="}, "--path"},
        {{"--patterns", ""}, "--patterns"},
        {{"--patterns="}, "--patterns"},
        {{"--ignore", ""}, "--ignore"},
        {{"--ignore", "a.tmp,,b.tmp"}, "--ignore"},
        {{"--ignore", ","}, "--ignore"},
        {{"--delete="}, "--delete"},
        {{"--delete", ",x.tmp"}, "--delete"},
    };
    for (const auto &c : cases) {
        // A good folder goes first so that the "--purge" case already has its scope and cannot be
        // refused for lacking one.
        const CliParse p = parse(QStringList{"--path", "/tmp"} + c.args);
        EXPECT_FALSE(p.ok()) << c.args.join(' ').toStdString();
        EXPECT_TRUE(p.error.contains(QString::fromLatin1(c.named)))
            << c.args.join(' ').toStdString() << " -> " << p.error.toStdString();
    }
    // Items that are all there are taken.
    const CliParse p = parse({"--path", "/tmp", "--ignore", "a.tmp, b.tmp", "--delete", "x"});
    EXPECT_TRUE(p.ok()) << p.error.toStdString();
}

TEST(CliAge, takesADurationOrAnIsoDate)
{
    // A fixed moment passed to parseAge, so the results do not depend on the clock.
    const qint64 now =
        QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    // Dates without a zone are read as local time, so the expected age is worked out in the zone
    // of the machine running the test.
    const auto localAge = [&](QDate d, QTime t = QTime(0, 0)) {
        return now - QDateTime(d, t).toSecsSinceEpoch(); // local time
    };
    const struct
    {
        const char *text;
        // The age is now minus the given moment. "10:00:00+02:00" is 08:00 UTC, four hours before
        // noon; a moment still to come gives a negative age and is not refused.
        std::optional<qint64> age;
    } cases[] = {
        {"1d12h", 36 * 3600},
        {"2024-05-01", localAge(QDate(2024, 5, 1))},
        {"2024-05-01T13:45", localAge(QDate(2024, 5, 1), QTime(13, 45))},
        {"2024-05-01 13:45:07", localAge(QDate(2024, 5, 1), QTime(13, 45, 7))},
        {"2024-06-01T10:00:00Z", 2 * 3600},
        {"2024-06-01T10:00:00+02:00", 4 * 3600},
        {"2024-06-02T12:00:00Z", -86400}, // a date to come
        {"2024-13-01", std::nullopt},
        {"2024-05-01T25:00", std::nullopt},
        {"01/05/2024", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseAge(QString::fromLatin1(c.text), now), c.age) << c.text;
}

TEST(CliOptionsTest, getoptFormsAllMeanTheSame)
{
    // Short options can be run together, and "j" takes its number from the rest of the same
    // argument or, if nothing is left, from the next one: "-qy0j1" and "-qy0j" "1" both mean one
    // job.
    const QStringList forms[] = {
        {"-j1", "-q", "-y", "-0"},
        {"-j", "1", "-qy0"},
        {"--jobs=1", "-qy", "-0"},
        {"--jobs", "1", "-0yq"},
        {"-qy0j1"},
        {"-qy0j", "1"},
        {"--quiet", "--yes", "--null", "--jobs=1"},
    };
    for (const QStringList &args : forms) {
        const CliParse p = parse(args);
        ASSERT_TRUE(p.ok()) << args.join(' ').toStdString() << ": " << p.error.toStdString();
        EXPECT_EQ(p.options.jobs, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(p.options.quiet) << args.join(' ').toStdString();
        EXPECT_TRUE(p.options.yes) << args.join(' ').toStdString();
        EXPECT_EQ(p.options.format, CliOptions::Format::Null) << args.join(' ').toStdString();
    }
    // After "--" everything is a folder, even what looks like an option.
    const CliParse p = parse({"-l", "a", "--", "-q", "--json", "-"});
    ASSERT_TRUE(p.ok());
    // "-l" before the "--" still acts and selects columns, while "-q" and "--json" after it change
    // neither quiet nor the format.
    EXPECT_EQ(p.options.paths, (QStringList{"a", "-q", "--json", "-"}));
    EXPECT_FALSE(p.options.quiet);
    EXPECT_EQ(p.options.format, CliOptions::Format::Columns);
}

TEST(CliOptionsTest, deletionNeedsAnExplicitScope)
{
    const struct
    {
        // Trashing and purging need a folder, given with "--path" or bare, or "--all-drives";
        // listing does without. Naming a folder together with "--all-drives" is refused, as the
        // two contradict each other.
        QStringList args;
        bool ok;
    } cases[] = {
        {{"--trash"}, false},
        {{"--purge", "-y"}, false},
        {{"--trash", "--all-drives"}, true},
        {{"--purge", "--path", "/tmp"}, true},
        {{"--purge", "/tmp"}, true},
        {{"--list"}, true},
        {{}, true},
        {{"--all-drives", "/tmp"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(c.args).ok(), c.ok) << c.args.join(' ').toStdString();
}

TEST(CliOptionsTest, limitsKeepFilesInsideThem)
{
    // Large enough that the oldest case, 86400 seconds back, still has a positive time.
    const qint64 now = 1'000'000;
    const CliParse p = parse(
        {"--older-than=1h", "--newer-than", "1d", "--larger-than", "1k", "--smaller-than=2Ki"});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    const auto entry = [&](qint64 age, qint64 size) {
        FoundEntry e;
        e.mtimeSec = now - age;
        e.size = size;
        return e;
    };
    const struct
    {
        qint64 age;
        qint64 size;
        // Only the older-than limit includes its own value: an age of exactly 3600 is kept, while
        // 86400 is no longer newer than a day. Both size limits leave theirs out, so 1000 and 2048
        // bytes are dropped and 1001 and 2047 kept.
        bool kept;
    } cases[] = {
        {7200, 1500, true},   {3600, 1500, true},  {3599, 1500, false},
        {86400, 1500, false}, {86399, 1500, true}, {7200, 1000, false},
        {7200, 1001, true},   {7200, 2048, false}, {7200, 2047, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.options.withinLimits(entry(c.age, c.size), now), c.kept)
            << c.age << " s, " << c.size << " bytes";
}

TEST(CliSettingsTest, builtInSettingsAreThoseOfAFirstRun)
{
    const CliSettings s = CliSettings::builtIn();
    // Compared with the shared constants and not with written-out patterns, so a changed default
    // needs no edit here.
    EXPECT_EQ(s.normalList, SettingsDefaults::NormalPatterns);
    EXPECT_EQ(s.extraList, SettingsDefaults::ExtraPatterns);
    EXPECT_EQ(s.directoryMask, SettingsDefaults::DirectoryMask);
    EXPECT_TRUE(s.ignoreHidden && s.ignoreReadOnly && s.ignoreSystem && s.ignoreZeroLength);
    EXPECT_EQ(s.filterNames[0], SettingsDefaults::NotSet);
}
