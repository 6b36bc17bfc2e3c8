// The creation step, the Windows-version test and the close sequence of the
// main window, on a hive in memory (and on hive files where the file
// itself matters).
#include "mainform_helper.h"

#include "app/splash.h"
#include "platform/settings/hivefile.h"
#include "platform/system/osversion.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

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
    EXPECT_TRUE(form->startupComplete());
    EXPECT_FALSE(form->scanState().scanning());
    EXPECT_FALSE(form->scanState().stopRequested());
    EXPECT_FALSE(form->altFilterActive());
    EXPECT_FALSE(form->autoDelete());
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(form->filterName(n), "<not set>");
        EXPECT_EQ(form->userList(n).count(), 0);
        EXPECT_EQ(form->userFilterRadio(n)->text(), "<not set>");
        EXPECT_FALSE(form->userFilterRadio(n)->isEnabled());
    }
    EXPECT_EQ(form->edtDirectory->text(), "\\");
    for (bool setting :
         {form->ignoreHiddenFiles(), form->ignoreReadOnlyFiles(), form->ignoreSystemFiles(),
          form->ignoreZeroLengthFiles(), form->useRecycleBin(), form->playSounds()})
        EXPECT_TRUE(setting);
    EXPECT_EQ(form->normalList().count(), 16);
    EXPECT_EQ(form->extraList().commaText(), "*.fts,*.gid");
    EXPECT_EQ(&form->altList(), &form->extraList());
    EXPECT_TRUE(form->btnMostFiles->isChecked());
    EXPECT_TRUE(form->btnUseRecycleBin->isChecked());
    EXPECT_EQ(form->lbl_active_filter->caption(), "Normal Search");
    EXPECT_EQ(form->WMGetMinMaxInfo().width(), 732);
    EXPECT_EQ(form->WMGetMinMaxInfo().height(), 594);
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
    registry->HiveTree::setValue(SettingsKey,
                                 RegValue::text("FilesToFind", "%TEMP%", RegType::ExpandSz));
    auto form = makeForm(registry);

    EXPECT_TRUE(form->startupComplete());
    EXPECT_EQ(form->edtDirectory->text(), "\\Windows");
    EXPECT_FALSE(form->chkHidden->isChecked());
    EXPECT_FALSE(form->ignoreHiddenFiles());
    EXPECT_TRUE(form->chkReadOnly->isChecked());
    EXPECT_FALSE(form->chkZeroLength->isChecked());
    EXPECT_FALSE(form->ignoreZeroLengthFiles());
    EXPECT_TRUE(form->btnTraditionalDelete->isChecked());
    EXPECT_FALSE(form->btnUseRecycleBin->isChecked());
    EXPECT_FALSE(form->useRecycleBin());
    EXPECT_FALSE(form->chk_sound->isChecked());
    EXPECT_FALSE(form->playSounds());
    EXPECT_EQ(form->normalList().commaText(), "%TEMP%"); // not expanded

    EXPECT_EQ(form->chk_user2->text(), "Pictures");
    EXPECT_EQ(form->chk_user2->toolTip(), "*.gif,*.jpg");
    EXPECT_TRUE(form->chk_user2->isEnabled());
    // a stored empty name is empty, not "<not set>"
    EXPECT_EQ(form->chk_user3->text(), "");
    EXPECT_TRUE(form->chk_user3->isEnabled());
    EXPECT_FALSE(form->chk_user1->isEnabled());
    // the active set is always Normal search at start
    EXPECT_TRUE(form->btnMostFiles->isChecked());
    EXPECT_FALSE(form->altFilterActive());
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
    EXPECT_FALSE(form->startupComplete());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->ignoreHiddenFiles()); // read before the failure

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
    EXPECT_FALSE(form->settingsOpen());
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
        ASSERT_TRUE(registry->HiveTree::setValue(SettingsKey, c.stored));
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
    pumpEvents(); // the box comes once the close has returned
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Failed to set data for 'Filter3'");
    EXPECT_EQ(registry->writes.size(), 6); // FilesToFind .. UserFilesToFind2
    EXPECT_TRUE(form->settingsOpen());     // nothing was released
    EXPECT_FALSE(form->closeSequenceDone());

    // After one reported failure the next close ends the program without
    // trying again (it would fail again and trap the user), and says so.
    registry->failOn.clear();
    registry->writes.clear();
    int finished = 0;
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished, [&] { ++finished; });
    testing::internal::CaptureStderr();
    EXPECT_TRUE(form->close());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(registry->writes.isEmpty());
    EXPECT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(finished, 1);
    EXPECT_NE(err.find("without saving the settings"), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to set data for 'Filter3'"), std::string::npos) << err;
    EXPECT_EQ(form->exitStatus(), 0); // the user was told in the box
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
        EXPECT_TRUE(form->scanState().stopRequested()) << name;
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
        {OsVersionInfo::Windows, 4, 0, true},
        {OsVersionInfo::Windows, 4, 10, true},
        {OsVersionInfo::Windows, 0, 0, true},
        {OsVersionInfo::NT, 3, 51, false},
        {OsVersionInfo::NT, 4, 0, true},
        {OsVersionInfo::NT, 5, 1, true},
        {OsVersionInfo::NT, 6, 1, true},
        {OsVersionInfo::Win32s, 4, 0, false},
        {OsVersionInfo::Win32s, 3, 11, false},
        {7, 10, 0, false},
        // a Linux kernel's numbers are no NT version: an old kernel passes
        {OsVersionInfo::Linux, 3, 10, true},
        {OsVersionInfo::Linux, 2, 6, true},
        {OsVersionInfo::Linux, 0, 0, true},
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

TEST(OsVersionTest, EveryKernelReleasePassesAndOnlyAFailedQueryFails)
{
    const OsVersionInfo v = osVersionFromRelease("6.1.0-13-amd64");
    EXPECT_EQ(v.platformId, OsVersionInfo::Linux);
    EXPECT_EQ(v.majorVersion, 6u);
    EXPECT_EQ(v.minorVersion, 1u);
    EXPECT_EQ(v.buildNumber, 0u);
    EXPECT_EQ(osVersionFromRelease("junk").majorVersion, 0u);
    for (const char *release : {"6.1.0-13-amd64", "3.10.0-1160.el7.x86_64", "2.6.32", "junk"})
        EXPECT_TRUE(meetsMinimumVersion(osVersionFromRelease(release))) << release;
    EXPECT_TRUE(meetsMinimumVersion(queryOsVersion())); // this machine runs the program

    const Result<OsVersionInfo> failed = osVersionQueryFailed(EFAULT);
    EXPECT_FALSE(meetsMinimumVersion(failed));
    EXPECT_TRUE(failed.error().message.contains("uname")) << failed.error().message.toStdString();
    EXPECT_TRUE(failed.error().message.contains(QString::fromLocal8Bit(std::strerror(EFAULT))));
}

// An old container host's kernel starts the program; a system that cannot
// be asked stops it with the usual box, which then gives the reason.
TEST_F(StartupTest, TheVersionTestFailsOnlyWhenTheSystemCannotBeAsked)
{
    StartupOptions options;
    options.osVersion = [] { return osVersionFromRelease("3.10.0-1160.el7.x86_64"); };
    EXPECT_TRUE(makeForm(registry, options)->startupComplete());
    EXPECT_TRUE(recorder.boxes.empty());

    options.osVersion = [] { return osVersionQueryFailed(EPERM); };
    auto form = makeForm(registry, options);
    EXPECT_FALSE(form->startupComplete());
    EXPECT_EQ(form->exitStatus(), 2);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    const QStringList lines = recorder.boxes[0].text.split(u'\r');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Purlox 98 requires at least Windows 95 or NT 4 to run.");
    EXPECT_EQ(lines[1], "Your system does not appear to meet this requirement");
    EXPECT_EQ(lines[2], osVersionQueryFailed(EPERM).error().message);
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
    EXPECT_FALSE(form->startupComplete());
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
    EXPECT_FALSE(form->startupComplete());
    EXPECT_FALSE(form->settingsOpen());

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
// once, the window stays, and the exit controls end the program.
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
    registry->writes.clear();
    testing::internal::CaptureStderr();
    form->btnExit2Click();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->closeSequenceDone());
    EXPECT_TRUE(registry->writes.isEmpty()); // ended without another attempt
    EXPECT_NE(err.find("without saving"), std::string::npos) << err;
    EXPECT_EQ(form->exitStatus(), 2);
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
        // a scan whose walk lets events in until it is told to stop
        duringScan(*form, [&] {
            QTimer::singleShot(20, form.get(), [&] { form->sys_closeClick(); });
            QElapsedTimer waited;
            waited.start();
            while (!form->scanState().stopRequested() && waited.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            order << (form->closeSequenceDone() ? "stored during the scan" : "not stored");
            for (int i = 0; i < 5; ++i) // the queued quit is taken up here already
                QApplication::processEvents();
        });
        order << "scan returned";
    });
    QTimer::singleShot(10000, &programLoop, [&] { programLoop.exit(1); });
    EXPECT_EQ(programLoop.exec(), 0);
    order << "loop ended";
    EXPECT_EQ(order, QStringList({"stored during the scan", "scan returned", "loop ended"}));
    EXPECT_EQ(registry->writes, writeOrder());
}

} // namespace

