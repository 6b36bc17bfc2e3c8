// The built program as a user starts it: what it leaves in the hive when it
// is closed from outside (SIGTERM, as a logout or `kill` sends it), that a
// killed program leaves the hive as it was, and that settings it cannot
// read or write never keep it from ending.
#include "mainform_helper.h"

#include "platform/settings/hivefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir root(tmp.path());
        root.mkpath("c");
        root.mkpath("home/.config");
        root.mkpath("run");
        QFile::setPermissions(tmp.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        hive = tmp.filePath("HKCU.reg");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PURLOX_REGISTRY", hive);
        env.insert("PURLOX_DRIVES", "C=" + tmp.filePath("c"));
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", tmp.filePath("home/.local/share"));
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("run"));
        env.insert("PURLOX_READY_FILE", tmp.filePath("waiting"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tmp.path());
        process.setProgram(QStringLiteral(PURLOX_BINARY_DIR "/purlox98"));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Starts the program and returns once it waits for the user, its
    // start-up done.
    void startAndSettle()
    {
        QFile::remove(tmp.filePath("waiting")); // an earlier run's lines
        m_linesSeen = 0;
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(waitsForTheUser(1));
    }

    // Whether the program comes to wait for the user at this depth of event
    // loops (1 its window, 2 a box above it) after what was seen before;
    // false when it ends instead. A generous deadline only keeps a program
    // that hangs from holding up the run.
    bool waitsForTheUser(int depth)
    {
        const QByteArray wanted = "waiting " + QByteArray::number(depth);
        for (int turn = 0; turn < 6000; ++turn) {
            QFile f(tmp.filePath("waiting"));
            const QList<QByteArray> lines =
                f.open(QIODevice::ReadOnly) ? f.readAll().split('\n') : QList<QByteArray>();
            for (; m_linesSeen < lines.size() - 1; ++m_linesSeen)
                if (lines[m_linesSeen] == wanted)
                    return ++m_linesSeen, true;
            if (process.waitForFinished(20))
                return false;
        }
        return false;
    }

    QByteArray hiveBytes() const
    {
        QFile f(hive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    QString hive;
    QProcess process;

private:
    qsizetype m_linesSeen = 0;
};

TEST_F(ProgramTest, ACloseFromOutsideStoresEveryValue)
{
    startAndSettle();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    HiveFile stored(hive);
    const QString normal = "*.?~?,*.~*,*.$$$,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.ncb,*.pch,"
                           "*.rws,*.sbr,*.tmp,~*.*,backup*.wbk";
    ASSERT_EQ(stored.valueNames(SettingsKey).size(), 19);
    const std::vector<std::pair<QString, QString>> expected{
        {"FilesToFind", normal},
        {"ExtraFilesToFind", "*.fts,*.gid"},
        {"DirectoryMask", "\\"},
        {"IgnoreHiddenFiles", "1"},
        {"IgnoreReadOnlyFiles", "1"},
        {"IgnoreSystemFiles", "1"},
        {"IgnoreZeroLengthFiles", "1"},
        {"UseRecycleBin", "1"},
        {"PlaySounds", "1"},
    };
    for (const auto &[name, text] : expected) {
        const auto v = stored.value(SettingsKey, name);
        ASSERT_TRUE(v) << name.toStdString();
        EXPECT_EQ(v->type, RegType::Sz);
        EXPECT_EQ(v->textData(), text) << name.toStdString();
    }
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(stored.value(SettingsKey, QString("Filter%1").arg(n))->textData(), "<not set>");
        EXPECT_EQ(stored.value(SettingsKey, QString("UserFilesToFind%1").arg(n))->textData(), "");
    }
}

TEST_F(ProgramTest, AKilledProgramLeavesTheHiveAsItWas)
{
    const QByteArray before = "REGEDIT4\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                              "\"Filter1\"=\"Mine\"\r\n\"UseRecycleBin\"=\"0\"\r\n";
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    startAndSettle();
    process.kill(); // SIGKILL: no close sequence
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(hiveBytes(), before);
}

TEST_F(ProgramTest, AnUnreadableHiveIsNeverRewritten)
{
    const QByteArray broken = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                              "\"Filter1\"=\"unterminated\r\n";
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    // Offscreen, the error box waits for a click that never comes; a request
    // to end from outside is still heard there.
    startAndSettle();
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000)) << "a SIGTERM did not end the failed start-up";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_EQ(hiveBytes(), broken);
}

