// Installs the built tree into a temporary prefix, as a packager would, and
// checks that what lands there works and passes the desktop's validators.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Result
{
    // The default of -1 marks a run without a normal exit, so a tool that did not start or was
    // stopped by the time limit cannot pass for one that returned 0.
    int code = -1;
    QByteArray out;
};

// A tool gets 10 seconds to start and 300 to finish. Past either limit the result is the default
// one, without output, and the QProcess destructor kills what still runs. A crash also gives -1,
// but keeps the output printed up to then.
Result runTool(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Width and height from a PNG file's IHDR chunk.
std::pair<int, int> pngSize(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    // The first 24 bytes are enough: an 8-byte signature, a 4-byte chunk length, the type at 12,
    // the width at 16 and the height at 20. The length check below keeps be32 within these bytes.
    const QByteArray head = f.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {0, 0};
    // PNG stores numbers with the high byte first: 00 00 01 00 is 256. The uchar casts matter from
    // 128 up, where a signed char would make byte 0x80 negative.
    auto be32 = [&](int at) {
        return (uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) |
               uchar(head[at + 3]);
    };
    return {be32(16), be32(20)};
}

// The tree is installed once and shared by the tests of this fixture, so a test must not change
// what lies under the prefix.
class Installed : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        s_install = runTool(QStringLiteral("cmake"),
                            {"--install", PURLOX_BINARY_DIR, "--prefix", s_prefix->path()});
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the installed tree from disk, so at() must not
        // be called after this.
        delete s_prefix;
        s_prefix = nullptr;
    }
    // A fatal failure here keeps the test body from running, so a failed install is reported with
    // its own output rather than as missing files.
    void SetUp() override { ASSERT_EQ(s_install.code, 0) << s_install.out.constData(); }
    static QString at(const QString &rel) { return s_prefix->path() + '/' + rel; }

    static QTemporaryDir *s_prefix;
    static Result s_install;
};

QTemporaryDir *Installed::s_prefix = nullptr;
Result Installed::s_install;

} // namespace

TEST_F(Installed, everythingIsInPlace)
{
    for (const char *rel :
         {"bin/purlox98", "bin/purlox98-cli", "share/applications/purlox98.desktop",
          "share/metainfo/example.norvale.Purlox98.metainfo.xml",
          "share/man/man1/purlox98-cli.1.gz", "share/man/man1/purlox98.1.gz",
          "share/purlox98/prx98.scn", "share/purlox98/prx98del.scn"})
        EXPECT_TRUE(QFileInfo(at(rel)).isFile()) << rel;
    EXPECT_TRUE(QFileInfo(at("bin/purlox98-cli")).isExecutable());
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString icon =
            at(QStringLiteral("share/icons/hicolor/%1x%1/apps/purlox98.png").arg(size));
        // A missing or unreadable icon gives {0, 0} and fails here too.
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon.toStdString();
    }
}

TEST_F(Installed, commandLineToolRuns)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("PURLOX_REGISTRY", home.path() + "/HKCU.reg");
    Result r = runTool(at("bin/purlox98-cli"), {"--version"}, env);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith("purlox98-cli")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("2.2.2.13"));
    r = runTool(at("bin/purlox98-cli"), {"--help"}, env);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("Usage: purlox98-cli"));
    r = runTool(at("bin/purlox98-cli"), {"--json", "--path", home.path()}, env);
    EXPECT_EQ(r.code, 0) << r.out.constData();
    EXPECT_TRUE(r.out.contains("\"summary\""));
}

TEST_F(Installed, manualPageIsRoffWithExamples)
{
    const Result r =
        runTool(QStringLiteral("gzip"), {"-dc", at("share/man/man1/purlox98-cli.1.gz")});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(".TH PURLOX98-CLI 1"));
    EXPECT_TRUE(r.out.contains(".SH EXAMPLES"));
    // Any '@' in the page fails this, so its text cannot hold an e-mail address either.
    EXPECT_FALSE(r.out.contains('@')) << "a template placeholder was left";
}

TEST_F(Installed, desktopEntryValidates)
{
    // A missing validator fails the test instead of skipping it, and FAIL() returns before the
    // tool is started.
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        FAIL() << "desktop-file-utils is not installed (scripts/install-deps.sh installs it)";
    const Result r = runTool(QStringLiteral("desktop-file-validate"),
                             {at("share/applications/purlox98.desktop")});
    EXPECT_EQ(r.code, 0) << r.out.constData();
    EXPECT_FALSE(r.out.contains("error")) << r.out.constData();
}

TEST_F(Installed, metainfoValidates)
{
    if (QStandardPaths::findExecutable("appstreamcli").isEmpty())
        FAIL() << "appstream is not installed (scripts/install-deps.sh installs it)";
    // With --no-net the result does not depend on a network connection.
    const Result r = runTool(
        QStringLiteral("appstreamcli"),
        {"validate", "--no-net", at("share/metainfo/example.norvale.Purlox98.metainfo.xml")});
    EXPECT_EQ(r.code, 0) << r.out.constData();
}
