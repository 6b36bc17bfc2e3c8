// purlox98-cli run as a user runs it, on temporary trees, with its own
// home, trash, hive and drive map.
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pty.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

// The outcome of one finished run. A code of -1 stands for a process that a signal ended, so a
// crash is never taken for one of the exit statuses 0, 1, 2 and 130 that the tests expect.
struct CliResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Each test gets a new temporary root with a home folder and a tree of files. A test plants files
// with file() and, if needed, settings with storeSettings(), starts the real program with run() or
// runAs(), then checks its status, its output and what is left on disk. environment() ties these
// together: it points the home folder, the settings hive and drive C: into the root, so a run sees
// nothing of the user's own.
class CliRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a root
        // that was never made.
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        // Only the parent of the trash folder is made here. The place of Trash itself stays free,
        // and trashNeverFallsBackToDeleting relies on that to put a plain file there.
        QDir().mkpath(home() + "/.local/share");
        QDir().mkpath(tree());
        // An unprivileged run must reach the tree (the temporary folder is
        // private to its owner).
        ::chmod(QFile::encodeName(m_root).constData(), 0755);
    }

    QString home() const { return m_root + "/home"; }
    QString tree() const { return m_root + "/tree"; }
    QString hive() const { return home() + "/HKCU.reg"; }
    QString trashFiles() const { return home() + "/.local/share/Trash/files"; }

    // Makes a file below the tree, with its folders. The default content is one byte because the
    // built-in settings leave empty files out; pass "" to get an empty one. The ASSERT leaves only
    // this helper: the calling test goes on, with the failure recorded.
    void file(const QString &rel, const QByteArray &data = "x") const
    {
        const QString p = tree() + '/' + rel;
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    bool exists(const QString &rel) const { return QFileInfo::exists(tree() + '/' + rel); }

    // Replaces the whole hive, so a second call drops the values of the first. The values must be
    // complete lines ending in CR LF, with backslashes doubled as the REGEDIT4 format wants: the
    // C++ text "\\\\sub" is \\sub in the file and means \sub.
    void storeSettings(const QByteArray &values) const
    {
        QFile f(hive());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\r\n" + values);
    }

    QProcessEnvironment environment() const
    {
        // The system's environment is the base, so that PATH and the like survive; each insert
        // below replaces an inherited value.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.insert("PURLOX_REGISTRY", hive());
        // The map has a single letter. So tree()/sub/b.BAK is C:\sub\b.BAK, while the root above
        // the tree lies on no drive and Q: is unknown, which the refusals test uses.
        env.insert("PURLOX_DRIVES", "C=" + tree());
        // A fixed locale keeps system messages in English, as the tests compare texts such as
        // "Permission denied", and has file names handled as UTF-8.
        env.insert("LC_ALL", "C.UTF-8");
        return env;
    }

    CliResult run(const QStringList &args, const QByteArray &input = {}) const
    {
        return runAs({}, args, input);
    }

    // How a run differs from the plain one.
    struct How
    {
        QString stdoutFile;        // e.g. /dev/full
        bool unprivileged = false; // as nobody, when the tests run as root
        QString workingFolder;     // default: the temporary root
    };
    // These three fill How by position, so a field added or moved in the struct must be followed
    // here.
    static How writingTo(const QString &file) { return {file, false, {}}; }
    static How unprivileged() { return {{}, true, {}}; }
    static How workingIn(const QString &folder) { return {{}, false, folder}; }

    // Runs the program to its end and collects what it printed. The waits use EXPECT, so a failed
    // start or a timeout is recorded and the caller still gets a result. With a stdoutFile the
    // output goes to that file and the result's out stays empty.
    CliResult runAs(const How &how, const QStringList &args, const QByteArray &input = {}) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(how.workingFolder.isEmpty() ? m_root : how.workingFolder);
        if (!how.stdoutFile.isEmpty())
            p.setStandardOutputFile(how.stdoutFile);
        QString program = QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli");
        QStringList arguments = args;
        // Root reads a folder whatever its mode, so a test of an unreadable folder needs another
        // user. When the tests don't run as root the flag changes nothing, as an ordinary user is
        // already stopped by mode 0.
        if (how.unprivileged && ::geteuid() == 0) {
            arguments =
                QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups", program} + args;
            program = "setpriv";
        }
        p.start(program, arguments);
        EXPECT_TRUE(p.waitForStarted(10000));
        p.write(input);
        // Closing after the write gives the program the end of its input, so a read from stdin
        // can't wait forever. It also means stdin is a pipe and not a terminal.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // Takes each line as a JSON document of its own. The empty piece after the last newline is
    // skipped; a line that doesn't parse records a failure and still adds an empty object, so the
    // size of the list is the number of non-empty lines.
    static QList<QJsonObject> jsonLines(const QByteArray &out)
    {
        QList<QJsonObject> objects;
        for (const QByteArray &line : out.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
            objects << doc.object();
        }
        return objects;
    }
    // Every name must be ended by a NUL, not merely separated: "a\0b\0" splits into "a", "b" and
    // an empty last item, which is dropped. Empty output splits into one empty item and so gives
    // an empty set. A set loses order and duplicates, so tests that care about those compare the
    // raw output instead.
    static QSet<QByteArray> nulList(const QByteArray &out)
    {
        EXPECT_TRUE(out.isEmpty() || out.endsWith('\0'));
        QList<QByteArray> items = out.split('\0');
        items.removeLast();
        return {items.begin(), items.end()};
    }
    // The path as the bytes the program prints, and as the C calls such as chmod need it.
    QByteArray host(const QString &rel) const { return QFile::encodeName(tree() + '/' + rel); }

    // Removes the whole root when the fixture is destroyed, after each test.
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace

TEST_F(CliRun, jsonListsEveryMatchWithItsFieldsAndASummary)
{
    file("a.tmp", "12345");
    file("sub/b.BAK", "1");
    file("keep.txt");
    const CliResult r = run({"--json", "--path", tree()});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QJsonObject> lines = jsonLines(r.out);
    // Two matches and the summary line; keep.txt fits no pattern.
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject a = lines[0];
    EXPECT_EQ(a["path"].toString(), tree() + "/a.tmp");
    EXPECT_EQ(a["windows_path"].toString(), "C:\\a.tmp");
    EXPECT_EQ(a["host_path"].toString(), tree() + "/a.tmp");
    EXPECT_EQ(a["size"].toInt(), 5);
    EXPECT_EQ(a["pattern"].toString(), "*.tmp");
    EXPECT_EQ(a["attributes"].toString(), "A");
    EXPECT_FALSE(a["type"].toString().isEmpty());
    const QDateTime modified = QDateTime::fromString(a["modified"].toString(), Qt::ISODate);
    ASSERT_TRUE(modified.isValid()) << a["modified"].toString().toStdString();
    // Compared in whole seconds, because the ISO date in the output has no fraction while the file
    // system's time may have one.
    EXPECT_EQ(modified.toSecsSinceEpoch(),
              QFileInfo(tree() + "/a.tmp").lastModified().toSecsSinceEpoch());
    EXPECT_EQ(lines[1]["windows_path"].toString(), "C:\\sub\\b.BAK");
    // The pattern is reported as it is written in the settings, though the file is named .BAK:
    // matching ignores letter case.
    EXPECT_EQ(lines[1]["pattern"].toString(), "*.bak");
    const QJsonObject summary = lines[2]["summary"].toObject();
    EXPECT_EQ(summary["found"].toInt(), 2);
    // 5 bytes of a.tmp and 1 of sub/b.BAK.
    EXPECT_EQ(summary["bytes"].toInt(), 6);
    EXPECT_EQ(summary["action"].toString(), "list");
}

TEST_F(CliRun, nullListCarriesAnyNameAndDryRunDeletesNothing)
{
    file("new\nline.tmp");
    file("sp ace.tmp");
    file("q\"uote.bak");
    // A newline inside a name would break a list of lines in two; NUL is the one byte besides the
    // slash that no file name can hold. Without --purge or --trash the run only lists, so all
    // three files must still be there.
    const CliResult r = run({"--null", tree()});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(nulList(r.out),
              (QSet<QByteArray>{host("new\nline.tmp"), host("sp ace.tmp"), host("q\"uote.bak")}));
    EXPECT_TRUE(exists("new\nline.tmp"));
    EXPECT_TRUE(exists("sp ace.tmp"));
    EXPECT_TRUE(exists("q\"uote.bak"));
}

TEST_F(CliRun, columnsShowPathSizeAndAttributes)
{
    file("a.tmp", "123");
    ::chmod(host("a.tmp").constData(), 0444);
    const CliResult r = run({"--read-only", "--long", tree()});
    ASSERT_EQ(r.code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 3) << r.out.constData();
    EXPECT_TRUE(lines[0].startsWith("Path"));
    EXPECT_TRUE(lines[1].startsWith(host("a.tmp") + ' '));
    EXPECT_TRUE(lines[1].contains(" 3 "));
    EXPECT_TRUE(lines[1].endsWith("R  A  C:\\a.tmp")) << lines[1].constData();
    // The widths are fixed, not taken from the whole list: the sizes end
    // under the header's "Size".
    EXPECT_EQ(lines[1].indexOf(" 3 ") + 2, lines[0].indexOf("Size") + 4) << r.out.constData();
    EXPECT_EQ(lines[2], "1 file, 3 bytes in 1 folder");
}

TEST_F(CliRun, storedSettingsAreDefaultsAndAreNeverWritten)
{
    // Search for *.xyz, keep empty files, and look only in \sub. Each value differs from the
    // built-in default, so the result below shows that all three were read.
    storeSettings("\"FilesToFind\"=\"*.xyz\"\r\n\"IgnoreZeroLengthFiles\"=\"0\"\r\n"
                  "\"DirectoryMask\"=\"\\\\sub\"\r\n");
    file("sub/empty.xyz", "");
    file("other.xyz");
    file("sub/a.tmp");
    QFile hiveFile(hive());
    ASSERT_TRUE(hiveFile.open(QIODevice::ReadOnly));
    const QByteArray before = hiveFile.readAll();
    hiveFile.close();

    // No --path: the stored folder mask on the fixed drives.
    CliResult r = run({"--null"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // other.xyz lies outside the folder mask and sub/a.tmp doesn't fit the pattern. The empty file
    // is listed because the stored value turns the ignoring of empty files off.
    EXPECT_EQ(nulList(r.out), QSet<QByteArray>{host("sub/empty.xyz")});
    // An option on the command line wins over the stored value for this run.
    r = run({"--null", "--no-empty"});
    EXPECT_TRUE(nulList(r.out).isEmpty());

    ASSERT_TRUE(hiveFile.open(QIODevice::ReadOnly));
    // Byte for byte the same: neither the plain run nor the one with an overriding option may save
    // anything.
    EXPECT_EQ(hiveFile.readAll(), before);
}

TEST_F(CliRun, unreadableSettingsAreABadConfiguration)
{
    // A number where the program expects a string, as storedSettingsAreDefaultsAndAreNeverWritten
    // stores it. The run must stop and name the value instead of going on with a guess.
    storeSettings("\"IgnoreHiddenFiles\"=dword:00000001\r\n");
    const CliResult r = run({tree()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("IgnoreHiddenFiles")) << r.err.constData();
    EXPECT_EQ(run({"--help"}).code, 0) << "help needs no settings";
}

TEST_F(CliRun, ageAndSizeLimits)
{
    file("old.tmp", "x");
    file("new.tmp", "x");
    file("big.tmp", QByteArray(3000, 'x'));
    // 40 days back in seconds, well past the 30 day limit, so the time the test itself takes can't
    // matter.
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 40 * 86400;
    utimbuf times{old, old};
    ::utime(host("old.tmp").constData(), &times);
    ::utime(host("big.tmp").constData(), &times);
    CliResult r = run({"--null", "--older-than", "30d", tree()});
    EXPECT_EQ(nulList(r.out), (QSet<QByteArray>{host("old.tmp"), host("big.tmp")}));
    // 3000 bytes is above 2k whether k is 1000 or 1024.
    r = run({"--null", "--larger-than=2k", tree()});
    EXPECT_EQ(nulList(r.out), QSet<QByteArray>{host("big.tmp")});
    // The limit itself is not "larger": a file of exactly 3000 bytes is left out.
    r = run({"--null", "--larger-than=3000", tree()});
    EXPECT_TRUE(nulList(r.out).isEmpty());
}

TEST_F(CliRun, ignoreAndDeletePatterns)
{
    file("a.tmp");
    file("b.tmp");
    file("sub/c.tmp");
    file("sub/notes.txt");
    // The ignore pattern takes a.tmp and b.tmp, in the named folder only, so sub/c.tmp stays in
    // the list. notes.txt fits no search pattern and gets in through --delete alone.
    const CliResult r =
        run({"--null", "--ignore", tree() + "/*.TMP", "--delete", tree() + "/sub/*.txt", tree()});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(nulList(r.out), (QSet<QByteArray>{host("sub/c.tmp"), host("sub/notes.txt")}));
    // Checked on the raw output, as nulList() has lost the order.
    EXPECT_TRUE(r.out.startsWith(host("sub/notes.txt"))) << "forced files come first";
}

// A file --delete names that the walk meets again is listed and counted
// once, however the list is printed.
TEST_F(CliRun, aForcedFileTheWalkMeetsAgainIsListedOnce)
{
    // In the walk a.tmp comes before sub/b.tmp; with sub/b.tmp forced the order is reversed, which
    // shows that the first mention is the one kept.
    file("a.tmp");
    file("sub/b.tmp");
    const QStringList forced{"--delete", tree() + "/sub/b.tmp", tree()};
    EXPECT_EQ(run(QStringList{"-0"} + forced).out, host("sub/b.tmp") + '\0' + host("a.tmp") + '\0');
    EXPECT_EQ(run(forced).out, host("sub/b.tmp") + '\n' + host("a.tmp") + '\n');
    const QList<QJsonObject> lines = jsonLines(run(QStringList{"--json"} + forced).out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2]["summary"].toObject()["found"].toInt(), 2);
    // The entry keeps the pattern that forced it, although *.tmp fits the file too.
    EXPECT_EQ(lines[0]["pattern"].toString(), tree() + "/sub/b.tmp");
    EXPECT_EQ(lines[1]["pattern"].toString(), "*.tmp");
}

TEST_F(CliRun, pathPatternsTakeAWildcardInTheLastComponentOnly)
{
    file("sub/a.tmp");
    file("sub/b.tmp");
    // A wildcard in a folder component names no folder, so nothing is ignored.
    CliResult r = run({"--null", "--ignore", tree() + "/s*/a.tmp", tree()});
    EXPECT_EQ(nulList(r.out), (QSet<QByteArray>{host("sub/a.tmp"), host("sub/b.tmp")}));
    // Two patterns naming one file, in different letter case, force it once.
    r = run({"--null", "--patterns", "*.none", "--delete",
             tree() + "/sub/A.TMP," + tree() + "/sub/a.tmp", tree()});
    // The search pattern fits nothing, so the one line comes from --delete. It carries the name as
    // it is on disk, not the A.TMP that was given first.
    EXPECT_EQ(r.out, host("sub/a.tmp") + '\0');
}

TEST_F(CliRun, foldersMayBeGivenInDriveForm)
{
    file("sub/a.tmp");
    file("b.tmp");
    // Both the drive letter and the folder are found in the wrong letter case, and the output is
    // the host path with the real spelling.
    const CliResult r = run({"--null", "--path", "c:\\SUB"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, host("sub/a.tmp") + '\0');
}

TEST_F(CliRun, aFolderGivenThroughALinkIsSearchedAtItsRealPlace)
{
    file("sub/a.tmp");
    ASSERT_TRUE(QFile::link(tree() + "/sub", tree() + "/via-link"));
    // The link is made to a folder inside the same tree. The deletion has to reach the file behind
    // it, which the check on sub/a.tmp confirms.
    CliResult r = run({"--purge", "--yes", "--null", tree() + "/via-link"});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, host("via-link/a.tmp") + '\0') << "printed as the folder was given";
    EXPECT_FALSE(exists("sub/a.tmp"));

    // The same for a stored folder mask that names the link.
    file("sub/b.tmp");
    storeSettings("\"DirectoryMask\"=\"\\\\via-link\"\r\n");
    r = run({"--purge", "--yes", "--null", "--all-drives"});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    // Unlike a folder given on the command line, a link named by the stored mask is printed as the
    // real folder.
    EXPECT_EQ(r.out, host("sub/b.tmp") + '\0');
    EXPECT_FALSE(exists("sub/b.tmp"));
}

TEST_F(CliRun, refusals)
{
    // A file that a run would delete if one of the refusals below failed to stop it.
    file("a.tmp");
    // named is text that stderr must hold, so that each message tells the user which argument was
    // wrong or lacking.
    const struct
    {
        QStringList args;
        QString named;
    } cases[] = {
        {{"--purge", tree()}, "--yes"},
        {{"--trash", tree()}, "--yes"},
        {{"--bogus"}, "--bogus"},
        {{"--older-than", "yesterday", tree()}, "--older-than"},
        {{"--larger-than", "huge", tree()}, "--larger-than"},
        {{"--path", m_root + "/missing"}, "missing"},
        {{"--path", m_root}, m_root}, // a folder on no drive
        {{"--path", "Q:\\"}, "Q:"},   // a letter not in the map
    };
    for (const auto &c : cases) {
        const CliResult r = run(c.args); // stdin is a pipe
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.named.toUtf8())) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(exists("a.tmp"));
}

TEST_F(CliRun, purgeDeletesAndReportsWhatStays)
{
    file("a.tmp");
    file("ro.tmp");
    file("keep.txt");
    ::chmod(host("ro.tmp").constData(), 0444);
    const CliResult r = run({"--purge", "--yes", "--read-only", "--json", tree()});
    // One failure is enough for status 1, even though a.tmp was deleted.
    EXPECT_EQ(r.code, 1) << r.err.constData();
    EXPECT_FALSE(exists("a.tmp"));
    // Linux would let the program unlink a read-only file in a writable folder, so this file stays
    // by the program's own rule and not because the system refused.
    EXPECT_TRUE(exists("ro.tmp"));
    EXPECT_TRUE(exists("keep.txt"));
    EXPECT_TRUE(r.err.contains(host("ro.tmp"))) << r.err.constData();
    const QList<QJsonObject> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0]["status"].toString(), "deleted");
    EXPECT_EQ(lines[1]["status"].toString(), "failed");
    EXPECT_FALSE(lines[1]["reason"].toString().isEmpty());
    EXPECT_EQ(lines[2]["summary"].toObject()["failed"].toInt(), 1);
}