// A folder nobody may write: a read-only file system when the test runs as
// root (root writes through permissions), else a folder without write bits.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (geteuid() == 0)
            m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", MS_RDONLY, "size=16k") == 0;
        else
            m_chmodded = ::chmod(m_path.constData(), 0555) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        if (m_chmodded)
            ::chmod(m_path.constData(), 0755);
    }
    bool isReadOnly() const { return m_mounted || m_chmodded; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    bool m_chmodded = false;
};

class FailingSettingsTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    void useHive(const QString &path)
    {
        hive = path;
        QProcessEnvironment env = process.processEnvironment();
        env.insert("PURLOX_REGISTRY", hive);
        process.setProcessEnvironment(env);
    }
    QString finishedStderr()
    {
        EXPECT_TRUE(process.waitForFinished(20000)) << "the program did not end";
        return QString::fromLocal8Bit(process.readAllStandardError());
    }
};

// A settings folder that cannot be written: an unattended run ends by
// itself with status 1 and the reason on standard error; a window closed
// from outside shows the box once, and the next SIGTERM ends it.
TEST_F(FailingSettingsTest, AReadOnlySettingsFolderLetsTheProgramEnd)
{
    ReadOnlyFolder folder(tmp.filePath("cfg"));
    if (!folder.isReadOnly())
        GTEST_SKIP() << "cannot make a read-only folder here";
    useHive(tmp.filePath("cfg/HKCU.reg"));

    process.setArguments({"\\", "-autodel"});
    process.start();
    const QString unattended = finishedStderr();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << unattended.toStdString();
    EXPECT_TRUE(unattended.contains("purlox98: Failed to create key Purlox 98\n"))
        << unattended.toStdString();
    EXPECT_TRUE(unattended.contains(hive)) << unattended.toStdString();
    EXPECT_TRUE(unattended.contains("not saved")) << unattended.toStdString();

    process.setArguments({});
    startAndSettle();
    ::kill(pid_t(process.processId()), SIGTERM);
    // The failure's box waits for a click (offscreen, none comes) ...
    ASSERT_TRUE(waitsForTheUser(2)) << "the program ended without showing why";
    // ... and the next request to end is not refused.
    ::kill(pid_t(process.processId()), SIGTERM);
    const QString interactive = finishedStderr();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(interactive.contains("without saving the settings")) << interactive.toStdString();
    EXPECT_TRUE(interactive.contains(hive)) << interactive.toStdString();
    EXPECT_FALSE(QFile::exists(hive));
}

// A hive that another program damaged while this one ran is left as it is,
// and the program still ends at the second request.
TEST_F(FailingSettingsTest, AHiveDamagedDuringTheRunIsLeftAndTheProgramEnds)
{
    startAndSettle();
    const QByteArray damaged = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\r\n";
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(waitsForTheUser(2)) << "the program ended without showing why";
    ::kill(pid_t(process.processId()), SIGTERM);
    const QString err = finishedStderr();
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(err.contains("without saving the settings")) << err.toStdString();
    EXPECT_TRUE(err.contains("line 2")) << err.toStdString();
    EXPECT_EQ(hiveBytes(), damaged);
}

// An unattended run over a hive it cannot read ends with status 2 and the
// file and line on standard error, instead of waiting on the error box.
TEST_F(FailingSettingsTest, AnUnreadableHiveEndsAnUnattendedRunWithStatus2)
{
    const QByteArray broken = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n"
                              "\"Filter1\"=\"unterminated\r\n";
    {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    process.setArguments({"\\", "-autodel"});
    process.start();
    const QString err = finishedStderr();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(hive)) << err.toStdString();
    EXPECT_TRUE(err.contains("line 3")) << err.toStdString();
    EXPECT_EQ(hiveBytes(), broken);
}

// Options that Qt would take for its own ("-platform", "-reverse", ...)
// are the user's arguments here: an unattended run with them behind the
// folder mask scans, finds nothing and ends as usual, the platform still
// chosen by QT_QPA_PLATFORM.
TEST_F(ProgramTest, QtOptionsAmongTheArgumentsAreTheProgramsOwn)
{
    process.setArguments({"\\nothing", "-platform", "nosuchplatform", "-reverse", "-autodel"});
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    HiveFile stored(hive);
    const auto mask = stored.value(SettingsKey, "DirectoryMask");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->textData(), "\\nothing");
}

} // namespace
