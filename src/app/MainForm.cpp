#include "app/MainForm.h"

#include "app/splash.h"
#include "components/VclControls.h"
#include "core/cmdline.h"
#include "core/errors.h"
#include "core/settingsdefaults.h"
#include "dialogs/filtersettings.h"
#include "platform/reginifile.h"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace {

const QString &Section = SettingsDefaults::Section;
const QString &KeyPath = SettingsDefaults::KeyPath;
const QString &NotSet = SettingsDefaults::NotSet;
const QString &NormalDefault = SettingsDefaults::NormalPatterns;
const QString &ExtraDefault = SettingsDefaults::ExtraPatterns;

const QString VersionMessage =
    QStringLiteral("Purlox 98 requires at least Windows 95 or NT 4 to run.\rYour system does not "
                   "appear to meet this requirement");

// The nineteen values in the order the creation step reads them. The close
// sequence writes a value back only when it was read, so a start-up that
// stopped half-way never overwrites what it did not see.
enum ReadIndex
{
    rFilter1,
    rFilter5 = rFilter1 + 4,
    rDirectoryMask,
    rIgnoreHidden,
    rIgnoreReadOnly,
    rIgnoreSystem,
    rIgnoreZeroLength,
    rUseRecycleBin,
    rPlaySounds,
    rFilesToFind,
    rExtraFilesToFind,
    rUserFiles1,
    rUserFiles5 = rUserFiles1 + 4,
    ValueCount
};

QString filterName(int n)
{
    return QStringLiteral("Filter%1").arg(n);
}

QString userFilesName(int n)
{
    return QStringLiteral("UserFilesToFind%1").arg(n);
}

QString valueName(int index)
{
    static const QString names[] = {"Filter1",           "Filter2",
                                    "Filter3",           "Filter4",
                                    "Filter5",           "DirectoryMask",
                                    "IgnoreHiddenFiles", "IgnoreReadOnlyFiles",
                                    "IgnoreSystemFiles", "IgnoreZeroLengthFiles",
                                    "UseRecycleBin",     "PlaySounds",
                                    "FilesToFind",       "ExtraFilesToFind",
                                    "UserFilesToFind1",  "UserFilesToFind2",
                                    "UserFilesToFind3",  "UserFilesToFind4",
                                    "UserFilesToFind5"};
    static_assert(std::size(names) == ValueCount);
    return names[index];
}

// Runs f; the message of the error it raised, if it raised one (the same
// errors the handlers' error guard catches).
template <typename F> std::optional<QString> raisedBy(F f)
{
    try {
        f();
    } catch (const PurloxError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return std::nullopt;
}

// A message as the boxes word it, on standard error: one line per line of
// the box, each naming the program.
void tellStandardError(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QByteArray out;
    for (const QString &line : text.split(lineBreak, Qt::SkipEmptyParts))
        out += "purlox98: " + line.toLocal8Bit() + '\n';
    std::fputs(out.constData(), stderr);
    std::fflush(stderr);
}

} // namespace