namespace {

// The main window over a real hive file in a folder of its own.
class HiveStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        ASSERT_TRUE(dir.isValid());
        hive = dir.filePath("HKCU.reg");
        qputenv("PURLOX_REGISTRY", hive.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("PURLOX_REGISTRY"); }

    void writeHive(const QByteArray &bytes) const
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray hiveBytes() const
    {
        QFile f(hive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static StartupOptions withArguments(const QStringList &args)
    {
        StartupOptions options;
        options.arguments = args;
        return options;
    }

    QTemporaryDir dir;
    QString hive;
    MessageBoxRecorder recorder;
};

const QStringList Interactive{"purlox98"};
const QStringList Unattended{"purlox98", "\\nothing", "-autodel"};

// Closing stores every changed value with one replace of the file (one
// temporary file renamed over the hive), the values in their write order.
TEST_F(HiveStartupTest, TheCloseReplacesTheHiveOnce)
{
    auto form = makeForm(nullptr);
    ASSERT_TRUE(form->startupComplete());
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(),
                                IN_CREATE | IN_MOVED_TO),
              0);
    form->close();
    ASSERT_TRUE(form->closeSequenceDone());

    int temporaries = 0, renames = 0;
    alignas(inotify_event) char buf[16384];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
        for (char *p = buf; p < buf + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            const QString name = QFile::decodeName(e->len ? e->name : "");
            if ((e->mask & IN_CREATE) && name.startsWith("HKCU.reg.") && name != "HKCU.reg.lock")
                ++temporaries;
            if ((e->mask & IN_MOVED_TO) && name == "HKCU.reg")
                ++renames;
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(temporaries, 1);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(HiveFile(hive).valueNames(SettingsKey), writeOrder());
}

// A value of the wrong type or a file that cannot be parsed stops every
// start: the box names the file. Unattended, nobody would click the box
// away: the failure goes to standard error and the run ends with status 2.
TEST_F(HiveStartupTest, AnUnreadableHiveNamesItsFileAndEndsAnUnattendedRun)
{
    const QByteArray head = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n";
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString firstLine; // the box's own text; "" when the file is the message
        QStringList args;
    };
    const Case cases[] = {
        {"wrong type", head + "\"IgnoreHiddenFiles\"=dword:00000001\r\n",
         "Invalid data type for 'IgnoreHiddenFiles'", Interactive},
        {"wrong type, unattended", head + "\"IgnoreHiddenFiles\"=dword:00000001\r\n",
         "Invalid data type for 'IgnoreHiddenFiles'", Unattended},
        {"cannot be parsed", head + "not a value line\r\n", "", Interactive},
        {"cannot be parsed, unattended", head + "not a value line\r\n", "", Unattended},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeHive(c.bytes);
        recorder.boxes.clear();
        const bool unattended = c.args.contains("-autodel");
        testing::internal::CaptureStderr();
        auto form = makeForm(nullptr, withArguments(c.args));
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_FALSE(form->startupComplete());
        EXPECT_EQ(form->exitStatus(), 2);

        QString message;
        if (unattended) {
            EXPECT_TRUE(recorder.boxes.empty());
            message = err;
            EXPECT_TRUE(err.contains("purlox98: " + c.firstLine)) << err.toStdString();
        } else {
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].icon, QMessageBox::Critical);
            message = recorder.boxes[0].text;
            EXPECT_FALSE(err.contains("purlox98: ")) << err.toStdString();
        }
        if (!c.firstLine.isEmpty() && !unattended) {
            EXPECT_EQ(message.split(u'\r').first(), c.firstLine);
        }
        EXPECT_TRUE(message.contains(c.firstLine)) << message.toStdString();
        EXPECT_TRUE(message.contains(hive)) << message.toStdString();
        if (c.firstLine.isEmpty()) {
            EXPECT_TRUE(message.contains("line 4")) << message.toStdString();
        }

        // The window still closes by itself; a file that cannot be parsed
        // is left as it was, the wrongly typed value stays as it is.
        form->show();
        pumpEvents();
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->closeSequenceDone());
        EXPECT_EQ(recorder.boxes.size(), unattended ? 0u : 1u);
        if (c.firstLine.isEmpty()) {
            EXPECT_EQ(hiveBytes(), c.bytes);
        } else {
            EXPECT_EQ(HiveFile(hive).value(SettingsKey, "IgnoreHiddenFiles"),
                      RegValue::dword("IgnoreHiddenFiles", 1));
        }
    }
}

