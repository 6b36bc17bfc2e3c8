// The scan button's two states, stopping, the enabled states after a run and
// the tally, on a real window over a temporary drive.
#include "scan_fixture.h"

#include "components/animplayer.h"
#include "components/speedbutton.h"
#include "components/TrayIcon.h"
#include "core/foundentry.h"
#include "core/walksink.h"
#include "platform/walk/walker.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Runs the main window's scan over a temporary drive C: and checks what the window shows during
// and after the run. A typical test writes files, calls open() for a fresh window and calls
// btnFind2Click(), which returns only when the run is over, so results can be read on the next
// line. Whatever must happen in mid-run is queued first with duringNextPump() and executes nested
// inside that call. Drives are set in the environment before open(), because open() fills the
// drive list.
class ScanRun : public FormFixture
{
protected:
    // Many folders with one match each, so a stop cuts the run short.
    void buildWideTree(int folders)
    {
        // The number is padded to three digits and fills both markers, so i = 7 gives
        // d007/f007.tmp. Each folder holds one match, which makes the row count equal to the
        // number of folders whose file was listed.
        for (int i = 0; i < folders; ++i)
            write(QStringLiteral("d%1/f%1.tmp").arg(i, 3, 10, QLatin1Char('0')));
    }
};

// The baseline run: one match in the root, one in a subfolder and one file no pattern takes. Every
// control that changes for the run must be back in its idle state when the click handler returns.
TEST_F(ScanRun, ListsMatchesAndLeavesTheScanningState)
{
    write(QStringLiteral("a.tmp"), "1");
    // One byte over a kilobyte, to show where the rounding happens. Each file is rounded up by
    // itself, 1 byte to 1 KB and 1025 bytes to 2 KB, which gives the 3 KB expected below; rounding
    // the sum of 1026 bytes would give 2 KB.
    write(QStringLiteral("Sub/B.BAK"), QByteArray(1025, 'b'));
    write(QStringLiteral("Sub/keep.txt"));
    open();
    form->btnFind2Click();

    // Captions are lower case whatever the case on disk, and the smaller file comes first.
    EXPECT_EQ(captions(), (QStringList{"c:\\a.tmp", "c:\\sub\\b.bak"}));
    EXPECT_FALSE(form->scanState().scanning());
    EXPECT_TRUE(form->DiskListView1->isEnabled());
    EXPECT_EQ(form->Find1->text(), QStringLiteral("&Scan"));
    EXPECT_EQ(form->Scan1->text(), QStringLiteral("&Scan"));
    EXPECT_EQ(form->btnFind->toolTip(), QStringLiteral(" Click here to search the disk "));
    // Copies of a Qt image share its cache key, so equal keys mean the button carries the very
    // picture held by img_search, not one that merely looks alike.
    EXPECT_EQ(form->btnFind->glyph().cacheKey(), form->img_search->glyph().cacheKey());
    EXPECT_EQ(form->status_label->text(), QString());
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("2 files"));
    EXPECT_EQ(form->s_lbl_size->text(), QStringLiteral("3 KB"));
    EXPECT_EQ(form->s_lbl_scdirs->text(), QStringLiteral("2"));
    EXPECT_FALSE(form->scan_anim->active());
}

// Sparse files make totals of hundreds of GiB in no room on disk: a total
// too long for the plate reads in megabytes, rounded up like the kilobytes,
// never cut.
TEST_F(ScanRun, AHugeTotalReadsInTheNextUnit)
{
    write(QStringLiteral("big.tmp"));
    write(QStringLiteral("small.tmp"), "1");
    {
        // The inner block ends the QFile's life before the scan starts.
        QFile f(onC(QStringLiteral("big.tmp")));
        // about 219 GiB: 229802495 KB and one byte
        if (!f.resize(qint64(229802495) * 1024 + 1))
            GTEST_SKIP() << "no sparse files here";
    }
    open();
    form->btnFind2Click();
    // The big file rounds up to 229802496 KB and the one-byte file adds 1 KB. Divided by 1024 that
    // is 224416 MB and 513 KB over, which rounds up to the 224417 MB shown. The full figure stays
    // available in fullText() and the tooltip.
    EXPECT_EQ(form->s_lbl_size->fullText(), QStringLiteral("229802497 KB"));
    EXPECT_EQ(form->s_lbl_size->text(), QStringLiteral("224417 MB"));
    EXPECT_EQ(form->s_lbl_size->toolTip(), QStringLiteral("229802497 KB"));
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("2 files"));
}