TEST_F(CliRun, trashedFilesCanBeRestored)
{
    file("a.tmp", "first");
    file("sub/b.bak", "second");
    const CliResult r = run({"--trash", "--yes", tree()});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_FALSE(exists("a.tmp"));
    EXPECT_FALSE(exists("sub/b.bak"));
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files).size(), 2);
    if (QStandardPaths::findExecutable("trash-restore").isEmpty())
        FAIL() << "trash-cli is not installed (scripts/install-deps.sh installs it)";
    QProcess restore;
    restore.setProcessEnvironment(environment());
    restore.setWorkingDirectory(tree());
    restore.start("trash-restore", {tree() + "/a.tmp"});
    restore.write("0\n");
    restore.closeWriteChannel();
    ASSERT_TRUE(restore.waitForFinished(30000));
    QFile back(tree() + "/a.tmp");
    ASSERT_TRUE(back.open(QIODevice::ReadOnly)) << restore.readAllStandardOutput().constData();
    EXPECT_EQ(back.readAll(), "first");
}

TEST_F(CliRun, trashNeverFallsBackToDeleting)
{
    file("a.tmp", "stays");
    QDir().mkpath(home() + "/.local/share");
    QFile blocker(home() + "/.local/share/Trash");
    // The trash folder can't be made while a file holds its name. The run has to report the file
    // and leave it, as a deletion here would lose data the user asked to keep.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the trash folder should be
    blocker.close();
    const CliResult r = run({"--trash", "--yes", tree()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(exists("a.tmp"));
    EXPECT_TRUE(r.err.contains(host("a.tmp"))) << r.err.constData();
}

TEST_F(CliRun, sameResultsOnOneThreadAndOnEight)
{
    // 20 folders of 15 files each. f % 3 is 0 for 0, 3, 6, 9 and 12, so 5 files are .txt and 10
    // are .tmp: 200 matches and the summary make 201 lines.
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 15; ++f) {
            const QString dir = QStringLiteral("d%1/e%2").arg(d).arg(d % 4);
            file(QStringLiteral("%1/f%2.%3").arg(dir).arg(f).arg(f % 3 ? "tmp" : "txt"));
        }
    }
    const CliResult one = run({"--json", "--jobs", "1", tree()});
    const CliResult eight = run({"--json", "--jobs", "8", tree()});
    ASSERT_EQ(one.code, 0);
    ASSERT_EQ(eight.code, 0);
    EXPECT_EQ(jsonLines(one.out).size(), 20 * 10 + 1);
    // The same bytes, order included: how the threads share the folders must not show in the
    // output.
    EXPECT_EQ(one.out, eight.out);
}

