// What an ignore item protects: the entry it names in its folder, whatever a
// wildcard fits there (also an entry made later), and all below a folder it
// names; nothing in another folder, and a name spelt exactly protects that
// entry alone, not its twins in other letter cases.
#include "core/protections.h"

#include <gtest/gtest.h>

namespace {

TEST(Protections, coverByFolderAndName)
{
    Protections p;
    p.add("/t", QStringLiteral("a.tmp"), "a.tmp");    // an existing file, spelt so
    p.add("/t", QStringLiteral("*.log"));             // a wildcard
    p.add("/t/keep", QStringLiteral("Deep"), "Deep"); // a folder: its subtree
    p.add("/", QStringLiteral("root.tmp"));           // at "/", case ignored
    p.add("/t/new/", QStringLiteral("later.tmp"));    // none there yet
    const struct
    {
        const char *path;
        bool covered;
    } cases[] = {
        {"/t/a.tmp", true},
        {"/t/A.TMP", false}, // a twin of an exactly spelt name
        {"/t/sub/a.tmp", false},
        {"/t/x.log", true},
        {"/t/X.LOG", true},
        {"/t/sub/x.log", false}, // a wildcard reaches its own folder only
        {"/t/x.logs", false},
        {"/t/keep/Deep", true},
        {"/t/keep/Deep/f.tmp", true},
        {"/t/keep/Deep/more/g.tmp", true},
        {"/t/keep/deep/f.tmp", false},
        {"/t/keep/Deeper/f.tmp", false},
        {"/root.tmp", true},
        {"/ROOT.tmp", true},
        {"/t/root.tmp", false},
        {"/t/new/later.tmp", true},
        {"/t/a.tmp/", true},
        {"/tx/a.tmp", false},
        {"", false},
        {"/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.covers(QByteArray(c.path)), c.covered) << c.path;
    EXPECT_FALSE(Protections().covers(QByteArray("/t/a.tmp")));
}

} // namespace
