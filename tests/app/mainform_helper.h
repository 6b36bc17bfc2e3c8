#pragma once

#include "app/MainForm.h"
#include "components/vclcontrols.h"
#include "core/ticks.h"
#include "platform/settings/hivetree.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

class QApplication;

// The one QApplication of a test program (made on first use).
QApplication *testApp();

// Records every message box instead of showing it, for the life of the
// object; answers each with its first button.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<vcl::MessageBoxRequest> boxes;

private:
    vcl::MessageBoxHook m_previous;
};

// A hive in memory that remembers the order of the values written, and
// can refuse a write.
class RecordingRegistry : public HiveTree
{
public:
    SysResult setValue(const QString &key, const RegValue &value) override;

    QStringList writes; // value names, in order
    QString failOn;     // a value name whose write fails
};

// The program's section of the settings.
inline const QString SettingsKey = QStringLiteral("Software\\Norvale\\Purlox 98");

// The Normal search's patterns of a first run, which are also the fixed hint
// of its option box.
inline const QString NormalDefault = QStringLiteral(
    "*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,backup*.wbk,"
    "*.$$$,*.ncb");

void storeString(HiveTree &registry, const QString &name, const QString &value);
void storeDword(HiveTree &registry, const QString &name, quint32 value);
// The stored text of a value, or a null string when there is none.
QString storedText(const HiveTree &registry, const QString &name);

// A clock for Delay that moves 1 ms per reading, so the splash's wait costs
// no real time; restores the real clock when it goes.
class FakeDelayClock
{
public:
    explicit FakeDelayClock(quint32 start = 0);
    ~FakeDelayClock();
    quint32 now = 0;
    int reads = 0;

private:
    TickSource m_previous;
};

// A main window on the given registry, every message box recorded.
std::unique_ptr<TfrmMain> makeForm(std::shared_ptr<Registry> registry, StartupOptions options = {});

// Lets queued calls and posted events run.
void pumpEvents(int rounds = 3);

// Runs action nested inside a real scan run of form, at the walk's first
// pump, as a click during a scan would run; the run walks an empty drive C:
// of its own. Fails the test when action did not run inside the scan.
void duringScan(TfrmMain &form, const std::function<void()> &action);

// The nineteen values in the order the close sequence writes them.
QStringList writeOrder();