// The expectations sit in the queued action because the scanning state exists only while
// btnFind2Click() is still on the stack.
TEST_F(ScanRun, ShowsTheStopStateWhileRunning)
{
    write(QStringLiteral("a.tmp"));
    open();
    bool sawScanning = false;
    duringNextPump([&] {
        sawScanning = form->scanState().scanning();
        EXPECT_EQ(form->Find1->text(), QStringLiteral("&Stop"));
        EXPECT_EQ(form->Scan1->text(), QStringLiteral("&Stop"));
        EXPECT_EQ(form->btnFind->toolTip(),
                  QStringLiteral(" Click here to stop the scanning-process "));
        EXPECT_EQ(form->btnFind->glyph().cacheKey(), form->img_stop->glyph().cacheKey());
        EXPECT_FALSE(form->DiskListView1->isEnabled());
        EXPECT_FALSE(form->btnSelectAll->isEnabled());
        EXPECT_FALSE(form->mnu_SelectAll->isEnabled());
        EXPECT_TRUE(form->status_label->text().startsWith(QStringLiteral("Scanning C:\\")));
    });
    form->btnFind2Click();
    // Without this check the test would pass with no state examined if the action had not run
    // during the scan.
    EXPECT_TRUE(sawScanning);
}

// The scan button's handler starts a run when idle and stops it when scanning, and the menu
// entries must act the same way. Each control gets its own window over the same 60 folders.
TEST_F(ScanRun, EveryStopControlEndsTheRunEarly)
{
    buildWideTree(60);
    struct Case
    {
        const char *name;
        std::function<void(TfrmMain &)> stop;
    };
    const Case cases[] = {
        {"scan button", [](TfrmMain &f) { f.btnFind2Click(); }},
        {"File menu", [](TfrmMain &f) { f.Find1->trigger(); }},
        {"File menu handler", [](TfrmMain &f) { f.Find1Click(); }},
        {"tray menu", [](TfrmMain &f) { f.Scan1->trigger(); }},
    };
    for (const Case &c : cases) {
        open();
        // Queued after open(), since the timer is bound to the window that form holds at that
        // moment.
        duringNextPump([&] { c.stop(*form); });
        form->btnFind2Click();
        // The stop request outlasts the run it ended and is cleared by the next one, as the second
        // run below shows.
        EXPECT_TRUE(form->scanState().stopRequested()) << c.name;
        EXPECT_FALSE(form->scanState().scanning()) << c.name;
        // Fewer than 60 rows proves the stop took effect in mid-walk and not after the last
        // folder.
        EXPECT_LT(form->FileListView1->count(), 60) << c.name;
        EXPECT_EQ(form->Find1->text(), QStringLiteral("&Scan")) << c.name;
        // The next run starts afresh and finds everything.
        form->btnFind2Click();
        EXPECT_EQ(form->FileListView1->count(), 60) << c.name;
        EXPECT_FALSE(form->scanState().stopRequested()) << c.name;
    }
}

// A close that arrives in mid-scan comes from inside the scan's own call, so the window must still
// exist when that call unwinds. The test reads the form after btnFind2Click() returns and expects
// the run stopped and the close sequence finished.
TEST_F(ScanRun, ClosingDuringAScanUnwindsBeforeTheWindowGoes)
{
    buildWideTree(60);
    struct Case
    {
        const char *name;
        std::function<void(TfrmMain &)> close;
    };
    const Case cases[] = {
        {"exit button", [](TfrmMain &f) { f.btnExit2Click(); }},
        {"File menu exit", [](TfrmMain &f) { f.Exit1Click(); }},
        {"tray menu exit", [](TfrmMain &f) { f.Exit1->trigger(); }},
        {"close picture", [](TfrmMain &f) { f.sys_closeClick(); }},
        {"close from outside", [](TfrmMain &f) { f.close(); }},
    };
    for (const Case &c : cases) {
        // Removed for each case so that a hive file left by the case before cannot satisfy the
        // last check, which expects this close to have stored the settings.
        QFile::remove(tmpPath(QStringLiteral("hive.reg")));
        open();
        duringNextPump([&] { c.close(*form); });
        form->btnFind2Click();
        EXPECT_TRUE(form->closeSequenceDone()) << c.name;
        EXPECT_TRUE(form->scanState().stopRequested()) << c.name;
        EXPECT_FALSE(form->scanState().scanning()) << c.name;
        EXPECT_LT(form->FileListView1->count(), 60) << c.name;
        EXPECT_TRUE(QFile::exists(tmpPath(QStringLiteral("hive.reg")))) << c.name;
    }
}