// A list streamed to a pipe shows paths alone, so the walk takes each file's
// kind from its folder entry; it must list what a run that stats every file
// lists, in the same order, whichever kinds of files are left out.
TEST_F(CliRun, aStreamedListIsTheListOfAFullRun)
{
    for (int d = 0; d < 6; ++d) {
        const QString dir = QStringLiteral("d%1").arg(d);
        file(dir + "/a.tmp");
        file(dir + "/.hidden.tmp");
        file(dir + "/empty.tmp", "");
        file(dir + "/ro.tmp");
        ::chmod(host(dir + "/ro.tmp").constData(), 0444);
        // A pipe and a link are neither files nor folders in their folder entry, the case where
        // the two ways of finding a file's kind could differ.
        ASSERT_EQ(::mkfifo(host(dir + "/pipe.tmp").constData(), 0644), 0);
        ASSERT_EQ(::symlink("a.tmp", host(dir + "/link.tmp").constData()), 0);
        file(dir + "/keep.txt");
    }
    // The first set names all four flags; each of the others leaves out one: --system, --hidden,
    // --read-only, then --empty.
    const QList<QStringList> flagSets{{"--hidden", "--read-only", "--system", "--empty"},
                                      {"--hidden", "--read-only", "--empty"},
                                      {"--read-only", "--system", "--empty"},
                                      {"--hidden", "--system", "--empty"},
                                      {"--hidden", "--read-only", "--system"}};
    for (const QStringList &flags : flagSets) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        for (const char *jobs : {"1", "4"}) {
            const CliResult streamed =
                run(QStringList{"--null", "-j", jobs} + flags + QStringList{tree()});
            const CliResult full =
                run(QStringList{"--json", "-j", jobs} + flags + QStringList{tree()});
            ASSERT_EQ(streamed.code, 0);
            QList<QByteArray> fromJson;
            for (const QJsonObject &o : jsonLines(full.out)) {
                // The summary line has no path and is passed over.
                if (o.contains("path"))
                    fromJson << QFile::encodeName(o.value("path").toString());
            }
            // Split by hand and not with nulList(), because order and duplicates count here.
            QList<QByteArray> listed = streamed.out.split('\0');
            listed.removeLast();
            EXPECT_EQ(listed, fromJson);
            // At least three files in each of the 6 folders, so that two empty lists can't pass as
            // equal.
            EXPECT_GE(listed.size(), 6 * 3);
        }
    }
}

