// The creation step, the Windows-version test and the close sequence of the
// main window, on a registry in memory (and on hive files where the file
// itself matters).
#include "mainform_helper.h"

#include "app/splash.h"
#include "platform/osversion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString NormalDefault = QStringLiteral(
    "*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,"
    "*.$$$,*.ncb");

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override { testApp(); }

    std::shared_ptr<RecordingRegistry> registry = std::make_shared<RecordingRegistry>();
    MessageBoxRecorder recorder;
};

TEST_F(StartupTest, FirstRunTakesEveryDefault)
{
    auto form = makeForm(registry);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_TRUE(form->StartupComplete);
    EXPECT_FALSE(form->Scanning);
    EXPECT_FALSE(form->StopRequested);
    EXPECT_FALSE(form->AltFilterActive);
    EXPECT_FALSE(form->AutoDelete);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(form->FilterName[n - 1], "<not set>");
        EXPECT_EQ(form->UserList[n - 1].count(), 0);
        EXPECT_EQ(form->userFilterRadio(n)->text(), "<not set>");
        EXPECT_FALSE(form->userFilterRadio(n)->isEnabled());
    }
    EXPECT_EQ(form->edtDirectory->text(), "\\");
    for (bool setting :
         {form->IgnoreHiddenFiles, form->IgnoreReadOnlyFiles, form->IgnoreSystemFiles,
          form->IgnoreZeroLengthFiles, form->UseRecycleBin, form->PlaySounds})
        EXPECT_TRUE(setting);
    EXPECT_EQ(form->NormalList.count(), 16);
    EXPECT_EQ(form->ExtraList.commaText(), "*.fts,*.gid");
    EXPECT_EQ(form->AltList, &form->ExtraList);
    EXPECT_TRUE(form->btnMostFiles->isChecked());
    EXPECT_TRUE(form->btnUseRecycleBin->isChecked());
    EXPECT_EQ(form->lbl_active_filter->caption(), "Normal Search");
    EXPECT_EQ(form->MinTrackWidth, 732);
    EXPECT_EQ(form->MinTrackHeight, 594);
    EXPECT_EQ(form->minimumSize(), QSize(732, 594));
    EXPECT_EQ(form->WMGetMinMaxInfo(), QSize(732, 594));
    // the delete commands wait for results
    EXPECT_FALSE(form->btnDelete->isEnabled());
    EXPECT_FALSE(form->btnSelectAll->isEnabled());
    EXPECT_FALSE(form->mnu_SelectAll->isEnabled());
    EXPECT_FALSE(form->mnu_Delete->isEnabled());
    EXPECT_FALSE(form->mnu_Prop->isEnabled());
    // the fixed hints, whatever the lists hold
    EXPECT_EQ(form->btnMostFiles->toolTip(), NormalDefault);
    EXPECT_EQ(form->btnExtraFiles->toolTip(), "*.fts,*.gid");
    // nothing is written while the program runs
    EXPECT_TRUE(registry->writes.isEmpty());
    EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(StartupTest, StoredValuesReachTheControls)
{
    storeString(*registry, "Filter2", "Pictures");
    storeString(*registry, "UserFilesToFind2", "*.jpg, *.gif");
    storeString(*registry, "Filter3", "");
    storeString(*registry, "UserFilesToFind3", "*.old");
    storeString(*registry, "DirectoryMask", "\\Windows");
    storeString(*registry, "IgnoreHiddenFiles", "0");
    storeString(*registry, "IgnoreZeroLengthFiles", "0");
    storeString(*registry, "UseRecycleBin", "0");
    storeString(*registry, "PlaySounds", "0");
    registry->RegistryTree::setValue(SettingsKey,
                                     RegValue::text("FilesToFind", "%TEMP%", RegType::ExpandSz));
    auto form = makeForm(registry);

    EXPECT_TRUE(form->StartupComplete);
    EXPECT_EQ(form->edtDirectory->text(), "\\Windows");
    EXPECT_FALSE(form->chkHidden->isChecked());
    EXPECT_FALSE(form->IgnoreHiddenFiles);
    EXPECT_TRUE(form->chkReadOnly->isChecked());
    EXPECT_FALSE(form->chkZeroLength->isChecked());
    EXPECT_FALSE(form->IgnoreZeroLengthFiles);
    EXPECT_TRUE(form->btnTraditionalDelete->isChecked());
    EXPECT_FALSE(form->btnUseRecycleBin->isChecked());
    EXPECT_FALSE(form->UseRecycleBin);
    EXPECT_FALSE(form->chk_sound->isChecked());
    EXPECT_FALSE(form->PlaySounds);
    EXPECT_EQ(form->NormalList.commaText(), "%TEMP%"); // not expanded

    EXPECT_EQ(form->chk_user2->text(), "Pictures");
    EXPECT_EQ(form->chk_user2->toolTip(), "*.gif,*.jpg");
    EXPECT_TRUE(form->chk_user2->isEnabled());
    // a stored empty name is empty, not "<not set>"
    EXPECT_EQ(form->chk_user3->text(), "");
    EXPECT_TRUE(form->chk_user3->isEnabled());
    EXPECT_FALSE(form->chk_user1->isEnabled());
    // the active set is always Normal search at start
    EXPECT_TRUE(form->btnMostFiles->isChecked());
    EXPECT_FALSE(form->AltFilterActive);
}