TEST_F(ScanRun, EnabledStatesAfterARun)
{
    struct Case
    {
        const char *name;
        bool withMatch;
        bool selectAllEnabled;
        const char *status;
    };
    // The order matters: both cases use the same drive, and the second removes the file the first
    // one wrote.
    const Case cases[] = {
        {"found", true, true, ""},
        {"nothing", false, false, "No files found"},
    };
    for (const Case &c : cases) {
        if (c.withMatch)
            write(QStringLiteral("x.tmp"));
        else
            QFile::remove(onC(QStringLiteral("x.tmp")));
        open();
        // Switched on by hand so that finding them disabled afterwards shows the run itself did
        // it; rows from an earlier list must not stay deletable.
        form->btnDelete->setEnabled(true);
        form->mnu_Prop->setEnabled(true);
        form->btnFind2Click();
        EXPECT_EQ(form->btnSelectAll->isEnabled(), c.selectAllEnabled) << c.name;
        EXPECT_EQ(form->mnu_SelectAll->isEnabled(), c.selectAllEnabled) << c.name;
        EXPECT_FALSE(form->btnDelete->isEnabled()) << c.name;
        EXPECT_FALSE(form->mnu_Delete->isEnabled()) << c.name;
        EXPECT_FALSE(form->mnu_Prop->isEnabled()) << c.name;
        EXPECT_EQ(form->status_label->text(), QString::fromUtf8(c.status)) << c.name;
    }
}

TEST_F(ScanRun, ARunAfterOneThatFoundFilesResetsTheTally)
{
    write(QStringLiteral("x.tmp"), "12");
    open();
    form->btnFind2Click();
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("1 files"));
    QFile::remove(onC(QStringLiteral("x.tmp")));
    form->btnFind2Click();
    // An empty tally is a bare 0 without a unit, unlike the "1 files" of the run before.
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("0"));
    EXPECT_EQ(form->s_lbl_size->text(), QStringLiteral("0"));
    EXPECT_EQ(form->FileListView1->count(), 0);
}