// A deletion goes in batches of a few thousand files as the walk reports
// them (or, after the question, as the kept list is read back); across the
// batches every file is taken once, in the listing's order, with the outcome
// a single batch gives it, and the totals add up.
TEST_F(CliRun, deletionsInBatchesTakeTheWholeListInItsOrder)
{
    const bool haveScript = !QStandardPaths::findExecutable("script").isEmpty();
    struct Row
    {
        const char *action;
        bool asked; // answered on a terminal instead of --yes
        const char *status;
        bool readOnlyStays; // a plain delete refuses read-only files, the trash takes them
    };
    for (const Row &row :
         {Row{"--purge", false, "deleted", true}, Row{"--trash", false, "trashed", false},
          Row{"--purge", true, "deleted", true}}) {
        SCOPED_TRACE(std::string(row.action) + (row.asked ? " asked" : " --yes"));
        if (row.asked && !haveScript)
            continue;
        QSet<QByteArray> readOnly;
        for (int d = 0; d < 3; ++d) {
            for (int f = 0; f < (d == 1 ? 4200 : 2600); ++f)
                file(QStringLiteral("d%1/f%2.tmp").arg(d).arg(f), "");
            const QString ro = QStringLiteral("d%1/f%2.tmp").arg(d).arg(d * 1000 + 7);
            ::chmod(host(ro).constData(), 0444);
            if (row.readOnlyStays)
                readOnly << host(ro);
        }
        const int stays = int(readOnly.size());
        const QStringList flags{"--read-only", "--empty", "-j1"};
        const CliResult listed = run(QStringList{"--null"} + flags + QStringList{tree()});
        QList<QByteArray> order = listed.out.split('\0');
        order.removeLast();
        ASSERT_EQ(order.size(), 9400);
        QList<QByteArray> failed;
        if (row.asked) {
            QProcess p;
            p.setProcessEnvironment(environment());
            p.start("script", {"-qec",
                               QStringLiteral("'%1' %2 %3 --path '%4'")
                                   .arg(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"),
                                        row.action, flags.join(' '), tree()),
                               "/dev/null"});
            ASSERT_TRUE(p.waitForStarted(10000));
            p.write("y\n");
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(120000));
            const QByteArray shown = p.readAll();
            EXPECT_TRUE(shown.contains("9397 deleted, 3 could not be deleted"))
                << shown.right(300).constData();
            for (const QByteArray &path : std::as_const(order)) {
                if (QFileInfo::exists(QFile::decodeName(path)))
                    failed << path;
            }
        } else {
            const CliResult r =
                run(QStringList{row.action, "--yes", "--json"} + flags + QStringList{tree()});
            EXPECT_EQ(r.code, stays ? 1 : 0) << r.err.constData();
            const QList<QJsonObject> lines = jsonLines(r.out);
            ASSERT_EQ(lines.size(), 9400 + 1);
            for (qsizetype i = 0; i < 9400; ++i) {
                ASSERT_EQ(QFile::encodeName(lines[i]["path"].toString()), order[i]) << i;
                if (lines[i]["status"].toString() == "failed")
                    failed << order[i];
                else
                    ASSERT_EQ(lines[i]["status"].toString(), row.status) << i;
            }
            const QJsonObject summary = lines.last()["summary"].toObject();
            EXPECT_EQ(summary["found"].toInt(), 9400);
            EXPECT_EQ(summary["deleted"].toInt(), 9400 - stays);
            EXPECT_EQ(summary["failed"].toInt(), stays);
            EXPECT_EQ(r.err.count("could not delete"), stays) << r.err.constData();
        }
        EXPECT_EQ(QSet<QByteArray>(failed.cbegin(), failed.cend()), readOnly);
        for (const QByteArray &path : std::as_const(order))
            EXPECT_EQ(QFileInfo::exists(QFile::decodeName(path)), readOnly.contains(path))
                << path.constData();
        QDir(tree()).removeRecursively();
        QDir().mkpath(tree());
    }
}

// A run that moves files to the trash while it walks never meets them again
// in a trash that lies in the tree: here the files of the root go to the
// trash in batches before the walk enters the folder that holds it.
TEST_F(CliRun, aTrashRunLeavesOutWhatLiesInATrash)
{
    for (int f = 0; f < 4500; ++f)
        file(QStringLiteral("f%1.tmp").arg(f), "");
    QDir().mkpath(tree() + "/data/Trash/files");
    QDir().mkpath(tree() + "/data/Trash/info");
    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("XDG_DATA_HOME", tree() + "/data");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"),
            {"--trash", "--yes", "--json", "--empty", "-j1", tree()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QList<QJsonObject> lines = jsonLines(p.readAllStandardOutput());
    ASSERT_FALSE(lines.isEmpty());
    const QJsonObject summary = lines.last()["summary"].toObject();
    EXPECT_EQ(summary["found"].toInt(), 4500);
    EXPECT_EQ(summary["deleted"].toInt(), 4500);
    EXPECT_EQ(QDir(tree() + "/data/Trash/files").entryList(QDir::Files).size(), 4500);
    EXPECT_EQ(QDir(tree() + "/data/Trash/info").entryList(QDir::Files).size(), 4500);
}

TEST_F(CliRun, quietPrintsOnlyErrors)
{
    file("a.tmp");
    file("ro.tmp");
    ::chmod(host("ro.tmp").constData(), 0444);
    CliResult r = run({"--quiet", "--json", tree()});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty());
    // Quiet silences the list, not the failure: the read-only file still gives status 1 and a
    // message, and a.tmp is deleted all the same.
    r = run({"-q", "--purge", "-y", "--read-only", tree()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(host("ro.tmp"))) << r.err.constData();
    EXPECT_FALSE(exists("a.tmp"));
}

// On a terminal (a pseudo-terminal made by script(1)) a deletion without
// --yes shows the files and asks; only "y" or "yes" goes ahead.
TEST_F(CliRun, onATerminalItShowsTheFilesAndAsks)
{
    if (QStandardPaths::findExecutable("script").isEmpty())
        FAIL() << "script(1) is not installed (bsdutils)";
    auto onTerminal = [&](const QByteArray &answer) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start("script", {"-qec",
                           QStringLiteral("'%1' --purge --path '%2'")
                               .arg(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), tree()),
                           "/dev/null"});
        EXPECT_TRUE(p.waitForStarted(10000));
        p.write(answer);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.readAll();
    };
    file("a.tmp");
    QByteArray shown = onTerminal("n\n");
    EXPECT_TRUE(shown.contains(host("a.tmp"))) << shown.constData();
    EXPECT_TRUE(shown.contains("for good? [y/N]"));
    EXPECT_TRUE(shown.contains("Nothing deleted."));
    EXPECT_TRUE(exists("a.tmp"));
    shown = onTerminal("yes\n");
    EXPECT_TRUE(shown.contains("1 deleted")) << shown.constData();
    EXPECT_FALSE(exists("a.tmp"));
}

// A run that asks keeps its list in a temporary file; when it cannot, it
// deletes nothing and says why, rather than ask about a list it cannot show.
TEST_F(CliRun, aListThatCannotBeKeptDeletesNothing)
{
    file("a.tmp");
    QProcess p;
    QProcessEnvironment env = environment();
    env.insert("TMPDIR", m_root + "/no-such-folder");
    p.setProcessEnvironment(env);
    p.start("script", {"-qec",
                       QStringLiteral("'%1' --purge --path '%2'")
                           .arg(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), tree()),
                       "/dev/null"});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write("y\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray shown = p.readAll();
    EXPECT_TRUE(shown.contains("cannot keep the list of files")) << shown.constData();
    EXPECT_TRUE(shown.contains("nothing deleted")) << shown.constData();
    EXPECT_FALSE(shown.contains("[y/N]")) << shown.constData();
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(exists("a.tmp"));
}

TEST_F(CliRun, helpAndVersion)
{
    CliResult r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("--trash"));
    EXPECT_TRUE(r.out.contains("--older-than"));
    r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("2.2.2.13")) << r.out.constData();
}