TEST_F(StartupTest, AWrongTypedValueStopsTheCreationStep)
{
    storeString(*registry, "DirectoryMask", "\\Data");
    storeString(*registry, "IgnoreHiddenFiles", "0");
    storeDword(*registry, "IgnoreSystemFiles", 1);
    storeString(*registry, "FilesToFind", "*.xyz");
    storeString(*registry, "UserFilesToFind1", "*.abc");
    auto form = makeForm(registry);

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Invalid data type for 'IgnoreSystemFiles'");
    EXPECT_EQ(recorder.boxes[0].title, "Purlox 98");
    EXPECT_EQ(recorder.boxes[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(form->StartupComplete);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->IgnoreHiddenFiles); // read before the failure

    // The window closes on its first showing and writes back only what it read.
    int finished = 0;
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished, [&] { ++finished; });
    form->show();
    pumpEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(form->closeSequenceDone());
    const QStringList expected{
        "Filter1", "Filter2",       "Filter3",           "Filter4",
        "Filter5", "DirectoryMask", "IgnoreHiddenFiles", "IgnoreReadOnlyFiles"};
    QStringList sorted = registry->writes;
    sorted.sort();
    QStringList want = expected;
    want.sort();
    EXPECT_EQ(sorted, want);
    EXPECT_EQ(storedText(*registry, "DirectoryMask"), "\\Data");
    EXPECT_EQ(storedText(*registry, "IgnoreHiddenFiles"), "0");
    EXPECT_EQ(registry->value(SettingsKey, "IgnoreSystemFiles")->type, RegType::Dword);
    EXPECT_EQ(storedText(*registry, "FilesToFind"), "*.xyz");
    EXPECT_EQ(storedText(*registry, "UserFilesToFind1"), "*.abc");
}

TEST_F(StartupTest, CloseWritesAllNineteenValuesInOrder)
{
    storeString(*registry, "FilesToFind", "*.TMP,*.bak,*.tmp");
    storeString(*registry, "IgnoreReadOnlyFiles", "yes"); // not a number: the default
    storeString(*registry, "IgnoreSystemFiles", "-1");
    storeString(*registry, "UseRecycleBin", "");
    auto form = makeForm(registry);
    form->chkZeroLength->setChecked(false);
    form->edtDirectory->setText("\\Temp");
    form->close();

    EXPECT_EQ(registry->writes, writeOrder());
    EXPECT_EQ(storedText(*registry, "FilesToFind"), "*.bak,*.TMP");
    EXPECT_EQ(storedText(*registry, "ExtraFilesToFind"), "*.fts,*.gid");
    EXPECT_EQ(storedText(*registry, "Filter4"), "<not set>");
    EXPECT_EQ(storedText(*registry, "UserFilesToFind4"), "");
    EXPECT_EQ(storedText(*registry, "DirectoryMask"), "\\Temp");
    EXPECT_EQ(storedText(*registry, "IgnoreHiddenFiles"), "1");
    EXPECT_EQ(storedText(*registry, "IgnoreReadOnlyFiles"), "1");
    EXPECT_EQ(storedText(*registry, "IgnoreSystemFiles"), "1");
    EXPECT_EQ(storedText(*registry, "IgnoreZeroLengthFiles"), "0");
    EXPECT_EQ(storedText(*registry, "UseRecycleBin"), "1");
    EXPECT_EQ(storedText(*registry, "PlaySounds"), "1");
    for (const QString &name : writeOrder())
        EXPECT_EQ(registry->value(SettingsKey, name)->type, RegType::Sz) << name.toStdString();
    EXPECT_EQ(form->RegIni, nullptr);
}

