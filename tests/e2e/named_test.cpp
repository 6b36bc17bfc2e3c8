// The window's unattended run acts on exactly what its command line names:
// an item left empty names nothing (and says so), while an empty folder mask
// still means the drive's root.
#include "sandbox_helper.h"

#include <gtest/gtest.h>

namespace {

struct EmptyItemCase
{
    const char *name;
    QStringList arguments;
    const char *said; // on stderr; nullptr: nothing about empty items
    QStringList gone;
    QStringList kept;
};

class NamedByTheWindow : public ::testing::TestWithParam<EmptyItemCase>
{
};

TEST_P(NamedByTheWindow, emptyItems)
{
    const EmptyItemCase &c = GetParam();
    Sandbox box;
    ASSERT_TRUE(box.isValid());
    box.write(QStringLiteral("x.tmp"));
    box.write(QStringLiteral("keep.tmp"));
    box.write(QStringLiteral("sub/y.tmp"));
    const Sandbox::Run run = box.run(c.arguments);
    ASSERT_TRUE(run.finished) << run.output.constData();
    EXPECT_EQ(run.exitCode, 0) << run.output.constData();
    if (c.said)
        EXPECT_TRUE(run.output.contains(c.said)) << run.output.constData();
    else
        EXPECT_FALSE(run.output.contains("empty item")) << run.output.constData();
    for (const QString &rel : c.gone)
        EXPECT_FALSE(box.exists(rel)) << rel.toStdString();
    for (const QString &rel : c.kept)
        EXPECT_TRUE(box.exists(rel)) << rel.toStdString();
}

const EmptyItemCase EmptyItemCases[] = {
    {"emptyMaskIsTheRoot", {"", "-autodel"}, nullptr, {"x.tmp", "keep.tmp", "sub/y.tmp"}, {}},
    {"emptyIgnore",
     {"\\", "-ignore=", "-autodel"},
     "-ignore= holds an empty item",
     {"x.tmp", "keep.tmp", "sub/y.tmp"},
     {}},
    {"emptyIgnoreItem",
     {"\\", "-ignore=C:\\keep.tmp,,", "-autodel"},
     "holds an empty item",
     {"x.tmp", "sub/y.tmp"},
     {"keep.tmp"}},
    {"emptyDelete",
     {"\\sub", "-delete=", "-autodel"},
     "-delete= holds an empty item",
     {"sub/y.tmp"},
     {"x.tmp", "keep.tmp"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NamedByTheWindow, ::testing::ValuesIn(EmptyItemCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