// Another program damages the hive while this one runs: the close cannot
// store the settings. The box keeps its text and gives the reason; an
// unattended run says it on standard error and ends with status 1.
TEST_F(HiveStartupTest, AHiveDamagedDuringTheRunIsReportedOnceWithItsReason)
{
    const QByteArray damaged = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\r\n";
    for (const QStringList &args : {Interactive, Unattended}) {
        const bool unattended = args.contains("-autodel");
        SCOPED_TRACE(unattended ? "unattended" : "interactive");
        QFile::remove(hive);
        recorder.boxes.clear();
        StartupOptions options = withArguments(args);
        auto form = makeForm(nullptr, options);
        form->Timer1->stop(); // no scan: only the close matters here
        ASSERT_TRUE(form->startupComplete());
        writeHive(damaged);

        testing::internal::CaptureStderr();
        const bool closed = form->close();
        pumpEvents(); // the box comes once the close has returned
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        QString message;
        if (unattended) {
            EXPECT_TRUE(closed);
            EXPECT_TRUE(form->closeSequenceDone());
            EXPECT_TRUE(recorder.boxes.empty());
            EXPECT_EQ(form->exitStatus(), 1);
            message = err;
            EXPECT_TRUE(err.contains("purlox98: Failed to create key Purlox 98\n"))
                << err.toStdString();
            EXPECT_TRUE(err.contains("not saved")) << err.toStdString();
        } else {
            EXPECT_FALSE(closed);
            ASSERT_EQ(recorder.boxes.size(), 1u);
            message = recorder.boxes[0].text;
            const QStringList lines = message.split(u'\r');
            ASSERT_EQ(lines.size(), 2) << message.toStdString();
            EXPECT_EQ(lines[0], "Failed to create key Purlox 98");
            EXPECT_EQ(form->exitStatus(), 0);
            EXPECT_FALSE(err.contains("purlox98: ")) << err.toStdString();
        }
        EXPECT_TRUE(message.contains(hive)) << message.toStdString();
        EXPECT_TRUE(message.contains("line 2")) << message.toStdString();
        EXPECT_EQ(hiveBytes(), damaged);
    }
}

// A close that arrives while the failure's box is still up (a SIGTERM)
// ends the program instead of raising a second box.
TEST_F(StartupTest, ACloseWhileTheFailureBoxIsUpEndsTheProgram)
{
    storeString(*registry, "Filter1", "mine");
    registry->failOn = "FilesToFind";
    auto form = makeForm(registry);
    form->show();
    pumpEvents();
    int finished = 0;
    QObject::connect(form.get(), &TfrmMain::closeSequenceFinished, [&] { ++finished; });
    std::vector<QString> boxes;
    bool innerClosed = false;
    const vcl::MessageBoxHook previous =
        vcl::setMessageBoxHook([&](const vcl::MessageBoxRequest &r) {
            boxes.push_back(r.text);
            innerClosed = form->close();
            return 0;
        });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(form->close());
    pumpEvents();
    const std::string err = testing::internal::GetCapturedStderr();
    vcl::setMessageBoxHook(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Failed to set data for 'FilesToFind'");
    EXPECT_TRUE(innerClosed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(registry->writes.isEmpty());
    EXPECT_NE(err.find("without saving"), std::string::npos) << err;
}

} // namespace