// Every spelling getopt users type means the same run.
TEST_F(CliRun, argumentFormsOfGetopt)
{
    file("a.tmp");
    file("sub/b.bak");
    file("-odd/c.old");
    // The expected list in walk order. c.old is not in it, because *.old is not among the built-in
    // patterns.
    const QByteArray both = host("a.tmp") + '\0' + host("sub/b.bak") + '\0';
    // All three files are 1 byte long and just made. So --larger-than=1B lists nothing, since the
    // limit itself doesn't count, while 1KiB and 1d12h let both files through.
    const struct
    {
        QStringList args;
        QByteArray out;
    } cases[] = {
        {{"-0", "-j1", tree()}, both},
        {{"-0", "-j", "1", tree()}, both},
        {{"-0", "--jobs=1", tree()}, both},
        {{"-0", "--jobs", "1", tree()}, both},
        {{"-0j1", tree()}, both},
        {{"-0j", "4", tree()}, both},
        {{"--null", "--path=" + tree()}, both},
        {{tree(), "--null"}, both}, // options after the folder
        {{"-0", "--", tree() + "/sub"}, host("sub/b.bak") + '\0'},
        {{"-0", "--patterns=*.old", "--path", tree() + "/-odd"}, host("-odd/c.old") + '\0'},
        {{"-0", "--larger-than=1B", tree()}, {}},
        {{"-0", "--smaller-than", "1KiB", "--newer-than=1d12h", tree()}, both},
        {{"-0", "--older-than", "2000-01-01", tree()}, {}},
        {{"-0", "--patterns=*.bak", tree()}, host("sub/b.bak") + '\0'},
    };
    for (const auto &c : cases) {
        const CliResult r = run(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString() << ": " << r.err.constData();
        EXPECT_EQ(r.out.toStdString(), c.out.toStdString()) << c.args.join(' ').toStdString();
    }
    // "--" ends the options: a folder named like one is searched.
    const CliResult r = runAs(workingIn(tree()), {"-0", "--patterns=*.old", "--", "-odd"});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray("-odd/c.old") + '\0');
    // Bundled flags with a deletion: quiet, no question, one thread.
    EXPECT_EQ(run({"-qy", "-j1", "--trash", tree() + "/sub"}).code, 0);
    // This deletion comes after the table, whose rows need sub/b.bak.
    EXPECT_FALSE(exists("sub/b.bak"));
}

TEST_F(CliRun, pathsAreSpelledAsTheFolderWasGiven)
{
    file("a.tmp");
    file("sub/b.bak");
    // Relative folders are resolved from the working folder, so these runs start inside the tree.
    const How inTree = workingIn(tree());
    const struct
    {
        QStringList args;
        QByteArray out;
    } cases[] = {
        {{"."}, "./a.tmp\n./sub/b.bak\n"},
        {{"./"}, "./a.tmp\n./sub/b.bak\n"},
        {{"sub"}, "sub/b.bak\n"},
        {{"sub//"}, "sub/b.bak\n"},
        {{"../tree/sub"}, "../tree/sub/b.bak\n"},
        {{tree() + "/sub"}, host("sub/b.bak") + '\n'},
        {{"C:\\sub"}, host("sub/b.bak") + '\n'}, // drive form: the host path
        // Overlapping folders are walked once, under the outer one's spelling.
        {{"sub", ".", "./sub"}, "./a.tmp\n./sub/b.bak\n"},
    };
    for (const auto &c : cases) {
        const CliResult r = runAs(inTree, c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString() << ": " << r.err.constData();
        EXPECT_EQ(r.out.toStdString(), c.out.toStdString()) << c.args.join(' ').toStdString();
    }
    const CliResult json = runAs(inTree, {"--json", "sub", "."});
    const QList<QJsonObject> lines = jsonLines(json.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1]["path"].toString(), "./sub/b.bak");
    EXPECT_EQ(lines[1]["host_path"].toString(), tree() + "/sub/b.bak");
    EXPECT_EQ(lines[1]["windows_path"].toString(), "C:\\sub\\b.bak");
    // The tree and sub. Walking sub again for its own argument would make it 3 and list b.bak
    // twice.
    EXPECT_EQ(lines[2]["summary"].toObject()["folders"].toInt(), 2) << "each folder once";
}

TEST_F(CliRun, noSettingsRunsOnTheBuiltInDefaults)
{
    storeSettings("\"FilesToFind\"=\"*.xyz\"\r\n\"IgnoreZeroLengthFiles\"=\"0\"\r\n");
    file("a.xyz");
    file("b.tmp");
    file("empty.tmp", "");
    // The stored pattern picks a.xyz alone. With --no-settings below, b.tmp is found and empty.tmp
    // is left out, so both stored values have lost their effect.
    EXPECT_EQ(run({"-0", tree()}).out, host("a.xyz") + '\0');
    EXPECT_EQ(run({"-0", "--no-settings", tree()}).out, host("b.tmp") + '\0');
    // Not even read: a broken hive does not stop it.
    storeSettings("\"IgnoreHiddenFiles\"=dword:00000001\r\n");
    EXPECT_EQ(run({"-0", "--no-settings", tree()}).code, 0);
}

// Each cause of each exit status, through the real program.
TEST_F(CliRun, exitStatuses)
{
    file("a.tmp");
    file("locked/in.tmp");
    file("ro/r.tmp");
    ::chmod(host("ro/r.tmp").constData(), 0444);
    const QByteArray locked = host("locked");
    // Rows without a message check the status only.
    const struct
    {
        const char *cause;
        How how;
        QStringList args;
        int code;
        QByteArray message; // on stderr
    } cases[] = {
        {"found", {}, {tree()}, 0, {}},
        {"nothing found", {}, {"--patterns", "*.none", tree()}, 0, {}},
        {"a file not deleted",
         {},
         {"--purge", "-y", "--read-only", tree() + "/ro"},
         1,
         "could not delete"},
        {"an unreadable folder",
         unprivileged(),
         {"-q", tree()},
         1,
         "purlox98-cli: cannot read '" + locked + "': Permission denied"},
        {"an unreadable folder, one thread",
         unprivileged(),
         {"-qj1", tree()},
         1,
         "purlox98-cli: cannot read '" + locked + "': Permission denied"},
        {"an unreadable root",
         unprivileged(),
         {"--path", tree() + "/locked"},
         1,
         "purlox98-cli: cannot read '" + locked + "': Permission denied"},
        {"a full disk", writingTo("/dev/full"), {tree()}, 1, "No space left on device"},
        {"an unknown option", {}, {"--frobnicate"}, 2, "--frobnicate"},
        {"a deletion without a folder", {}, {"--trash", "-y"}, 2, "--all-drives"},
        {"a deletion without --yes off a terminal", {}, {"--purge", tree()}, 2, "--yes"},
        {"a missing folder", {}, {tree() + "/missing"}, 2, "missing"},
    };
    ::chmod(locked.constData(), 0);
    for (const auto &c : cases) {
        const CliResult r = runAs(c.how, c.args);
        EXPECT_EQ(r.code, c.code) << c.cause << ": " << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << c.cause << ": " << r.err.constData();
    }
    ::chmod(locked.constData(), 0755);
    // The mode is set back before this, as an ordinary user can't look into a folder of mode 0,
    // nor could the temporary tree be removed.
    EXPECT_TRUE(exists("a.tmp"));
    EXPECT_TRUE(exists("locked/in.tmp"));
}

// Ctrl+C at the question ends the run as an interrupt, deleting nothing.
TEST_F(CliRun, interruptAtTheQuestionIs130)
{
    file("a.tmp");
    int master = -1;
    int slave = -1;
    // Without a terminal on stdin the program refuses with status 2 and never asks. The master end
    // stays open until the run is over, as closing it would hang up the terminal.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setStandardInputFile(QString::fromLocal8Bit(::ttyname(slave)));
    p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), {"--purge", tree()});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The question is printed on stderr, and waitForReadyRead() below waits only for the channel
    // chosen here.
    p.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // The question may arrive in pieces, so they are collected until it is whole. The signal must
    // come after it, or it would hit the program in an earlier phase.
    while (!err.contains("[y/N]") && p.waitForReadyRead(10000))
        err += p.readAllStandardError();
    ASSERT_TRUE(err.contains("[y/N]")) << err.constData();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    ::close(master);
    ::close(slave);
    // The program catches the signal and exits by itself with 128 + 2. Dying of the signal would
    // be a CrashExit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(exists("a.tmp"));
}