// Every value the program writes is a plain string: one stored in another
// form is rewritten on close even when its text reads the same.
TEST_F(StartupTest, CloseRewritesValuesNotStoredAsPlainStrings)
{
    auto textWithTail = [](const QString &name, const QString &text) {
        RegValue v = RegValue::text(name, text);
        v.data.append("j\0\0\0", 4); // bytes after the first NUL
        return v;
    };
    auto withoutEnd = [](const QString &name, const QString &text) {
        RegValue v = RegValue::text(name, text);
        v.data.chop(2); // no terminating NUL
        return v;
    };
    struct Case
    {
        const char *what;
        RegValue stored;
        bool rewritten;
    };
    const Case cases[] = {
        {"plain string", RegValue::text("DirectoryMask", "\\Kept"), false},
        {"expandable string", RegValue::text("DirectoryMask", "\\Kept", RegType::ExpandSz), true},
        {"bytes after the end", textWithTail("DirectoryMask", "\\Kept"), true},
        {"no terminating NUL", withoutEnd("DirectoryMask", "\\Kept"), true},
        {"plain flag", RegValue::text("PlaySounds", "1"), false},
        {"expandable flag", RegValue::text("PlaySounds", "1", RegType::ExpandSz), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        registry = std::make_shared<RecordingRegistry>();
        registry->createKey(SettingsKey, Registry::Persist::Now);
        ASSERT_TRUE(registry->RegistryTree::setValue(SettingsKey, c.stored));
        auto form = makeForm(registry);
        form->close();
        EXPECT_EQ(registry->writes.contains(c.stored.name), c.rewritten);
        const QString text = c.stored.textData();
        EXPECT_EQ(registry->value(SettingsKey, c.stored.name),
                  c.rewritten ? RegValue::text(c.stored.name, text) : c.stored);
    }
}

TEST_F(StartupTest, TheCloseSequenceRunsOnce)
{
    auto form = makeForm(registry);
    int finished = 0;
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished, [&] { ++finished; });
    form->show();
    form->close();
    const int writes = int(registry->writes.size());
    form->show();
    form->close();
    EXPECT_EQ(registry->writes.size(), writes);
    EXPECT_EQ(finished, 1);
}

TEST_F(StartupTest, AFailedWriteKeepsTheWindowOpen)
{
    registry->failOn = "Filter3";
    auto form = makeForm(registry);
    form->show();
    pumpEvents();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Failed to set data for 'Filter3'");
    EXPECT_EQ(registry->writes.size(), 6); // FilesToFind .. UserFilesToFind2
    EXPECT_NE(form->RegIni, nullptr);      // nothing was released
    EXPECT_FALSE(form->closeSequenceDone());

    // closing again repeats the whole sequence
    registry->failOn.clear();
    registry->writes.clear();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(registry->writes, writeOrder());
}

