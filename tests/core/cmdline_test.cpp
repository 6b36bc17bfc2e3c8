/*
 * Checks how CommandLine::parse sorts an argument list into a folder mask, an autodelete flag and
 * a list of pattern switches. Position matters: the first item is the program name, the second is
 * the mask whatever it looks like, and switches are looked for from the third on. The parse helper
 * puts a program name in front, so its callers list only what follows.
 */
#include "core/cmdline.h"

#include <gtest/gtest.h>

namespace {

using PathList = CommandLine::PathList;

CommandLine parse(std::initializer_list<const char *> args)
{
    QStringList list{QStringLiteral("/usr/bin/purlox98")};
    for (const char *a : args)
        list << QString::fromUtf8(a);
    return CommandLine::parse(list);
}

TEST(CommandLine, NoArgumentsAsksForNothing)
{
    const CommandLine line = CommandLine::parse({QStringLiteral("purlox98")});
    EXPECT_FALSE(line.hasArguments);
    EXPECT_FALSE(line.folderMask.has_value());
    EXPECT_FALSE(line.autoDelete);
    EXPECT_TRUE(line.switches.isEmpty());
    // A list without even a program name is accepted as well.
    EXPECT_FALSE(CommandLine::parse({}).hasArguments);
}

TEST(CommandLine, FirstArgumentIsAlwaysTheFolderMask)
{
    // These include texts that would be switches in a later place. The empty one still counts as
    // given: the mask then holds an empty string, which differs from the missing value in the test
    // above.
    for (const char *first : {"\\Windows", "-autodel", "-IGNORE=c:\\x", "", "D:\\Mixed Case"}) {
        const CommandLine line = parse({first});
        EXPECT_TRUE(line.hasArguments) << first;
        EXPECT_EQ(line.folderMask, QString::fromUtf8(first));
        EXPECT_FALSE(line.autoDelete) << first;
        EXPECT_TRUE(line.switches.isEmpty()) << first;
    }
}

TEST(CommandLine, SwitchesAreReadAfterTheFirstArgument)
{
    struct Case
    {
        const char *arg;
        bool autoDelete;
        // Without a value, the argument must add nothing to the list of switches.
        std::optional<CommandLine::PatternSwitch> sw;
    };
    // The equals sign is part of the switch: -ignore= gives a switch with empty patterns, a bare
    // -ignore gives none. Quotes and commas are not interpreted at this stage, so "a b",c stays
    // one text.
    const Case cases[] = {
        {"-autodel", true, {}},
        {"-AutoDel", true, {}},
        {"-AUTODEL", true, {}},
        {"-autodelete", false, {}}, // equality, not prefix
        {"autodel", false, {}},
        {"-autodel ", false, {}},
        // The switch in any letter case, its patterns as typed.
        {"-ignore=C:\\Temp\\*.TMP", false, {{PathList::Ignore, "C:\\Temp\\*.TMP"}}},
        {"-IGNORE=A,b", false, {{PathList::Ignore, "A,b"}}},
        {"-ignore=", false, {{PathList::Ignore, ""}}},
        {"-Delete=c:\\forced\\Report.TMP",
         false,
         {{PathList::ForcedDelete, "c:\\forced\\Report.TMP"}}},
        {"-DELETE=c:\\Sub2\\*.tmp", false, {{PathList::ForcedDelete, "c:\\Sub2\\*.tmp"}}},
        {"-delete=\"a b\",c", false, {{PathList::ForcedDelete, "\"a b\",c"}}},
        {"-ignore", false, {}},
        {"-ignor=x", false, {}},
        {"/ignore=x", false, {}},
        {"--delete=x", false, {}},
    };
    for (const Case &c : cases) {
        // The backslash takes the place of the mask, so that c.arg is read as a switch.
        const CommandLine line = parse({"\\", c.arg});
        EXPECT_EQ(line.autoDelete, c.autoDelete) << c.arg;
        if (c.sw) {
            // The size is asserted first because front() must not be called on an empty list.
            ASSERT_EQ(line.switches.size(), 1) << c.arg;
            EXPECT_EQ(line.switches.front(), *c.sw) << c.arg;
        } else {
            EXPECT_TRUE(line.switches.isEmpty()) << c.arg;
        }
    }
}

TEST(CommandLine, OnlyAsciiLettersAreLoweredInSwitchNames)
{
    // Letters outside A-Z keep their case, so a switch spelt with them is
    // not recognised.
    EXPECT_EQ(lowerAsciiLetters(QStringLiteral("AZaz09-\u00C4\u00D6\u0130")),
              QStringLiteral("azaz09-\u00C4\u00D6\u0130"));
    EXPECT_TRUE(parse({"\\", "-\u0130GNORE=x"}).switches.isEmpty());
    const CommandLine line = parse({"\\", "-ignore=C:\\\u00C4RGER\\*.TMP"});
    ASSERT_EQ(line.switches.size(), 1);
    EXPECT_EQ(line.switches.front().patterns, QStringLiteral("C:\\\u00C4RGER\\*.TMP"));
}

TEST(CommandLine, RepeatedSwitchesKeepEveryOccurrenceInOrder)
{
    const CommandLine line = parse(
        {"\\", "-ignore=a", "-delete=b", "-IGNORE=c", "-autodel", "junk", "-delete=d", "-autodel"});
    EXPECT_TRUE(line.autoDelete);
    // Both kinds share one list, so their order relative to each other is kept too. The word junk
    // and the two -autodel add no entry.
    const QList<CommandLine::PatternSwitch> inOrder = {{PathList::Ignore, "a"},
                                                       {PathList::ForcedDelete, "b"},
                                                       {PathList::Ignore, "c"},
                                                       {PathList::ForcedDelete, "d"}};
    EXPECT_EQ(line.switches, inOrder);
    ASSERT_EQ(line.switches.size(), 4);
    EXPECT_EQ(line.switches.at(1).target, PathList::ForcedDelete);
}

TEST(CommandLine, LongArgumentsAreTakenWhole)
{
    const QString longMask = QStringLiteral("\\") + QString(1000, u'M');
    // The 200 patterns come to 3090 characters, and the comma at the end must be kept as well.
    QString patterns;
    for (int i = 0; i < 200; ++i)
        patterns += QStringLiteral("C:\\DIR%1\\*.TMP,").arg(i);
    const CommandLine line =
        CommandLine::parse({QStringLiteral("p"), longMask, QStringLiteral("-delete=") + patterns});
    EXPECT_EQ(line.folderMask, longMask);
    ASSERT_EQ(line.switches.size(), 1);
    EXPECT_EQ(line.switches.front().patterns, patterns);
    EXPECT_GT(line.switches.front().patterns.size(), 2000);
}

} // namespace