// Ctrl+C, pressed twice, while the reader is slow to take the list: what
// went out is whole lines of files found, nothing is reported as a write
// failure, and the run ends as an interrupt.
TEST_F(CliRun, interruptWhileTheOutputWaitsKeepsTheListWhole)
{
    // 4000 paths of over 100 bytes are more than 400 KB, far beyond the 64 KiB a Linux pipe holds
    // by default, so the program must get stuck writing.
    const QString longName = QString(100, u'n');
    for (int i = 0; i < 4000; ++i)
        file(QStringLiteral("d%1/%2%3.tmp").arg(i / 100).arg(longName).arg(i));
    QProcess p;
    p.setProcessEnvironment(environment());
    // Nothing reads the pipe until the interrupt, so the writes wait.
    p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), {"-j1", tree()});
    ASSERT_TRUE(p.waitForStarted(10000));
    ::usleep(1500 * 1000);
    ::kill(pid_t(p.processId()), SIGINT);
    ::usleep(300 * 1000);
    ::kill(pid_t(p.processId()), SIGINT);
    // Waiting here also empties the pipe, which lets the stuck write go on and the program end.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << err.constData();
    EXPECT_FALSE(err.contains("cannot write")) << err.constData();
    ASSERT_TRUE(out.endsWith('\n'));
    QList<QByteArray> lines = out.split('\n');
    lines.removeLast();
    EXPECT_GT(lines.size(), 0);
    EXPECT_LT(lines.size(), 4000) << "the walk stopped early";
    // Each name ends in its number and .tmp, so a path cut short would name no file and fail here.
    for (const QByteArray &line : std::as_const(lines))
        ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(line))) << line.constData();
}

// The systemd example that ships with the tool does what it says: the old
// temporary files of Downloads go to the trash, the rest stays.
// JSON lines go out as the walk finds the files, and wait on a pipe nobody
// reads; two interrupts then stop the walk but cut nothing: what comes out
// once it is read is whole lines of files found, then the summary, which
// says the run was stopped. The program is started by posix_spawn on a pipe
// of our own, so that nothing reads the output until we do.
TEST_F(CliRun, interruptsWhileTheJsonOutputWaitsKeepItWhole)
{
    const QString longName = QString(100, u'n');
    for (int i = 0; i < 3000; ++i)
        file(QStringLiteral("d%1/%2%3.tmp").arg(i / 100).arg(longName).arg(i));
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const QByteArray program = PURLOX_BINARY_DIR "/purlox98-cli";
    const QByteArray root = QFile::encodeName(tree());
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("--json"),
                    const_cast<char *>(root.constData()), nullptr};
    const QStringList envList = environment().toStringList();
    std::vector<QByteArray> envBytes;
    std::vector<char *> envp;
    for (const QString &e : envList)
        envBytes.push_back(e.toLocal8Bit());
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The first interrupt cuts the big write short; the write of the rest
    // then waits with nothing written, and the second one interrupts it.
    // Each is sent once the program waits in a write to its output, as the
    // kernel shows it (/proc/PID/syscall: the call's number, then its
    // arguments: descriptor, buffer, count).
    auto waitingWrite = [pid](qulonglong notCount) -> qulonglong {
        for (int i = 0; i < 2000; ++i) {
            QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
            const QList<QByteArray> call =
                f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
            bool ok = false;
            const qulonglong count = call.size() > 3 ? call[3].toULongLong(&ok, 16) : 0;
            if (call.size() > 3 && call[0] == "1" && call[1] == "0x1" && ok && count != notCount)
                return count;
            ::usleep(5 * 1000);
        }
        return 0;
    };
    const qulonglong first = waitingWrite(0);
    ASSERT_GE(first, 65536u) << "the output is written in large pieces";
    ::usleep(100 * 1000); // the pipe is full: the write waits
    ::kill(pid, SIGINT);
    ASSERT_GT(waitingWrite(first), 0u) << "the rest is written";
    ::usleep(100 * 1000);
    ::kill(pid, SIGINT);
    // Reading at once would let the write go on before the signal is seen,
    // and it would return what it wrote instead of failing.
    ::usleep(200 * 1000);
    auto readAll = [](int fd) {
        QByteArray all;
        char chunk[65536];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            all.append(chunk, qsizetype(n));
        ::close(fd);
        return all;
    };
    const QByteArray output = readAll(out[0]);
    const QByteArray errors = readAll(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(errors.contains("cannot write")) << errors.constData();
    EXPECT_EQ(WEXITSTATUS(status), 130);
    ASSERT_TRUE(output.endsWith('\n'));
    const QList<QJsonObject> lines = jsonLines(output);
    ASSERT_GE(lines.size(), 2);
    EXPECT_LT(lines.size(), 3000 + 1) << "the walk stopped early";
    const QJsonObject summary = lines.last().value("summary").toObject();
    EXPECT_TRUE(summary.value("stopped").toBool()) << "the summary comes last";
    EXPECT_EQ(summary.value("found").toInt(), lines.size() - 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(QFileInfo::exists(lines[i].value("host_path").toString())) << i;
}

TEST_F(CliRun, theSystemdExampleRuns)
{
    QFile unit(QStringLiteral(PURLOX_SOURCE_DIR "/docs/systemd/purlox98-cli-downloads.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    QString command;
    for (const QByteArray &line : unit.readAll().split('\n')) {
        // "ExecStart=" is 10 characters long; the rest of the line is the command.
        if (line.startsWith("ExecStart="))
            command = QString::fromUtf8(line.mid(10));
    }
    QStringList args = command.split(u' ', Qt::SkipEmptyParts);
    // value(0) gives an empty string when no command was found, so the test fails here instead of
    // reading past the list. The installed path is then dropped and run() uses the built program.
    ASSERT_EQ(args.value(0), "/usr/bin/purlox98-cli");
    args.removeFirst();
    // Filled in after the split, so a space in the temporary path can't tear an argument apart.
    args.replaceInStrings("%h", tree()); // the unit's home folder
    file("Downloads/old.tmp");
    file("Downloads/new.tmp");
    file("Downloads/old.pdf");
    // One day more than 30. old.tmp and old.pdf get this age and new.tmp keeps its own, so one
    // file is spared for its age and one for its kind.
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 31 * 86400;
    const utimbuf times{old, old};
    ::utime(host("Downloads/old.tmp").constData(), &times);
    ::utime(host("Downloads/old.pdf").constData(), &times);
    // If this pattern were used, old.pdf would go to the trash as well.
    storeSettings("\"FilesToFind\"=\"*.*\"\r\n"); // ignored: the unit runs on the defaults
    const CliResult r = run(args);
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_FALSE(exists("Downloads/old.tmp"));
    EXPECT_TRUE(exists("Downloads/new.tmp"));
    EXPECT_TRUE(exists("Downloads/old.pdf"));
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files), QStringList{"old.tmp"});
}

// "--path $DIR" with DIR unset, a bare '' or an item left empty: the run is
// refused before anything is read (under cron the working folder is $HOME).
TEST_F(CliRun, emptyArgumentsActOnNothing)
{
    file("a.tmp");
    file("sub/b.tmp");
    const QList<QStringList> cases{
        {"--purge", "--yes", "--path", ""},
        {"--purge", "--yes", ""},
        {"--trash", "--yes", "--path=", "sub"},
        {"--purge", "--yes", "--patterns", "", "sub"},
        {"--purge", "--yes", "--ignore", "", "sub"},
        {"--purge", "--yes", "--ignore", "a.tmp,,b.tmp", "sub"},
        {"--purge", "--yes", "--delete", "", "sub"},
        {"-0", ""},
    };
    for (const QStringList &args : cases) {
        const CliResult r = runAs(workingIn(tree()), args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString() << ": " << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("names nothing")) << r.err.constData();
        EXPECT_TRUE(exists("a.tmp") && exists("sub/b.tmp")) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(trashFiles()));
}

// A host path names what the kernel finds there: its exact bytes (no letter
// case ignored, no stray byte read as a sibling's), ".." from the folder a
// link leads to, a linked root followed. A name that is not there is bad
// usage and nothing is touched. The arguments go through sh, so that bytes
// that are not UTF-8 reach the tool as they are.
TEST_F(CliRun, hostPathsAreReadAsTheKernelReadsThem)
{
    const QByteArray fe = host("dir") + "\xfe"; // a name that is not UTF-8
    const auto build = [&] {
        file("lower/a.tmp");
        ::mkdir(fe.constData(), 0755);
        const int fd = ::open((fe + "/b.tmp").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        file("releases/r1/keep.txt");
        file("releases/up.tmp");
        file("up.tmp"); // beside "current": a lexical ".." would reach this one
        ::symlink("releases/r1", host("current").constData());
        file("real/c.tmp");
        ::symlink("real", host("linked").constData());
    };
    const struct
    {
        const char *args; // sh words after the tool
        int code;
        QList<QByteArray> gone; // below the tree
    } cases[] = {
        {"--purge --yes --path LOWER", 2, {}},
        {"--purge --yes --path \"$(printf 'dir\\377')\"", 2, {}},
        {"--purge --yes --path \"$(printf 'dir\\376')\"", 0, {"dir\xfe/b.tmp"}},
        {"--purge --yes --path current/..", 0, {"releases/up.tmp"}},
        {"--purge --yes --path linked", 0, {"real/c.tmp"}},
        {"--purge --yes --path lower", 0, {"lower/a.tmp"}},
    };
    const QList<QByteArray> all{"lower/a.tmp", "dir\xfe/b.tmp", "releases/up.tmp", "up.tmp",
                                "real/c.tmp"};
    for (const auto &c : cases) {
        build();
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert("CLI", PURLOX_BINARY_DIR "/purlox98-cli");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tree());
        p.start("sh", {"-c", QStringLiteral("exec \"$CLI\" %1").arg(QString::fromUtf8(c.args))});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.code) << c.args << ": " << p.readAllStandardError().constData();
        for (const QByteArray &rel : all) {
            struct stat st;
            const bool there = ::lstat((tree().toUtf8() + '/' + rel).constData(), &st) == 0;
            EXPECT_EQ(there, !c.gone.contains(rel)) << c.args << ": " << rel.toHex().constData();
        }
    }
    // Its JSON line is valid UTF-8 text with the exact bytes beside it.
    build();
    QProcess json;
    QProcessEnvironment env = environment();
    env.insert("CLI", PURLOX_BINARY_DIR "/purlox98-cli");
    json.setProcessEnvironment(env);
    json.setWorkingDirectory(tree());
    json.start("sh", {"-c", "exec \"$CLI\" --json \"$(printf 'dir\\376')\""});
    ASSERT_TRUE(json.waitForFinished(60000));
    const QByteArray out = json.readAllStandardOutput();
    const QList<QJsonObject> lines = jsonLines(out);
    ASSERT_EQ(lines.size(), 2) << out.constData();
    EXPECT_FALSE(out.contains("\\udc")) << out.constData();
    EXPECT_EQ(QByteArray::fromBase64(lines[0]["host_path_base64"].toString().toLatin1()),
              fe + "/b.tmp");
    // The columns of --long show the stray byte as U+FFFD in both paths.
    QProcess columns;
    columns.setProcessEnvironment(env);
    columns.setWorkingDirectory(tree());
    columns.start("sh", {"-c", "exec \"$CLI\" --long \"$(printf 'dir\\376')\""});
    ASSERT_TRUE(columns.waitForFinished(60000));
    const QByteArray table = columns.readAllStandardOutput();
    EXPECT_TRUE(table.contains("dir\xEF\xBF\xBD/b.tmp")) << table.constData();
    EXPECT_TRUE(table.contains("C:\\dir\xEF\xBF\xBD\\b.tmp\n")) << table.constData();
    EXPECT_FALSE(table.contains('?')) << table.constData();
    // QDir cannot name it to remove it.
    ::unlink((fe + "/b.tmp").constData());
    ::rmdir(fe.constData());
}