// Every exit route stops a running scan before the window closes.
TEST_F(StartupTest, ExitRoutesSetStopRequestedAndClose)
{
    const std::vector<std::pair<const char *, void (TfrmMain::*)()>> routes{
        {"btnExit2Click", &TfrmMain::btnExit2Click},
        {"Exit1Click", &TfrmMain::Exit1Click},
        {"sys_closeClick", &TfrmMain::sys_closeClick},
        {"outside close", nullptr},
    };
    for (const auto &[name, handler] : routes) {
        auto reg = std::make_shared<RecordingRegistry>();
        auto form = makeForm(reg);
        form->show();
        pumpEvents();
        if (handler)
            (form.get()->*handler)();
        else
            form->close();
        EXPECT_TRUE(form->StopRequested) << name;
        EXPECT_FALSE(form->isVisible()) << name;
        EXPECT_EQ(reg->writes, writeOrder()) << name;
    }
}

TEST(OsVersionTest, MinimumVersionTable)
{
    struct Case
    {
        quint32 platform, major, minor;
        bool passes;
    };
    const Case cases[] = {
        {OsVersionInfo::Windows, 4, 0, true},  {OsVersionInfo::Windows, 4, 10, true},
        {OsVersionInfo::Windows, 0, 0, true},  {OsVersionInfo::NT, 3, 51, false},
        {OsVersionInfo::NT, 4, 0, true},       {OsVersionInfo::NT, 5, 1, true},
        {OsVersionInfo::NT, 6, 1, true},       {OsVersionInfo::Win32s, 4, 0, false},
        {OsVersionInfo::Win32s, 3, 11, false}, {7, 10, 0, false},
    };
    for (const Case &c : cases) {
        OsVersionInfo v;
        v.platformId = c.platform;
        v.majorVersion = c.major;
        v.minorVersion = c.minor;
        EXPECT_EQ(meetsMinimumVersion(v), c.passes)
            << c.platform << " " << c.major << "." << c.minor;
    }
}

TEST(OsVersionTest, KernelReleaseReadsAsNT)
{
    const OsVersionInfo v = osVersionFromRelease("6.1.0-13-amd64");
    EXPECT_EQ(v.platformId, OsVersionInfo::NT);
    EXPECT_EQ(v.majorVersion, 6u);
    EXPECT_EQ(v.minorVersion, 1u);
    EXPECT_EQ(v.buildNumber, 0u);
    EXPECT_EQ(osVersionFromRelease("junk").majorVersion, 0u);
    EXPECT_TRUE(meetsMinimumVersion(queryOsVersion())); // this machine runs the program
}

TEST_F(StartupTest, AnUnsupportedSystemStopsStartUpButStoresEverything)
{
    storeString(*registry, "DirectoryMask", "\\Kept");
    StartupOptions options;
    options.arguments = QStringList{"purlox98", "\\FromTheCommandLine"};
    options.osVersion = [] {
        OsVersionInfo v;
        v.platformId = OsVersionInfo::NT;
        v.majorVersion = 3;
        v.minorVersion = 51;
        return v;
    };
    auto form = makeForm(registry, options);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const vcl::MessageBoxRequest &box = recorder.boxes[0];
    EXPECT_EQ(box.title, "Purlox 98");
    EXPECT_EQ(box.text, "Purlox 98 requires at least Windows 95 or NT 4 to run.\rYour system does "
                        "not appear to meet this requirement");
    EXPECT_EQ(vcl::displayText(box.text),
              "Purlox 98 requires at least Windows 95 or NT 4 to run.\nYour system does not "
              "appear to meet this requirement");
    EXPECT_TRUE(box.buttons.isEmpty()); // a plain OK box
    EXPECT_FALSE(form->StartupComplete);
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(form->edtDirectory->text(), "\\Kept"); // the command line was not applied

    form->show();
    pumpEvents();
    EXPECT_FALSE(form->isVisible());
    // A value still stored as it would be written is left alone, so another
    // program's newer value is never overwritten with a stale copy.
    QStringList expected = writeOrder();
    expected.removeAll("DirectoryMask");
    EXPECT_EQ(registry->writes, expected);
    EXPECT_EQ(storedText(*registry, "DirectoryMask"), "\\Kept");
}

