#pragma once

#include "core/patternlist.h"
#include "core/protections.h"
#include "core/scanstate.h"
#include "core/tally.h"
#include "platform/paths/expandpatterns.h"
#include "platform/settings/registry.h"
#include "platform/system/osversion.h"
#include "ui_MainForm.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QAction;
class QMenu;
class QTimer;
class Registry;
class TfrmAbout;
class Tfilter_settings;
class TfrmSplash;
class TRegIniFile;
class TTrayIcon;
class TVersionInfoResource;
namespace SettingsDefaults {
struct Value;
}

// What the main window is started with. main() fills it from the real
// process; tests replace the parts they need to control.
struct StartupOptions
{
    // The program's arguments as the process received them, argument 0 (the
    // program's path) included; copied before QApplication strips its own.
    QStringList arguments;
    // The operating-system version the start-up test looks at.
    std::function<Result<OsVersionInfo>()> osVersion = queryOsVersion;
    // The hive the settings live in; null means the user's hive file.
    std::shared_ptr<Registry> registry;
    // The splash window, hidden and destroyed at the end of the creation
    // step; null when there is none (tests).
    TfrmSplash *splash = nullptr;
};

// The main window: a skinned, frameless window whose controls come from
// MainForm.ui (the base Ui::TfrmMain holds one member per control, named as
// in the design). The handlers are grouped by source file:
//   MainForm.cpp          creation step, close sequence, exit routes
//   MainForm_options.cpp  chrome, label menus, option boxes
//   MainForm_filters.cpp  filter radios and the filter settings exchange
//   MainForm_scan.cpp     scan run, walk, tally, drive list changes
//   MainForm_delete.cpp   selection and deletion
//   MainForm_cmdline.cpp  the command line and the start timer
//   MainForm_tray.cpp     tray icon, minimise, About box
// Every handler is connected through the error guard (components/
// vclcontrols.h): a PurloxError it raises is shown in one error box and the
// rest of that handler is skipped.
class TfrmMain : public QWidget, public Ui::TfrmMain
{
    Q_OBJECT

public:
    explicit TfrmMain(StartupOptions options = {}, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // ---- what the window holds, for reading ----
    // The handlers below change the window's state; from outside it is read
    // only, so nothing but a handler moves it under a run.

    // The creation step went through.
    bool startupComplete() const { return StartupComplete; }
    // The command line asked for an unattended run (-autodel).
    bool autoDelete() const { return AutoDelete; }
    // Where the scan and the delete stand: whether one is on the stack below
    // the handler that runs now, and whether a stop was asked for.
    const ScanState &scanState() const { return m_run; }

    // The status the program ends with: 0 when all went as asked, 1 when an
    // unattended run left a selected file or could not store the settings,
    // 2 when start-up failed. Only ever raised, never lowered, so the worst
    // thing that happened in a run is what a calling script sees.
    int exitStatus() const { return m_exitStatus; }
    void raiseExitStatus(int status) { m_exitStatus = std::max(m_exitStatus, status); }

    // The hive is open: from the creation step until the close
    // sequence releases it, unless it could not be read at all.
    bool settingsOpen() const { return RegIni != nullptr; }
    // The settings in memory, as the option boxes last set them.
    bool ignoreHiddenFiles() const { return IgnoreHiddenFiles; }
    bool ignoreReadOnlyFiles() const { return IgnoreReadOnlyFiles; }
    bool ignoreSystemFiles() const { return IgnoreSystemFiles; }
    bool ignoreZeroLengthFiles() const { return IgnoreZeroLengthFiles; }
    bool useRecycleBin() const { return UseRecycleBin; }
    bool playSounds() const { return PlaySounds; }
    // The name of user filter n (1..5).
    const QString &filterName(int n) const { return FilterName.at(n - 1); }

    // The filter sets: a scan uses altList() while altFilterActive() holds,
    // else normalList().
    const PatternList &normalList() const { return NormalList; }
    const PatternList &extraList() const { return ExtraList; }
    // The patterns of user filter n (1..5).
    const PatternList &userList(int n) const { return UserList.at(n - 1); }
    bool altFilterActive() const { return AltFilterActive; }
    const PatternList &altList() const { return *AltList; }

    // The files the command line protects (-ignore=) and lists (-delete=).
    const FoundPathList &ignoreList() const { return IgnoreList; }
    const FoundPathList &forcedDeleteList() const { return ForcedDeleteList; }
    // What -ignore= protects, read now (the folders its items name may have
    // appeared since start-up): the scan asks it per file, the delete again
    // just before it acts.
    Protections protectionsNow() const;

    // Folders the walk entered in this run, and what it found.
    qint64 scannedFolders() const { return ScannedFolders; }
    const ResultTally &tally() const { return Tally; }

    // ---- components that are not widgets of the design ----
    QTimer *Timer1 = nullptr;
    QMenu *file_popup = nullptr;
    QAction *Find1 = nullptr;
    QAction *Exit2 = nullptr;
    QMenu *tools_popup = nullptr;
    QAction *Options1 = nullptr;
    QMenu *PopupMenu1 = nullptr; // context menu of the result list
    QAction *mnu_SelectAll = nullptr;
    QAction *mnu_Delete = nullptr;
    QAction *mnu_Prop = nullptr;
    QMenu *PopupMenu2 = nullptr; // right-click menu of the filter frame
    QAction *Filtersettings1 = nullptr;
    QMenu *tray_pop = nullptr;
    QAction *ShowPurlox1 = nullptr;
    QAction *Scan1 = nullptr;
    QAction *About1 = nullptr;
    QAction *Exit1 = nullptr;
    TTrayIcon *Main_Tray = nullptr;
    TVersionInfoResource *VersionInfoResource1 = nullptr;

    // The other windows created at start-up (not owned; main() owns them).
    // Filtersettings1Click makes its own dialog when none was given.
    TfrmAbout *frmAbout = nullptr;
    Tfilter_settings *filter_settings = nullptr;

    // ---- start-up and shutdown (MainForm.cpp) ----
    void FormCreate();
    void FormActivate();
    void FormClose();
    void btnExit2Click();
    void Exit1Click();
    void sys_closeClick();
    // True once the close sequence has written the settings back.
    bool closeSequenceDone() const { return m_closeSequenceDone; }

    // ---- chrome, menus and options (MainForm_options.cpp) ----
    void Label11Click();
    void Label12Click();
    void Find1Click();
    void Label10Click();
    void Panel1Click();
    void chkHiddenClick();
    void chkReadOnlyClick();
    void chkSystemClick();
    void chkZeroLengthClick();
    void btnUseRecycleBinClick();
    void btnTraditionalDeleteClick();
    void chk_soundClick();
    void sys_minimizeMouseMove();
    void sys_closeMouseMove();
    void Image1MouseMove();
    // The minimum tracking size the window reports.
    QSize WMGetMinMaxInfo() const;
    // Where the label menus open, in screen coordinates.
    QPoint fileMenuPosition() const;
    QPoint toolsMenuPosition() const;
    enum class HoverState
    {
        Normal,
        MinimizeHot,
        CloseHot
    };
    HoverState hoverState() const;

    // ---- filter sets (MainForm_filters.cpp) ----
    void UpdateUserFilterRadios();
    void btnMostFilesClick();
    void btnExtraFilesClick();
    void chk_user1Click();
    void chk_user2Click();
    void chk_user3Click();
    void chk_user4Click();
    void chk_user5Click();
    void Filtersettings1Click();
    // The radio of user filter n (1..5).
    QRadioButton *userFilterRadio(int n) const;

    // ---- scan run, walk and tally (MainForm_scan.cpp) ----
    void btnFind2Click();
    void ScanFolder(const QString &folder, const PatternList &patterns);
    void AddFoundFile(const FoundEntry &entry);
    void ResetTally();
    void DiskListView1Change();

    // ---- selection and deletion (MainForm_delete.cpp) ----
    void btnSelectAll2Click();
    void FileListView1Click();
    void btnDelete2Click();

    // ---- command line and start timer (MainForm_cmdline.cpp) ----
    void ApplyCommandLine();
    void ExpandPatterns(FoundPathList &target, const QString &text);
    static QString withoutEmptyItems(bool deleting, const QString &text);
    void Timer1Timer();

    // ---- tray and About box (MainForm_tray.cpp) ----
    void sys_minimizeClick();
    void ShowPurlox1Click();
    void Scan1Click();
    void About1Click();

signals:
    // The close sequence has run; the program ends once control is back in
    // its main event loop.
    void closeSequenceFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    // ---- flags (creation step, scan run, exit routes) ----
    bool StartupComplete = false;
    bool AltFilterActive = false;
    bool AutoDelete = false;
    ScanState m_run;
    int m_exitStatus = 0;

    // The window's size at the end of start-up: its minimum tracking size.
    qint32 MinTrackWidth = 0;
    qint32 MinTrackHeight = 0;

    // ---- settings ----
    // Open from the creation step until the close sequence releases it; null
    // when the hive could not be read at all.
    std::unique_ptr<TRegIniFile> RegIni;
    bool IgnoreHiddenFiles = true;
    bool IgnoreReadOnlyFiles = true;
    bool IgnoreSystemFiles = true;
    bool IgnoreZeroLengthFiles = true;
    bool UseRecycleBin = true;
    bool PlaySounds = true;
    // FilterName[0..4] are the names of user filters 1 to 5.
    std::array<QString, 5> FilterName;

    // ---- filter sets ----
    PatternList NormalList;
    PatternList ExtraList;
    // UserList[0..4] are the patterns of user filters 1 to 5.
    std::array<PatternList, 5> UserList;
    // The list a scan uses while AltFilterActive is set; never null.
    PatternList *AltList = &ExtraList;

    // ---- command line ----
    const QStringList Arguments;
    FoundPathList IgnoreList;
    FoundPathList ForcedDeleteList;
    QStringList IgnoreItems; // every -ignore= item, in order

    // ---- scan run ----
    qint64 ScannedFolders = 0;
    quint32 AttrMask = 0;
    ResultTally Tally;
    // The walk's sink (MainForm_scan.cpp): counts folders and hands each file
    // found to AddFoundFile.
    class FormSink;
    // A folder or an entry the scan could not read (error is the errno). An
    // unattended run names it on standard error and ends with status 1; the
    // window goes on with what it could read.
    void reportUnreadable(const QByteArray &hostPath, int error);
    // An unattended run that ended before all of its files were handled (a
    // stop, a close, SIGTERM): one line on standard error with the counts,
    // and status 1 (MainForm_cmdline.cpp).
    void reportUnfinishedRun(qint64 deleted, qint64 left, qint64 notTried, const QString &why = {});
    // A close before the start timer has run: the command-line run never
    // starts, and an unattended one says so.
    void endRunNotBegun();
    // Private state of the handler groups that live in other source files;
    // each file defines its own struct and its deleter (the struct is complete
    // only there, so the window's destructor cannot delete it itself).
    struct ScanParts;
    struct ScanPartsDeleter
    {
        void operator()(ScanParts *p) const;
    };
    struct TrayParts;
    struct TrayPartsDeleter
    {
        void operator()(TrayParts *p) const;
    };

    // Construction helpers, one per group.
    void setupChrome();           // MainForm_options.cpp: pictures, fonts, menus
    void connectChromeHandlers(); // MainForm_options.cpp
    void connectFilterHandlers(); // MainForm_filters.cpp
    void chooseUserFilter(int n); // MainForm_filters.cpp
    // Runs handler (through the error guard) when radio becomes checked.
    void connectWhenChecked(QAbstractButton *radio, const std::function<void()> &handler);
    void setupFilterControls(); // MainForm_filters.cpp: creation step, filter part
    void setupScanParts();      // MainForm_scan.cpp
    void setupDeleteParts();    // MainForm_delete.cpp
    void setupTrayParts();      // MainForm_tray.cpp: Main_Tray, tray_pop, version info

    // Creation step helpers (MainForm.cpp).
    // Where a stored value lives while the window runs.
    using SettingHome = std::variant<QString *, bool *, PatternList *, QLineEdit *>;
    SettingHome settingHome(const SettingsDefaults::Value &v);
    void readSettings();
    void writeSettings();
    bool versionTestPassed();
    void putSettingsIntoControls();
    void hideSplash();
    void closeAfterFailedStart();
    // An -autodel run, whether or not the command line was applied yet.
    bool unattendedRun() const;
    // A start-up that failed: status 2, and showBox() or, in an unattended
    // run, the message on standard error.
    void reportFailedStart(const QString &message, const std::function<void()> &showBox);
    void finishClose(QCloseEvent *event);

    std::unique_ptr<ScanParts, ScanPartsDeleter> m_scan;
    std::unique_ptr<TrayParts, TrayPartsDeleter> m_tray;

    StartupOptions m_options;
    // How far the creation step got in reading the settings: the close
    // sequence writes back only values that were read.
    int m_valuesRead = 0;
    // Each value as the hive held it when it was read (nullopt: not there),
    // by read index: the close writes back only what differs, so it never
    // puts a stale copy over a value another program stored meanwhile.
    QList<std::optional<RegValue>> m_storedAtStart;
    bool m_closeSequenceDone = false;
    bool m_failedStartClosed = false;
    // The message of a failed settings write, once one was reported.
    QString m_settingsWriteFailure;
};