// What is printed reaches the files listed: read back by the kernel, each
// path of the list is the very entry the walk met.
TEST_F(CliRun, printedPathsReachTheListedFiles)
{
    file("releases/r1/keep.txt");
    file("releases/up.tmp");
    file("up.tmp");
    ASSERT_EQ(::symlink("releases/r1", host("current").constData()), 0);
    const CliResult r = runAs(workingIn(tree()), {"-0", "--patterns=up.tmp", "current/.."});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    const QSet<QByteArray> listed = nulList(r.out);
    ASSERT_EQ(listed.size(), 1) << r.out.constData();
    struct stat shown, meant;
    ASSERT_EQ(::lstat((host("") + *listed.begin()).constData(), &shown), 0);
    ASSERT_EQ(::lstat(host("releases/up.tmp").constData(), &meant), 0);
    EXPECT_EQ(shown.st_ino, meant.st_ino) << listed.begin()->constData();
}

// No trash folder is part of a search: not the home trash, not a mount's
// shared .Trash (with every user's .Trash/$uid) nor any user's .Trash-$uid,
// however the search reaches them; one given as the folder is refused. The
// home lies in the searched tree here, and a tmpfs stands for a volume.
TEST_F(CliRun, trashFoldersAreNeverSearched)
{
    const QString home = tree() + "/home";
    const QString homeTrash = home + "/.local/share/Trash";
    file("home/.local/share/Trash/files/old.tmp");
    file("home/.local/share/Trash/info/old.tmp.trashinfo",
         "[Trash Info]\nPath=" + host("home/old.tmp") + "\nDeletionDate=2024-01-01T00:00:00\n");
    file("home/docs/mine.tmp");
    file("sub/.Trash-5/not-at-a-top.tmp"); // only a mount's top holds trash folders
    const bool volume = ::geteuid() == 0 && ::mkdir(host("vol").constData(), 0755) == 0 &&
                        ::mount("purlox-test", host("vol").constData(), "tmpfs", 0, "size=4m") == 0;
    if (volume) {
        file("vol/.Trash/1000/files/theirs.tmp");
        file("vol/.Trash-1000/files/theirs.tmp");
        // Not root's own .Trash-0: other tests' runs as root may tidy that one.
        file("vol/.Trash-4242/info/theirs.trashinfo");
        file("vol/keep/v.tmp");
    }
    const auto cli = [&](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = environment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tree());
        p.start(PURLOX_BINARY_DIR "/purlox98-cli", QStringList{"--no-settings", "--hidden"} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return CliResult{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    const QStringList listing{"-0", "--patterns=*.tmp,*.trashinfo"};
    EXPECT_EQ(
        nulList(cli(listing + QStringList{tree()}).out),
        (QSet<QByteArray>{host("home/docs/mine.tmp"), host("sub/.Trash-5/not-at-a-top.tmp")}));
    if (volume) {
        // The walk stays on its mount: the volume is a search of its own.
        EXPECT_EQ(nulList(cli(listing + QStringList{tree() + "/vol"}).out),
                  QSet<QByteArray>{host("vol/keep/v.tmp")});
    }

    const struct
    {
        QString folder;
        bool onVolume;
    } refused[] = {{homeTrash, false},
                   {homeTrash + "/files", false},
                   {tree() + "/vol/.Trash-1000", true},
                   {tree() + "/vol/.Trash/1000/files", true},
                   {tree() + "/vol/.Trash", true},
                   {tree() + "/vol/.Trash-4242/info", true}};
    for (const auto &r : refused) {
        if (r.onVolume && !volume)
            continue;
        const CliResult c = cli({"--purge", "--yes", "--patterns=*", r.folder});
        EXPECT_EQ(c.code, 2) << r.folder.toStdString();
        EXPECT_TRUE(c.err.contains("empty the trash")) << c.err.constData();
    }
    // A daily run over the home goes on working, and the trash keeps its
    // files and their records.
    for (int day = 0; day < 2; ++day) {
        file("home/docs/mine.tmp");
        const CliResult c = cli({"--trash", "--yes", "--patterns=*.tmp,*.trashinfo", home});
        EXPECT_EQ(c.code, 0) << day << ": " << c.err.constData();
    }
    EXPECT_TRUE(exists("home/.local/share/Trash/files/old.tmp"));
    EXPECT_TRUE(exists("home/.local/share/Trash/info/old.tmp.trashinfo"));
    EXPECT_EQ(cli({"--purge", "--yes", "--patterns=*", tree()}).code, 0);
    if (volume) {
        EXPECT_EQ(cli({"--purge", "--yes", "--patterns=*", tree() + "/vol"}).code, 0);
    }
    EXPECT_TRUE(exists("home/.local/share/Trash/files/old.tmp"));
    if (volume) {
        EXPECT_TRUE(exists("vol/.Trash/1000/files/theirs.tmp"));
        EXPECT_TRUE(exists("vol/.Trash-1000/files/theirs.tmp"));
        EXPECT_TRUE(exists("vol/.Trash-4242/info/theirs.trashinfo"));
        EXPECT_FALSE(exists("vol/keep/v.tmp"));
        ::umount(host("vol").constData());
    }
}

// A mount that shows a folder of another mount (a bind mount, a bindfs
// mirror) keeps its trash at its own top, which is a plain folder of the
// mount below: a walk of that mount leaves it alone as it leaves the top's
// own trash, and naming it is refused.
TEST_F(CliRun, trashAtTheTopOfAMirrorIsNeverSearched)
{
    if (::geteuid() != 0)
        GTEST_FAIL() << "needs root to mount";
    const QByteArray vol = host("vol"), mirror = host("mirror");
    ASSERT_EQ(::mkdir(vol.constData(), 0755), 0);
    ASSERT_EQ(::mount("purlox-test", vol.constData(), "tmpfs", 0, "size=4m"), 0);
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } volGuard{vol};
    ASSERT_EQ(::mkdir(mirror.constData(), 0755), 0);
    const auto cli = [&](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(PURLOX_BINARY_DIR "/purlox98-cli", QStringList{"--no-settings", "--hidden"} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return CliResult{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    const struct
    {
        const char *name;
        std::function<bool()> mount;
    } mirrors[] = {
        {"bind",
         [&] {
             return ::mount(host("vol/d2").constData(), mirror.constData(), nullptr, MS_BIND,
                            nullptr) == 0;
         }},
        {"bindfs",
         [&] {
             return QProcess::execute("bindfs", {host("vol/d2"), mirror}) == 0;
         }},
    };
    for (const auto &m : mirrors) {
        SCOPED_TRACE(m.name);
        file("vol/d2/f1.bak");
        file("vol/d2/sub/f2.bak");
        ASSERT_TRUE(m.mount());
        Unmount mirrorGuard{mirror};
        const CliResult moved = cli({"--trash", "--yes", "--patterns=*.bak", tree() + "/mirror"});
        ASSERT_EQ(moved.code, 0) << moved.err.constData();
        ASSERT_TRUE(exists("vol/d2/.Trash-0/files/f1.bak"));
        ASSERT_TRUE(exists("vol/d2/.Trash-0/info/f2.bak.trashinfo"));
        file("vol/d2/new.bak");

        EXPECT_EQ(nulList(cli({"-0", "--patterns=*.bak,*.trashinfo", tree() + "/vol"}).out),
                  QSet<QByteArray>{host("vol/d2/new.bak")});
        const CliResult purged = cli({"--purge", "--yes", "--patterns=*", tree() + "/vol/d2"});
        EXPECT_EQ(purged.code, 0) << purged.err.constData();
        EXPECT_FALSE(exists("vol/d2/new.bak"));
        EXPECT_TRUE(exists("vol/d2/.Trash-0/files/f1.bak"));
        EXPECT_TRUE(exists("vol/d2/.Trash-0/files/f2.bak"));
        const CliResult named =
            cli({"--purge", "--yes", "--patterns=*", tree() + "/vol/d2/.Trash-0/files"});
        EXPECT_EQ(named.code, 2);
        EXPECT_TRUE(named.err.contains("empty the trash")) << named.err.constData();
        QDir(tree() + "/vol/d2/.Trash-0").removeRecursively();
    }
}

// Another user's home trash is a trash folder too: root's search of the
// homes (or a user's of a home they may read) never enters it, and naming it
// is refused. The user database is a file of the test's own, bound over
// /etc/passwd in a mount namespace of the run alone.
TEST_F(CliRun, otherUsersHomeTrashesAreNeverSearched)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        GTEST_FAIL() << "needs root and unshare(1) for a mount namespace";
    file("homes/bob/.local/share/Trash/files/old.tmp");
    file("homes/bob/.local/share/Trash/info/old.tmp.trashinfo");
    file("homes/bob/work/mine.tmp");
    file("passwd",
         "root:x:0:0:root:/root:/bin/sh\nbob:x:4243:4243::" + host("homes/bob") + ":/bin/sh\n");
    const auto cli = [&](const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(tree());
        p.start("unshare",
                QStringList{"-m", "sh", "-c", "mount --bind \"$0\" /etc/passwd && exec \"$@\"",
                            tree() + "/passwd", PURLOX_BINARY_DIR "/purlox98-cli", "--no-settings",
                            "--hidden"} +
                    args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return CliResult{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    const CliResult listed = cli({"-0", "--patterns=*.tmp,*.trashinfo", tree() + "/homes"});
    EXPECT_EQ(listed.code, 0) << listed.err.constData();
    EXPECT_EQ(nulList(listed.out), QSet<QByteArray>{host("homes/bob/work/mine.tmp")});
    const CliResult refused =
        cli({"--purge", "--yes", "--patterns=*", tree() + "/homes/bob/.local/share/Trash/files"});
    EXPECT_EQ(refused.code, 2) << refused.err.constData();
    EXPECT_TRUE(refused.err.contains("empty the trash")) << refused.err.constData();
    EXPECT_EQ(cli({"--purge", "--yes", "--patterns=*", tree() + "/homes"}).code, 0);
    EXPECT_TRUE(exists("homes/bob/.local/share/Trash/files/old.tmp"));
    EXPECT_TRUE(exists("homes/bob/.local/share/Trash/info/old.tmp.trashinfo"));
    EXPECT_FALSE(exists("homes/bob/work/mine.tmp"));
}

// Without a home (a bare cron or service environment) there is no home
// trash: the files stay, each with a clear reason, and no trash folder is made
// at "/" or anywhere else.
TEST_F(CliRun, withoutAHomeNothingIsTrashed)
{
    file("a.tmp");
    const bool rootHadLocal = QFileInfo::exists("/.local");
    const bool rootHadTrash = QFileInfo::exists("/.Trash-" + QString::number(::geteuid()));
    for (const char *home : {"", "relative/home"}) {
        QProcess p;
        QProcessEnvironment env = environment();
        env.remove("XDG_DATA_HOME");
        if (*home)
            env.insert("HOME", home);
        else
            env.remove("HOME");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tree());
        p.start(PURLOX_BINARY_DIR "/purlox98-cli", {"--trash", "--yes", tree()});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 1) << home << ": " << err.constData();
        EXPECT_TRUE(err.contains("there is no home trash")) << err.constData();
        EXPECT_TRUE(exists("a.tmp")) << home;
    }
    EXPECT_EQ(QFileInfo::exists("/.local"), rootHadLocal);
    EXPECT_EQ(QFileInfo::exists("/.Trash-" + QString::number(::geteuid())), rootHadTrash);
    EXPECT_FALSE(QFileInfo::exists(tree() + "/relative"));
}

// What --ignore protects is read again just before the files go: a folder
// its item names that appears while the question waits protects the listed
// files in it, which then stay.
TEST_F(CliRun, protectionsAreReadAgainBeforeTheDelete)
{
    if (QStandardPaths::findExecutable("script").isEmpty())
        FAIL() << "script(1) is not installed (bsdutils)";
    file("a.tmp");
    file("sub/x.tmp");
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(tree());
    p.start("script", {"-qec",
                       QStringLiteral("'%1' --purge --ignore 'lnk/*' '%2'")
                           .arg(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), tree()),
                       "/dev/null"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray shown;
    while (!shown.contains("[y/N]") && p.waitForReadyRead(30000))
        shown += p.readAll();
    ASSERT_TRUE(shown.contains(host("sub/x.tmp"))) << shown.constData();
    ASSERT_EQ(::symlink("sub", host("lnk").constData()), 0);
    p.write("y\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    shown += p.readAll();
    EXPECT_FALSE(exists("a.tmp")) << shown.constData();
    EXPECT_TRUE(exists("sub/x.tmp")) << shown.constData();
}
