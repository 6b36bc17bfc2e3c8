// The tray icon on a desktop whose notification area is a StatusNotifier
// host: the built program on a virtual display (Xvfb, no XEmbed tray) and a
// private session bus (dbus-daemon) on which this test plays the watcher.
// The item registers with it, its tip names the selected drives, the host's
// ContextMenu opens the tray menu, Activate (a left click) opens nothing, and
// the menu's Exit ends the program.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// Lets the event loop run (the watcher answers calls) until done() holds or
// the time is up.
bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

} // namespace

// The desktop's watcher, as a desktop shell runs it: it says a host is there
// and keeps the items that register.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

    // Each registration: the bus name of the program and what it gave.
    QList<QPair<QString, QString>> registrations;

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        registrations.append({message.service(), service});
        m_items << service;
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

namespace {

class StatusNotifierTray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"dbus-daemon", "Xvfb", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                FAIL() << "missing: " << tool << " (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(m_dir.isValid());
        startBus();
        startDisplay();
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("watcher")));
        ASSERT_TRUE(m_bus->isConnected()) << m_address.toStdString();
        ASSERT_TRUE(m_bus->registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllProperties |
                                              QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_bus->registerService(WatcherService));
    }

    void TearDown() override
    {
        for (QProcess *p : {&m_program, &m_display, &m_daemon}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (m_bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }

    void startBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:dir=") + m_dir.path()});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([this] { return m_daemon.canReadLine(); }, 10000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void startDisplay()
    {
        int n = 300 + int(QCoreApplication::applicationPid() % 300);
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
               QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            ++n;
        m_displayName = QStringLiteral(":%1").arg(n);
        m_display.start(QStringLiteral("Xvfb"),
                        {m_displayName, QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        ASSERT_TRUE(m_display.waitForStarted(5000));
        ASSERT_TRUE(waitUntil(
            [&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }, 10000));
    }

    void startProgram()
    {
        const QString drive = m_dir.filePath(QStringLiteral("c"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDir().mkpath(drive);
        QDir().mkpath(home + QStringLiteral("/.config"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("DISPLAY"), m_displayName);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("PURLOX_REGISTRY"), m_dir.filePath(QStringLiteral("HKCU.reg")));
        env.insert(QStringLiteral("PURLOX_DRIVES"), QStringLiteral("C=") + drive);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(m_dir.path());
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98"), {});
        ASSERT_TRUE(m_program.waitForStarted(5000));
    }

    QDBusMessage callItem(const QString &interface, const QString &method,
                          const QVariantList &args = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_itemService, QStringLiteral("/StatusNotifierItem"), interface, method);
        call.setArguments(args);
        return m_bus->call(call, QDBus::BlockWithGui, 10000);
    }

    // The tip as a host shows it: the title of the item's ToolTip
    // (icon name, icon pixmaps, title, text).
    QString tip()
    {
        const QDBusMessage reply =
            callItem(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {ItemInterface, QStringLiteral("ToolTip")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QStringLiteral("<no reply: %1>").arg(reply.errorMessage());
        const QDBusArgument arg =
            reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
        QString icon, title, text;
        arg.beginStructure();
        arg >> icon;
        arg.beginArray();
        while (!arg.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            arg.beginStructure();
            arg >> width >> height >> pixels;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    // The program's windows mapped on the display (its main window, and its
    // menu while that is open).
    int shownWindows()
    {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_displayName);
        search.setProcessEnvironment(env);
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--all"),
                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(m_program.processId()), QStringLiteral("--name"),
                      QStringLiteral("")});
        search.waitForFinished(10000);
        return int(QString::fromLatin1(search.readAllStandardOutput())
                       .split(u'\n', Qt::SkipEmptyParts)
                       .size());
    }

    void key(const QString &name)
    {
        QProcess press;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_displayName);
        press.setProcessEnvironment(env);
        press.start(QStringLiteral("xdotool"), {QStringLiteral("key"), name});
        press.waitForFinished(10000);
    }

    QTemporaryDir m_dir;
    QProcess m_daemon, m_display, m_program;
    QString m_address, m_displayName, m_itemService;
    std::unique_ptr<QDBusConnection> m_bus;
    Watcher m_watcher;
};

TEST_F(StatusNotifierTray, RegistersShowsItsTipOpensItsMenuAndExitsFromIt)
{
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return !m_watcher.registrations.isEmpty(); }))
        << "the item never registered with the watcher";
    const auto [sender, given] = m_watcher.registrations.first();
    // a bus name of its own, or a path on the sender's connection
    m_itemService = given.startsWith(u'/') ? sender : given;
    EXPECT_TRUE(m_bus->interface()->isServiceRegistered(m_itemService)) << given.toStdString();

    // the tip names the selected drive once the drive list is filled
    EXPECT_TRUE(waitUntil([&] { return tip() == QStringLiteral("Purlox 98 - C: "); }))
        << tip().toStdString();

    // wait for the main window (the splash goes first)
    ASSERT_TRUE(waitUntil([&] { return shownWindows() == 1; }, 20000)) << shownWindows();

    // a left click (Activate) opens nothing
    callItem(ItemInterface, QStringLiteral("Activate"), {10, 10});
    QThread::msleep(500);
    EXPECT_EQ(shownWindows(), 1);

    // the host's ContextMenu opens the tray menu; Escape closes it
    callItem(ItemInterface, QStringLiteral("ContextMenu"), {10, 10});
    EXPECT_TRUE(waitUntil([&] { return shownWindows() == 2; }, 5000)) << "no menu";
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return shownWindows() == 1; }, 5000));
    EXPECT_EQ(m_program.state(), QProcess::Running);

    // and its E&xit ends the program
    callItem(ItemInterface, QStringLiteral("ContextMenu"), {10, 10});
    ASSERT_TRUE(waitUntil([&] { return shownWindows() == 2; }, 5000)) << "no menu";
    key(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return m_program.state() == QProcess::NotRunning; }, 15000))
        << "still running after Exit";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "sni_test.moc"
