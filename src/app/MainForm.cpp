#include "app/MainForm.h"

#include "app/splash.h"
#include "components/vclcontrols.h"
#include "core/cmdline.h"
#include "core/errors.h"
#include "core/settingsdefaults.h"
#include "dialogs/filtersettings.h"
#include "platform/settings/reginifile.h"

#include <QCloseEvent>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <variant>

namespace {

const QString &Section = SettingsDefaults::Section;
const QString &KeyPath = SettingsDefaults::KeyPath;
const QString &NormalDefault = SettingsDefaults::NormalPatterns;
const QString &ExtraDefault = SettingsDefaults::ExtraPatterns;

const QString VersionMessage =
    QStringLiteral("Purlox 98 requires at least Windows 95 or NT 4 to run.\rYour system does not "
                   "appear to meet this requirement");

using SettingsDefaults::Holds;

// The same type as TfrmMain::SettingHome, for the helpers below.
using SettingHome = std::variant<QString *, bool *, PatternList *, QLineEdit *>;

template <typename... F> struct Overloaded : F...
{
    using F::operator()...;
};

// Puts a value read in its stored form where it lives.
void land(const SettingHome &home, const QString &stored)
{
    std::visit(Overloaded{[&](QString *text) { *text = stored; },
                          [&](bool *flag) { *flag = stored == u"1"; },
                          [&](PatternList *list) { list->setCommaText(stored); },
                          [&](QLineEdit *edit) { edit->setText(stored); }},
               home);
}

// The value as the close sequence stores it.
QString storedForm(const SettingHome &home)
{
    return std::visit(Overloaded{[](QString *text) { return *text; },
                                 [](bool *flag) { return SettingsDefaults::flagText(*flag); },
                                 [](PatternList *list) { return list->commaText(); },
                                 [](QLineEdit *edit) { return edit->text(); }},
                      home);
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

TfrmMain::SettingHome TfrmMain::settingHome(const SettingsDefaults::Value &v)
{
    switch (v.holds) {
    case Holds::FilterName:
        return &FilterName[v.filter];
    case Holds::DirectoryMask:
        return edtDirectory;
    case Holds::IgnoreHidden:
        return &IgnoreHiddenFiles;
    case Holds::IgnoreReadOnly:
        return &IgnoreReadOnlyFiles;
    case Holds::IgnoreSystem:
        return &IgnoreSystemFiles;
    case Holds::IgnoreZeroLength:
        return &IgnoreZeroLengthFiles;
    case Holds::UseRecycleBin:
        return &UseRecycleBin;
    case Holds::PlaySounds:
        return &PlaySounds;
    case Holds::NormalPatterns:
        return &NormalList;
    case Holds::ExtraPatterns:
        return &ExtraList;
    case Holds::UserPatterns:
        return &UserList[v.filter];
    }
    Q_UNREACHABLE();
}

void TfrmMain::FormCreate()
{
    StartupComplete = false;
    m_run = ScanState();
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
    IgnoreItems.clear();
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
    for (const SettingsDefaults::Value &v : SettingsDefaults::Values) {
        land(settingHome(v), SettingsDefaults::read(*RegIni, v));
        ++m_valuesRead;
    }

    const QString key = RegIni->sectionKey(Section);
    m_storedAtStart.clear();
    for (const SettingsDefaults::Value &v : SettingsDefaults::Values)
        m_storedAtStart.append(RegIni->registry().value(key, v.name.toString()));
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
    // All the values go to the hive as one change, in their write order.
    RegIni->BeginUpdate();
    for (const std::size_t index : SettingsDefaults::WriteOrder) {
        const SettingsDefaults::Value &v = SettingsDefaults::Values[index];
        const QString text = storedForm(settingHome(v));
        if (wasRead(int(index)) && !unchanged(int(index), text))
            SettingsDefaults::write(*RegIni, v, text);
    }
    RegIni->EndUpdate();
}

bool TfrmMain::versionTestPassed()
{
    const Result<OsVersionInfo> version =
        m_options.osVersion ? m_options.osVersion() : queryOsVersion();
    if (meetsMinimumVersion(version))
        return true;
    vcl::MessageBoxRequest request;
    request.title = QString::fromLatin1(vcl::kAppTitle);
    request.text = VersionMessage;
    if (!version)
        request.text += u'\r' + version.error().message;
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
    m_run.requestStop();
    writeSettings();
    RegIni.reset();
    // The ignore and forced-delete lists stay until the window is destroyed:
    // a scan still on the stack below this handler may read them until it has
    // unwound.
    m_closeSequenceDone = true;
}

void TfrmMain::btnExit2Click()
{
    m_run.requestStop();
    close();
}

void TfrmMain::Exit1Click()
{
    btnExit2Click();
}

void TfrmMain::sys_closeClick()
{
    m_run.requestStop();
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
        m_run.requestStop();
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
    endRunNotBegun();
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