// A hive that cannot be read is named in the message, nothing is written
// to it, and the program closes as after any failed start-up.
TEST_F(StartupTest, AnUnreadableHiveIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("HKCU.reg");
    const QByteArray broken =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
        "\"Filter1\"=\"ok\"\r\nthis is not a value line\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    qputenv("PURLOX_REGISTRY", path.toLocal8Bit());
    auto form = makeForm(nullptr);
    qunsetenv("PURLOX_REGISTRY");

    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_TRUE(recorder.boxes[0].text.contains(path)) << recorder.boxes[0].text.toStdString();
    EXPECT_TRUE(recorder.boxes[0].text.contains("line", Qt::CaseInsensitive));
    EXPECT_FALSE(form->StartupComplete);
    EXPECT_EQ(form->RegIni, nullptr);

    form->show();
    pumpEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->closeSequenceDone());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken);
}

// A box raised while the always-on-top splash is up must not hide behind it.
TEST_F(StartupTest, MessageBoxesStayAboveTheSplash)
{
    FakeDelayClock clock;
    vcl::MessageBoxHook recording = vcl::setMessageBoxHook({});
    auto *splash = new TfrmSplash;
    splash->show();
    bool onTop = false;
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            box->done(0);
        }
    });
    vcl::showErrorBox(nullptr, "test");
    vcl::setMessageBoxHook(recording);
    EXPECT_TRUE(onTop);
    splash->hide();
    delete splash;
}

TEST_F(StartupTest, TheSplashGoesAfterItsWaitAtTheEndOfStartUp)
{
    FakeDelayClock clock;
    QPointer<TfrmSplash> splash = new TfrmSplash;
    splash->show();
    StartupOptions options;
    options.splash = splash;
    auto form = makeForm(registry, options);
    EXPECT_TRUE(splash.isNull());
    EXPECT_GE(clock.now, 2000u);
}

TEST_F(StartupTest, AFailedStartUpLeavesTheSplashUp)
{
    FakeDelayClock clock;
    storeDword(*registry, "Filter1", 7);
    QPointer<TfrmSplash> splash = new TfrmSplash;
    splash->show();
    StartupOptions options;
    options.splash = splash;
    auto form = makeForm(registry, options);
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(clock.reads, 0);
    splash->hide();
    delete splash;
}

} // namespace

namespace {

class FailedStartTest : public StartupTest
{
};

// A failed start-up whose close cannot store the settings: the box comes
// once, the window stays, and the exit controls still try again.
TEST_F(FailedStartTest, AFailingCloseAfterAFailedStartUpIsNotRetriedForEver)
{
    storeDword(*registry, "PlaySounds", 1);
    registry->failOn = "Filter1";
    auto form = makeForm(registry);
    ASSERT_EQ(recorder.boxes.size(), 1u); // the wrong type
    form->show();
    pumpEvents();
    form->activateWindow();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    pumpEvents();
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[1].text, "Failed to set data for 'Filter1'");
    EXPECT_TRUE(form->isVisible());

    registry->failOn.clear();
    form->btnExit2Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->closeSequenceDone());
}

// Closing in the middle of a scan: the settings are stored at once, and the
// program's loop ends only after the scan's handler has returned.
TEST_F(StartupTest, ClosingDuringAScanEndsTheLoopAfterTheScanReturns)
{
    auto form = makeForm(registry);
    form->Timer1->stop();
    form->show();
    QEventLoop programLoop;
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished, &programLoop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QStringList order;
    QTimer::singleShot(0, form.get(), [&] {
        // a scan: a long handler that lets events in until it is told to stop
        form->Scanning = true;
        QTimer::singleShot(20, form.get(), [&] { form->sys_closeClick(); });
        QElapsedTimer waited;
        waited.start();
        while (!form->StopRequested && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        order << (form->closeSequenceDone() ? "stored during the scan" : "not stored");
        for (int i = 0; i < 5; ++i) // the queued quit is taken up here already
            QApplication::processEvents();
        form->Scanning = false;
        order << "scan returned";
    });
    QTimer::singleShot(10000, &programLoop, [&] { programLoop.exit(1); });
    EXPECT_EQ(programLoop.exec(), 0);
    order << "loop ended";
    EXPECT_EQ(order, QStringList({"stored during the scan", "scan returned", "loop ended"}));
    EXPECT_EQ(registry->writes, writeOrder());
}

} // namespace
