// The built program as a user starts it: what it leaves in the hive when it
// is closed from outside (SIGTERM, as a logout or `kill` sends it), and that
// a killed program leaves the hive as it was.
#include "mainform_helper.h"

#include "platform/hivefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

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

    // Starts the program and gives it time to finish its start-up (the
    // splash alone stays two seconds).
    void startAndSettle()
    {
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        QThread::msleep(3000);
        ASSERT_EQ(process.state(), QProcess::Running);
    }

    QByteArray hiveBytes() const
    {
        QFile f(hive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    QString hive;
    QProcess process;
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
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000));
    // Offscreen, the error box waits for a click that never comes.
    QThread::msleep(3000);
    process.kill();
    process.waitForFinished(5000);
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
