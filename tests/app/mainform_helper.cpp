/*
 * Gives the window tests their surroundings: one application object, a recorder for message boxes,
 * a registry that logs or refuses writes, a fake clock and a way to act in the middle of a scan.
 * The recorder and the clock install a hook when made and put the previous one back when
 * destroyed, so nested ones must end in reverse order.
 */
#include "mainform_helper.h"

#include "app/splash.h"
#include "components/DiskList.h"
#include "components/winfont.h"
#include "platform/paths/drivemap.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QTimer>

#include <gtest/gtest.h>

QApplication *testApp()
{
    // Static because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "purlox98-test";
    static char *argv[] = {name, nullptr};
    if (!qApp) {
        // Left alive to the end of the process, as the program's own is.
        new QApplication(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        QApplication::setPalette(winfont::classicPalette());
        // Tests close windows and go on using the event loop, so the last close must not ask the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return qobject_cast<QApplication *>(qApp);
}

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = vcl::setMessageBoxHook([this](const vcl::MessageBoxRequest &r) {
        boxes.push_back(r);
        return 0;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    vcl::setMessageBoxHook(m_previous);
}

SysResult RecordingRegistry::setValue(const QString &key, const RegValue &value)
{
    // A refused write is neither logged nor stored. An empty failOn refuses nothing.
    if (!failOn.isEmpty() && value.name.compare(failOn, Qt::CaseInsensitive) == 0)
        return SysError::said(QString()).on(QStringLiteral("set"), valuePath(key, value.name));
    writes << value.name;
    return HiveTree::setValue(key, value);
}

void storeString(HiveTree &registry, const QString &name, const QString &value)
{
    registry.createKey(SettingsKey, Registry::Persist::Now);
    // The qualified call goes past RecordingRegistry's override, so prepared values do not show up
    // in writes and failOn does not apply to them.
    registry.HiveTree::setValue(SettingsKey, RegValue::text(name, value));
}

void storeDword(HiveTree &registry, const QString &name, quint32 value)
{
    registry.createKey(SettingsKey, Registry::Persist::Now);
    registry.HiveTree::setValue(SettingsKey, RegValue::dword(name, value));
}

QString storedText(const HiveTree &registry, const QString &name)
{
    const std::optional<RegValue> v = registry.value(SettingsKey, name);
    if (!v)
        return QString();
    return v->textData();
}

FakeDelayClock::FakeDelayClock(quint32 start) : now(start)
{
    m_previous = setDelayTickSource([this] {
        ++reads;
        // Returns the time before advancing it: a start of 0 reads 0, 1, 2.
        return now++;
    });
}

FakeDelayClock::~FakeDelayClock()
{
    setDelayTickSource(m_previous);
}

std::unique_ptr<TfrmMain> makeForm(std::shared_ptr<Registry> registry, StartupOptions options)
{
    // Widgets need an application object before they are constructed.
    testApp();
    options.registry = std::move(registry);
    return std::make_unique<TfrmMain>(std::move(options));
}

void pumpEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

QStringList writeOrder()
{
    QStringList names{QStringLiteral("FilesToFind"), QStringLiteral("ExtraFilesToFind")};
    // Five pairs, with two names before and seven after, make nineteen.
    for (int n = 1; n <= 5; ++n)
        names << QStringLiteral("Filter%1").arg(n) << QStringLiteral("UserFilesToFind%1").arg(n);
    names << QStringLiteral("DirectoryMask") << QStringLiteral("IgnoreHiddenFiles")
          << QStringLiteral("IgnoreReadOnlyFiles") << QStringLiteral("IgnoreSystemFiles")
          << QStringLiteral("IgnoreZeroLengthFiles") << QStringLiteral("UseRecycleBin")
          << QStringLiteral("PlaySounds");
    return names;
}

void duringScan(TfrmMain &form, const std::function<void()> &action)
{
    QTemporaryDir drive;
    ASSERT_TRUE(drive.isValid());
    const bool hadDrives = qEnvironmentVariableIsSet("PURLOX_DRIVES");
    const QByteArray drives = qgetenv("PURLOX_DRIVES");
    qputenv("PURLOX_DRIVES", "C=" + QFile::encodeName(drive.path()));
    // The drive map has to be dropped after each change of the variable, or the old drives would
    // stay in use.
    DriveMap::invalidate();
    form.DiskListView1->FillDrives();
    bool ranInside = false;
    // Queued first, because btnFind2Click returns only after the scan, whose event pumping fires
    // the timer.
    QTimer::singleShot(0, &form, [&] {
        ranInside = form.scanState().scanning();
        action();
    });
    form.btnFind2Click();
    // An unset variable is removed again and not left behind as an empty one.
    if (hadDrives)
        qputenv("PURLOX_DRIVES", drives);
    else
        qunsetenv("PURLOX_DRIVES");
    DriveMap::invalidate();
    EXPECT_TRUE(ranInside) << "the action ran outside a scan";
}