TfrmMain::TfrmMain(StartupOptions options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), Arguments(options.arguments),
      m_options(std::move(options))
{
    setupUi(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    setupChrome();
    setupTrayParts();
    setupScanParts();
    setupDeleteParts();
    connectChromeHandlers();
    connectFilterHandlers();
    vcl::connectHandler(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    if (const std::optional<QString> failure = raisedBy([this] { FormCreate(); }))
        reportFailedStart(*failure, [&] { vcl::showErrorBox(this, *failure); });
}

bool TfrmMain::unattendedRun() const
{
    // AutoDelete is set only once the command line was applied; a start-up
    // that failed before that is still an unattended run.
    return AutoDelete || CommandLine::parse(Arguments).autoDelete;
}

void TfrmMain::reportFailedStart(const QString &message, const std::function<void()> &showBox)
{
    raiseExitStatus(2);
    // Nobody is there to click a box away in an unattended run: the failure
    // goes to standard error and the window closes by itself as after any
    // failed start-up.
    if (unattendedRun()) {
        tellStandardError(message + QStringLiteral("\rstart-up failed; nothing is scanned or "
                                                   "deleted"));
        return;
    }
    showBox();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate()
{
    StartupComplete = false;
    Scanning = false;
    StopRequested = false;
    AltFilterActive = false;
    AutoDelete = false;

    btnDelete->setEnabled(false);
    btnSelectAll->setEnabled(false);
    mnu_SelectAll->setEnabled(false);
    mnu_Delete->setEnabled(false);
    mnu_Prop->setEnabled(false);

    readSettings();
    AltList = &ExtraList;
    IgnoreList.clear();
    ForcedDeleteList.clear();

    if (!versionTestPassed())
        return;
    ApplyCommandLine();

    MinTrackWidth = width();
    MinTrackHeight = height();
    setMinimumSize(WMGetMinMaxInfo());
    StartupComplete = true;

    putSettingsIntoControls();
    btnExtraFiles->setToolTip(ExtraDefault);
    btnMostFiles->setToolTip(NormalDefault);
    setupFilterControls();
    hideSplash();
    // The start timer runs only once the window is fully set up: its handler
    // reads the drive list, the lists and the command line made above.
    Timer1->start();
}

void TfrmMain::readSettings()
{
    m_valuesRead = 0;
    RegIni = m_options.registry ? std::make_unique<TRegIniFile>(m_options.registry, KeyPath)
                                : std::make_unique<TRegIniFile>(KeyPath);
    auto counted = [this](auto value) {
        ++m_valuesRead;
        return value;
    };
    for (int n = 1; n <= 5; ++n)
        FilterName[n - 1] = counted(RegIni->ReadString(Section, filterName(n), NotSet));
    const QString mask = RegIni->ReadString(Section, QStringLiteral("DirectoryMask"),
                                            SettingsDefaults::DirectoryMask);
    edtDirectory->setText(counted(mask));
    IgnoreHiddenFiles =
        counted(RegIni->ReadBool(Section, QStringLiteral("IgnoreHiddenFiles"), true));
    IgnoreReadOnlyFiles =
        counted(RegIni->ReadBool(Section, QStringLiteral("IgnoreReadOnlyFiles"), true));
    IgnoreSystemFiles =
        counted(RegIni->ReadBool(Section, QStringLiteral("IgnoreSystemFiles"), true));
    IgnoreZeroLengthFiles =
        counted(RegIni->ReadBool(Section, QStringLiteral("IgnoreZeroLengthFiles"), true));
    UseRecycleBin = counted(RegIni->ReadBool(Section, QStringLiteral("UseRecycleBin"), true));
    PlaySounds = counted(RegIni->ReadBool(Section, QStringLiteral("PlaySounds"), true));

    NormalList.setCommaText(
        counted(RegIni->ReadString(Section, QStringLiteral("FilesToFind"), NormalDefault)));
    ExtraList.setCommaText(
        counted(RegIni->ReadString(Section, QStringLiteral("ExtraFilesToFind"), ExtraDefault)));
    for (int n = 1; n <= 5; ++n)
        UserList[n - 1].setCommaText(
            counted(RegIni->ReadString(Section, userFilesName(n), QString())));

    const QString key = RegIni->sectionKey(Section);
    m_storedAtStart.clear();
    for (int i = 0; i < ValueCount; ++i)
        m_storedAtStart.append(RegIni->registry().value(key, valueName(i)));
}

void TfrmMain::writeSettings()
{
    if (!RegIni)
        return;
    auto wasRead = [this](int index) { return index < m_valuesRead; };
    // A value still stored exactly as this program would write it (a plain
    // string, the same bytes) is left alone: another program may have stored
    // a newer one since this one read it. Anything else (an expandable
    // string, text with bytes after its end) is rewritten as a plain string.
    auto unchanged = [this](int index, const QString &text) {
        if (index >= m_storedAtStart.size() || !m_storedAtStart[index])
            return false;
        const RegValue &stored = *m_storedAtStart[index];
        return stored.type == RegType::Sz && stored.data == RegValue::text({}, text).data;
    };
    auto writeString = [&](int index, const QString &name, const QString &value) {
        if (wasRead(index) && !unchanged(index, value))
            RegIni->WriteString(Section, name, value);
    };
    auto writeBool = [&](int index, const QString &name, bool value) {
        if (wasRead(index) && !unchanged(index, value ? QStringLiteral("1") : QStringLiteral("0")))
            RegIni->WriteBool(Section, name, value);
    };
    // All the values go to the store as one change, in this order.
    RegIni->BeginUpdate();
    writeString(rFilesToFind, QStringLiteral("FilesToFind"), NormalList.commaText());
    writeString(rExtraFilesToFind, QStringLiteral("ExtraFilesToFind"), ExtraList.commaText());
    for (int n = 1; n <= 5; ++n) {
        writeString(rFilter1 + n - 1, filterName(n), FilterName[n - 1]);
        writeString(rUserFiles1 + n - 1, userFilesName(n), UserList[n - 1].commaText());
    }
    writeString(rDirectoryMask, QStringLiteral("DirectoryMask"), edtDirectory->text());
    writeBool(rIgnoreHidden, QStringLiteral("IgnoreHiddenFiles"), IgnoreHiddenFiles);
    writeBool(rIgnoreReadOnly, QStringLiteral("IgnoreReadOnlyFiles"), IgnoreReadOnlyFiles);
    writeBool(rIgnoreSystem, QStringLiteral("IgnoreSystemFiles"), IgnoreSystemFiles);
    writeBool(rIgnoreZeroLength, QStringLiteral("IgnoreZeroLengthFiles"), IgnoreZeroLengthFiles);
    writeBool(rUseRecycleBin, QStringLiteral("UseRecycleBin"), UseRecycleBin);
    writeBool(rPlaySounds, QStringLiteral("PlaySounds"), PlaySounds);
    RegIni->EndUpdate();
}

bool TfrmMain::versionTestPassed()
{
    const OsVersionInfo version = m_options.osVersion ? m_options.osVersion() : queryOsVersion();
    if (meetsMinimumVersion(version))
        return true;
    vcl::MessageBoxRequest request;
    request.title = QString::fromLatin1(vcl::kAppTitle);
    request.text = VersionMessage;
    if (!version.error.isEmpty())
        request.text += u'\r' + version.error;
    request.parent = this;
    reportFailedStart(request.text, [&] { vcl::showMessageBox(request); });
    return false;
}

void TfrmMain::putSettingsIntoControls()
{
    // Each change of state runs the control's click handler, which copies the
    // same value back; a control already in that state runs nothing.
    chkHidden->setChecked(IgnoreHiddenFiles);
    chkReadOnly->setChecked(IgnoreReadOnlyFiles);
    chkSystem->setChecked(IgnoreSystemFiles);
    chkZeroLength->setChecked(IgnoreZeroLengthFiles);
    chk_sound->setChecked(PlaySounds);
    if (AltFilterActive)
        btnExtraFiles->setChecked(true);
    else
        btnMostFiles->setChecked(true);
    if (UseRecycleBin)
        btnUseRecycleBin->setChecked(true);
    else
        btnTraditionalDelete->setChecked(true);
}

void TfrmMain::hideSplash()
{
    TfrmSplash *splash = m_options.splash;
    m_options.splash = nullptr;
    if (!splash)
        return;
    splash->hide(); // runs its hide handler: the two-second wait
    delete splash;
}

void TfrmMain::FormActivate()
{
    // After a failed start-up the window closes by itself once. Should that
    // close fail (the settings could not be written), its error box hands the
    // activation back to the window; closing there would end the program
    // before the user saw why, so from then on the exit controls (or a
    // SIGTERM) close the window, and end the program without saving.
    if (StartupComplete || m_failedStartClosed)
        return;
    m_failedStartClosed = true;
    close();
}

void TfrmMain::FormClose()
{
    // An outside close request (window manager, SIGTERM) may arrive in the
    // middle of a scan: stop it before anything it reads goes away.
    StopRequested = true;
    writeSettings();
    RegIni.reset();
    // The ignore and forced-delete lists stay until the window is destroyed:
    // a scan still on the stack below this handler may read them until it has
    // unwound.
    m_closeSequenceDone = true;
}

void TfrmMain::btnExit2Click()
{
    StopRequested = true;
    close();
}

void TfrmMain::Exit1Click()
{
    btnExit2Click();
}

void TfrmMain::sys_closeClick()
{
    StopRequested = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The close sequence runs once; a later close (the end of an unattended
    // run after the user closed the window during its scan) only closes.
    if (m_closeSequenceDone) {
        event->accept();
        return;
    }
    // The settings could not be written once and the user was told so: a
    // second attempt would only fail again and keep the program from
    // ending, so this close ends it without writing.
    if (!m_settingsWriteFailure.isEmpty()) {
        StopRequested = true;
        tellStandardError(QStringLiteral("ending without saving the settings\r") +
                          m_settingsWriteFailure);
        finishClose(event);
        return;
    }
    const std::optional<QString> failure = raisedBy([this] { FormClose(); });
    if (!failure) {
        finishClose(event);
        return;
    }
    m_settingsWriteFailure = *failure;
    if (unattendedRun()) {
        tellStandardError(*failure + QStringLiteral("\rthe settings were not saved"));
        raiseExitStatus(1);
        finishClose(event);
        return;
    }
    // The box opens once this close has returned: a close that arrives while
    // it is up (SIGTERM) is then a close of its own, and ends the program.
    event->ignore();
    QTimer::singleShot(0, this, [this, message = *failure] { vcl::showErrorBox(this, message); });
}

void TfrmMain::finishClose(QCloseEvent *event)
{
    RegIni.reset();
    m_closeSequenceDone = true;
    event->accept();
    emit closeSequenceFinished();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Activation may never come (offscreen, focus-stealing prevention), so
    // whatever the first activation does is also done once the window shows.
    QTimer::singleShot(0, this, [this] { vcl::runHandler(this, [this] { FormActivate(); }); });
}

bool TfrmMain::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        vcl::runHandler(this, [this] { FormActivate(); });
    return QWidget::event(event);
}
