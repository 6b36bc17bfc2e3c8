// The command line applied at start-up and the start timer's automatic and
// unattended runs, on a real window.
#include "scan_fixture.h"

namespace {

// Each test lays out files on the fixture's drive C, opens the window with a command line through
// open(), then calls Timer1Timer() by hand, so the scan and any unattended delete run at a known
// point. What must be in place before the run, such as the delete method or a nested click, is set
// between those two calls.
class StartTimer : public FormFixture
{
};

TEST_F(StartTimer, ArgumentsReachTheWindow)
{
    write(QStringLiteral("Sub/A.TMP"));
    write(QStringLiteral("Sub/keep.txt"));
    // The first argument is the folder mask and the rest are switches, matched whatever their
    // letter case. The unknown -junk must neither stop the parsing nor end up in a list.
    open({QStringLiteral("\\Mixed\\Case"), QStringLiteral("-IGNORE=C:\\SUB\\*.TMP"),
          QStringLiteral("-junk"), QStringLiteral("-Delete=c:\\sub\\KEEP.TXT"),
          QStringLiteral("-AutoDel")});
    EXPECT_EQ(form->edtDirectory->text(), QStringLiteral("\\Mixed\\Case"));
    EXPECT_TRUE(form->autoDelete());
    // Each entry as the walk reaches it: the folder at its real path, each
    // name as on disk.
    ASSERT_EQ(form->ignoreList().count(), 1);
    EXPECT_EQ(form->ignoreList().at(0).path, QStringLiteral("C:\\Sub\\A.TMP"));
    ASSERT_EQ(form->forcedDeleteList().count(), 1);
    EXPECT_EQ(form->forcedDeleteList().at(0).path, QStringLiteral("C:\\Sub\\keep.txt"));
}

// Files and folders that differ only in letter case: a pattern reaches the
// one spelt as typed; one that fits twins and none exactly deletes none of
// them (and says so) and protects all of them.
TEST_F(StartTimer, PatternsNameTheFileSpeltAsTyped)
{
    // Holds twin files in one folder and twin folders, so the disk under the fixture has to tell
    // letter case apart.
    const QStringList tree = {"forced/Report.TMP", "forced/report.tmp", "Sub2/a.tmp", "sub2/b.tmp"};
    const struct
    {
        QStringList arguments;
        // Paths from the tree that must be missing after the run; every other one must still
        // exist. In the last case the ignore entry for Report.TMP keeps report.tmp as well, so
        // just the two files in the twin folders go.
        QStringList gone;
        bool toldOnStderr;
    } cases[] = {
        {{"\\nothing", "-delete=c:\\forced\\Report.TMP", "-autodel"}, {"forced/Report.TMP"}, false},
        {{"\\nothing", "-DELETE=c:\\forced\\report.tmp", "-autodel"}, {"forced/report.tmp"}, false},
        {{"\\nothing", "-delete=c:\\Sub2\\*.tmp", "-autodel"}, {"Sub2/a.tmp"}, false},
        {{"\\nothing", "-delete=c:\\forced\\REPORT.TMP", "-autodel"}, {}, true},
        {{"\\nothing", "-delete=c:\\SUB2\\a.tmp", "-autodel"}, {}, true},
        {{"\\", "-ignore=c:\\forced\\REPORT.TMP", "-ignore=c:\\SUB2\\*.TMP", "-autodel"},
         {},
         false},
        {{"\\", "-ignore=c:\\forced\\Report.TMP", "-autodel"}, {"Sub2/a.tmp", "sub2/b.tmp"}, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.arguments.join(u' ').toStdString();
        // Written anew for each case, since the case before may have deleted some of it.
        for (const QString &rel : tree)
            write(rel);
        ::testing::internal::CaptureStderr();
        // Standard error is already captured here, so a message counts whether it comes from
        // reading the arguments or from the timer's run.
        open(c.arguments);
        chooseDeleteMethod(false);
        form->Timer1Timer();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(form->closeSequenceDone()) << what;
        for (const QString &rel : tree)
            EXPECT_EQ(exists(rel), !c.gone.contains(rel)) << what << ": " << rel.toStdString();
        EXPECT_EQ(err.find("letter case") != std::string::npos, c.toldOnStderr) << what << err;
        EXPECT_TRUE(boxes.empty()) << what;
        form.reset();
    }
}

TEST_F(StartTimer, AutodelAsFirstArgumentIsTheFolderMask)
{
    write(QStringLiteral("x.tmp"));
    open({QStringLiteral("-autodel")});
    // The first place belongs to the mask even when the text looks like a switch, so the run below
    // scans for that odd mask, lists nothing and leaves the window open.
    EXPECT_FALSE(form->autoDelete());
    form->Timer1Timer();
    EXPECT_EQ(form->edtDirectory->text(), QStringLiteral("-autodel"));
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_FALSE(form->closeSequenceDone());
    EXPECT_TRUE(exists(QStringLiteral("x.tmp")));
}

TEST_F(StartTimer, WithoutArgumentsOnlyTheDrivesAreShown)
{
    write(QStringLiteral("x.tmp"));
    open();
    // Emptied first, so the one drive counted below must have been put there by the timer.
    form->DiskListView1->clear();
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->DiskListView1->topLevelItemCount(), 1);
    EXPECT_EQ(form->main_caption->text(), QStringLiteral("Purlox 98 - C: "));
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_EQ(form->status_label->text(), QString());
}

TEST_F(StartTimer, AFolderMaskAloneScansAndWaits)
{
    write(QStringLiteral("x.tmp"));
    open({QStringLiteral("\\")});
    form->Timer1Timer();
    EXPECT_EQ(form->FileListView1->count(), 1);
    EXPECT_FALSE(form->closeSequenceDone());
    EXPECT_TRUE(exists(QStringLiteral("x.tmp")));
}

TEST_F(StartTimer, UnattendedRunDeletesAndCloses)
{
    write(QStringLiteral("x.tmp"));
    write(QStringLiteral("Sub/y.bak"));
    write(QStringLiteral("Sub/ignored.tmp"));
    write(QStringLiteral("keep.txt"));
    open({QStringLiteral("\\"), QStringLiteral("-ignore=c:\\sub\\ignored.tmp"),
          QStringLiteral("-autodel")});
    // Must come before the timer call, which scans, deletes and closes in one go.
    chooseDeleteMethod(false);
    form->Timer1Timer();
    EXPECT_FALSE(exists(QStringLiteral("x.tmp")));
    EXPECT_FALSE(exists(QStringLiteral("Sub/y.bak")));
    EXPECT_TRUE(exists(QStringLiteral("Sub/ignored.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("keep.txt")));
    EXPECT_TRUE(form->closeSequenceDone());
}

TEST_F(StartTimer, UnattendedRunThatFindsNothingStillCloses)
{
    write(QStringLiteral("keep.txt"));
    open({QStringLiteral("\\"), QStringLiteral("-autodel")});
    form->Timer1Timer();
    EXPECT_TRUE(form->closeSequenceDone());
    EXPECT_FALSE(form->btnDelete->isEnabled());
    EXPECT_FALSE(form->btnSelectAll->isEnabled());
    EXPECT_TRUE(exists(QStringLiteral("keep.txt")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartTimer, StoppingTheUnattendedScanStillDeletesWhatWasFound)
{
    // The number is padded to two digits, so 7 gives d07/f.tmp. One file per folder gives the scan
    // many steps at which it can be interrupted.
    for (int i = 0; i < 60; ++i)
        write(QStringLiteral("d%1/f.tmp").arg(i, 2, 10, QLatin1Char('0')));
    open({QStringLiteral("\\"), QStringLiteral("-autodel")});
    chooseDeleteMethod(false);
    // Stays -1 if the close signal never arrives, which the check for at least 0 catches.
    int listed = -1;
    // Queued ahead of the timer call, because that call returns only when the run is over; the
    // click lands inside the scan.
    duringNextPump([&] { form->btnFind2Click(); });
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished,
                     [&] { listed = int(form->tally().foundCount()); });
    form->Timer1Timer();
    EXPECT_TRUE(form->closeSequenceDone());
    ASSERT_GE(listed, 0);
    EXPECT_LT(listed, 60);
    int left = 0;
    for (int i = 0; i < 60; ++i)
        left += exists(QStringLiteral("d%1/f.tmp").arg(i, 2, 10, QLatin1Char('0')));
    // Exactly the files found before the stop are gone: had 25 been found, 35 would be left.
    EXPECT_EQ(left, 60 - listed);
}

TEST_F(StartTimer, ExitDuringTheUnattendedScanDeletesNothing)
{
    for (int i = 0; i < 60; ++i)
        write(QStringLiteral("d%1/f.tmp").arg(i, 2, 10, QLatin1Char('0')));
    open({QStringLiteral("\\"), QStringLiteral("-autodel")});
    chooseDeleteMethod(false);
    // Counts the signals, as the exit click and the end of the unattended run could each close the
    // window; only one close may happen.
    int closes = 0;
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished, [&] { ++closes; });
    duringNextPump([&] { form->btnExit2Click(); });
    form->Timer1Timer();
    EXPECT_TRUE(form->closeSequenceDone());
    EXPECT_EQ(closes, 1);
    // The files found before the exit must not even have been selected for deletion.
    EXPECT_EQ(form->FileListView1->selectedCount(), 0);
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(exists(QStringLiteral("d%1/f.tmp").arg(i, 2, 10, QLatin1Char('0')))) << i;
}

} // namespace