// The typed mask names drive E:, which is not among the drives, and ends in a backslash. Both are
// dropped, and the remaining folder path is applied to C: and D: alike, also where the case on
// disk differs (Win/Temp).
TEST_F(ScanRun, FolderMaskIsNormalisedAndAppliedToEveryDrive)
{
    write(QStringLiteral("x.tmp"));
    write(QStringLiteral("Win/Temp/a.tmp"));
    write(QStringLiteral("Win/b.tmp"));
    // write() reaches only drive C:, so the file for D: is made by hand.
    QDir().mkpath(tmpPath(QStringLiteral("d/win/temp")));
    QFile f(tmpPath(QStringLiteral("d/win/temp/d.tmp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("d");
    // QFile buffers its writes; closing puts the byte on disk before the scan looks at the file.
    f.close();
    setEnv("PURLOX_DRIVES",
           QStringLiteral("C=%1;D=%2").arg(onC(QString()), tmpPath(QStringLiteral("d"))));
    open();
    form->edtDirectory->setText(QStringLiteral("E:\\win\\temp\\"));
    form->btnFind2Click();
    EXPECT_EQ(form->edtDirectory->text(), QStringLiteral("\\win\\temp"));
    EXPECT_EQ(captions(), (QStringList{"c:\\win\\temp\\a.tmp", "d:\\win\\temp\\d.tmp"}));
}

// The captions a walk of one thread reports, in its order.
class CaptionSink : public WalkSink
{
public:
    // The reference walk must run to its end, so it is never asked to stop.
    bool stopRequested() const override { return false; }
    void folderEntered(const QString &) override {}
    void fileFound(const FoundEntry &entry) override
    {
        // Lower-cased to compare equal with the window's captions.
        rows.emplace_back(entry.size, entry.path.toLower());
    }
    void pump() override {}
    std::vector<std::pair<qint64, QString>> rows; // size, caption
};

// Rows come in the walk's order (folders in the order their parent's
// directory gives them, on the window's several reading threads, in
// batches), the run's closing sort by size keeps that order among equal
// sizes, and the list shows its first row, also when the list of the run
// before was scrolled to its end.
TEST_F(ScanRun, ABigTreeIsListedInWalkOrderFromItsFirstRow)
{
    // Sizes cycle through 1, 2 and 3 bytes, for example d = 1, f = 2 gives 1 + 7 % 3 = 2. With
    // 2000 files and three sizes nearly every row has equals, so a sort that shuffles ties would
    // show.
    for (int d = 0; d < 400; ++d)
        for (int f = 0; f < 5; ++f)
            write(QStringLiteral("d%1/f%2.tmp").arg(d, 4, 10, QLatin1Char('0')).arg(f),
                  QByteArray(1 + (d * 5 + f) % 3, 'x'));
    CaptionSink walked;
    WalkOptions options;
    // One thread gives the plain walk order that the window's threaded run has to reproduce.
    options.jobs = 1;
    Walker(QStringList{u"*.tmp"_qs}, options).walk(u"C:\\"_qs, walked);
    // Has to be the stable sort: std::sort may reorder files of equal size, and the expected list
    // would then be arbitrary among them.
    std::stable_sort(walked.rows.begin(), walked.rows.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList expected;
    for (const auto &row : walked.rows)
        expected << row.second;
    ASSERT_EQ(expected.size(), 2000);

    open();
    form->show();
    TFileListView *list = form->FileListView1;
    // The second turn begins with the list scrolled to its end by the first, which is the case
    // where a stale scroll position could survive.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        form->btnFind2Click();
        QCoreApplication::processEvents();
        EXPECT_EQ(captions(), expected);
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0);
        list->scrollToBottom();
        QCoreApplication::processEvents();
        // Makes sure the list really was scrolled; if all rows fitted, the next turn would prove
        // nothing.
        ASSERT_GT(list->verticalScrollBar()->value(), 0);
    }
}

TEST_F(ScanRun, ForcedDeleteFilesComeFirstAndCount)
{
    write(QStringLiteral("Keep/forced.txt"), "f");
    write(QStringLiteral("Keep/other.txt"));
    // The mask matches no folder and the file is a .txt, so the walk cannot find it; its row can
    // come only from the -delete argument. Its neighbour other.txt stays out.
    open({QStringLiteral("\\nothing"), QStringLiteral("-delete=c:\\keep\\forced.txt")});
    form->btnFind2Click();
    EXPECT_EQ(captions(), QStringList{"c:\\keep\\forced.txt"});
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("1 files"));
    EXPECT_EQ(form->status_label->text(), QString());
    EXPECT_TRUE(form->btnSelectAll->isEnabled());
    // A forced file that went since start-up is not listed.
    QFile::remove(onC(QStringLiteral("Keep/forced.txt")));
    form->btnFind2Click();
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_EQ(form->status_label->text(), QStringLiteral("No files found"));
}

TEST_F(ScanRun, NoDriveSelectedSearchesNothing)
{
    write(QStringLiteral("x.tmp"));
    open();
    // The matching file on C: would be listed if the drive were still selected.
    form->DiskListView1->clearSelection();
    form->btnFind2Click();
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_EQ(form->status_label->text(), QStringLiteral("No files found"));
}

TEST_F(ScanRun, AClipThatCannotBeOpenedCostsOnlyTheAnimation)
{
    write(QStringLiteral("x.tmp"));
    open();
    // Set after open() and before the run, so the scan meets the missing clip when it starts its
    // animation. The run must complete and raise no message box.
    form->scan_anim->setFileName(QStringLiteral("no-such-clip.scn"));
    form->btnFind2Click();
    EXPECT_EQ(form->FileListView1->count(), 1);
    EXPECT_FALSE(form->scanState().scanning());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ScanRun, ScansWithTheActiveFilterSet)
{
    write(QStringLiteral("a.tmp"));
    write(QStringLiteral("b.gid"));
    open();
    // Switches from the normal patterns to the extra ones, whose defaults include *.gid but not
    // *.tmp, so only b.gid is left to find.
    form->btnExtraFiles->click();
    form->btnFind2Click();
    EXPECT_EQ(captions(), QStringList{"c:\\b.gid"});
}

// A filter whose list is empty walks every folder for nothing; the window
// still answers meanwhile, so the run can be stopped.
TEST_F(ScanRun, AnEmptyFilterStillLetsTheWindowAnswer)
{
    buildWideTree(60);
    open();
    // The handler is called directly because click() on a disabled Qt button does nothing.
    form->chk_user1Click(); // its radio is disabled: the filter is empty
    ASSERT_TRUE(form->altFilterActive());
    ASSERT_EQ(form->altList().count(), 0);
    bool stoppedDuringRun = false;
    duringNextPump([&] {
        stoppedDuringRun = form->scanState().scanning();
        // Guarded because the same handler called on an idle window would start a scan instead of
        // stopping one.
        if (form->scanState().scanning())
            form->btnFind2Click();
    });
    form->btnFind2Click();
    EXPECT_TRUE(stoppedDuringRun);
    // A full walk enters 61 folders, the 60 plus the root. Folders are counted here because an
    // empty filter lists no rows whether or not the run was stopped.
    EXPECT_LT(form->scannedFolders(), 61);
}

// Keys typed while a run walks the drives go nowhere: the drive list the run
// disables does not hand the focus to the folder-mask box, so every drive is
// walked under the mask the run started with, and the list has the focus
// again afterwards.
TEST_F(ScanRun, KeysTypedDuringARunNeverReachTheFolderMask)
{
    write(QStringLiteral("x.tmp"));
    // A folder named like the text typed later: if the keys reached the mask box, the walk of D:
    // could be narrowed to it and d:\y.tmp would be missing.
    QDir().mkpath(tmpPath(QStringLiteral("d/Windows")));
    for (const char *name : {"d/y.tmp", "d/Windows/w.tmp"}) {
        QFile f(tmpPath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    setEnv("PURLOX_DRIVES",
           QStringLiteral("C=%1;D=%2").arg(onC(QString()), tmpPath(QStringLiteral("d"))));
    open();
    form->show();
    form->activateWindow();
    QElapsedTimer activating; // the deadline only keeps a fault from hanging
    activating.start();
    // Activation arrives from the window system through the event loop, and a widget becomes the
    // application's focus widget only in an active window, so the focus set below depends on it.
    while (QApplication::activeWindow() != form.get() && activating.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_EQ(QApplication::activeWindow(), form.get());
    form->DiskListView1->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form->DiskListView1);

    QString focusDuringRun;
    duringNextPump([&] {
        QWidget *target = QApplication::focusWidget();
        focusDuringRun = target ? target->objectName() : QStringLiteral("none");
        for (const QChar c : QStringLiteral("Windows")) {
            // Looked up again for every key, as a key may move the focus. With no focus widget the
            // key goes to the window.
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
            // Qt's letter keys are consecutive from Key_A, so 'w' gives Key_A + 22, which is
            // Key_W. This holds for the letters A to Z only; the event's text keeps the typed
            // case.
            const int key = Qt::Key_A + (c.toUpper().unicode() - 'A');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(to, &press);
            QCoreApplication::sendEvent(to, &release);
        }
    });
    form->btnFind2Click();
    EXPECT_NE(focusDuringRun, QStringLiteral("edtDirectory"));
    EXPECT_EQ(form->edtDirectory->text(), QStringLiteral("\\"));
    EXPECT_TRUE(captions().contains(QStringLiteral("d:\\y.tmp")))
        << captions().join(' ').toStdString();
    // x.tmp on C:, y.tmp and Windows\w.tmp on D:, so both drives were walked in full.
    EXPECT_EQ(captions().size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), form->DiskListView1);
}

} // namespace

namespace {

// The caption and the tray tip list the selected drives, each followed by a space. Both must
// follow a change of selection at once, as no events are processed between clearing it and reading
// them.
TEST_F(ScanRun, DriveSelectionKeepsCaptionAndTrayTipInStep)
{
    QDir().mkpath(tmpPath(QStringLiteral("d")));
    setEnv("PURLOX_DRIVES",
           QStringLiteral("C=%1;D=%2").arg(onC(QString()), tmpPath(QStringLiteral("d"))));
    open();
    EXPECT_EQ(form->main_caption->text(), QStringLiteral("Purlox 98 - C: D: "));
    EXPECT_EQ(form->Main_Tray->ToolTip(), QStringLiteral("Purlox 98 - C: D: "));
    form->DiskListView1->clearSelection();
    EXPECT_EQ(form->main_caption->text(), QStringLiteral("Purlox 98 - "));
    EXPECT_EQ(form->Main_Tray->ToolTip(), QStringLiteral("Purlox 98 - "));
}

} // namespace
