// What the window's command line names is the file the user typed, on a
// drive where names that differ only in letter case are different files.
#include "sandbox_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineNames, CaseTwinsAreTakenAsTyped)
{
    const struct
    {
        QStringList arguments;
        QStringList gone;
        bool toldOnStderr;
    } cases[] = {
        {{"\\nothing", "-delete=c:\\forced\\Report.TMP", "-autodel"}, {"forced/Report.TMP"}, false},
        {{"\\nothing", "-Delete=c:\\Sub2\\*.tmp", "-AUTODEL"}, {"Sub2/a.tmp"}, false},
        // Twins and neither spelt so: nothing is deleted, and the run says why.
        {{"\\nothing", "-delete=c:\\forced\\REPORT.TMP", "-autodel"}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        Sandbox box;
        ASSERT_TRUE(box.isValid());
        box.write(QStringLiteral("forced/Report.TMP"), "upper");
        box.write(QStringLiteral("forced/report.tmp"), "lower");
        box.write(QStringLiteral("Sub2/a.tmp"), "upper folder");
        box.write(QStringLiteral("sub2/b.tmp"), "lower folder");
        box.writeHive({QStringLiteral("\"UseRecycleBin\"=\"0\"")});

        const Sandbox::Run run = box.run(c.arguments);
        ASSERT_TRUE(run.finished) << run.output.constData();
        EXPECT_EQ(run.exitCode, 0) << run.output.constData();
        const QStringList all = {"forced/Report.TMP", "forced/report.tmp", "Sub2/a.tmp",
                                 "sub2/b.tmp"};
        for (const QString &rel : all)
            EXPECT_EQ(box.exists(rel), !c.gone.contains(rel)) << rel.toStdString();
        if (box.exists(QStringLiteral("forced/report.tmp"))) {
            EXPECT_EQ(box.read(QStringLiteral("forced/report.tmp")), "lower");
        }
        EXPECT_EQ(run.output.contains("letter case"), c.toldOnStderr) << run.output.constData();
        EXPECT_TRUE(box.trashList().isEmpty());
    }
}

} // namespace
