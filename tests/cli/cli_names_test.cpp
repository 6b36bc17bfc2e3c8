// purlox98-cli's --ignore and --delete items name files by any spelling a
// user may give: relative to the working folder, through a linked folder,
// as host paths or in drive form; --ignore wins over --delete.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <utime.h>

namespace {

struct CliResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Drive C: is tree/; the files live in tree/p, and tree/link is a symbolic
// link to that folder.
class CliNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(home() + "/.local/share");
        QDir().mkpath(tree());
    }

    QString home() const { return m_dir.path() + "/home"; }
    QString tree() const { return m_dir.path() + "/tree"; }
    QString onC(const QString &rel) const { return tree() + '/' + rel; }
    QByteArray host(const QString &rel) const { return QFile::encodeName(onC(rel)); }
    bool exists(const QString &rel) const
    {
        struct stat st
        {
        };
        return ::lstat(host(rel).constData(), &st) == 0;
    }
    void file(const QString &rel, const QByteArray &data = "x") const
    {
        QDir().mkpath(QFileInfo(onC(rel)).path());
        QFile f(onC(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void age(const QString &rel, int days) const
    {
        const qint64 t = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86400;
        utimbuf times{t, t};
        ASSERT_EQ(::utime(host(rel).constData(), &times), 0);
    }

    // The user's folder p: things to keep and things to clean.
    void buildTree() const
    {
        QDir(tree()).removeRecursively();
        file("p/precious.tmp", "keep me");
        file("p/junk.tmp");
        file("p/x/inner.tmp");
        file("p/a/one.tmp");
        file("p/a/two.tmp");
        file("p/keep.txt");
        QFile::link(onC("p"), onC("link"));
    }

    CliResult run(const QStringList &args, const QString &workingDir) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("XDG_DATA_HOME", home() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.insert("PURLOX_REGISTRY", home() + "/HKCU.reg");
        env.insert("PURLOX_DRIVES", "C=" + tree());
        env.insert("LC_ALL", "C.UTF-8");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workingDir);
        p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98-cli"), args);
        EXPECT_TRUE(p.waitForStarted(10000));
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // The files a --null listing names, relative to drive C:. The tool spells
    // them as the root was given (relative to the working folder, through a
    // link); the files may be gone, so only their folders are resolved.
    QSet<QString> listed(const QByteArray &out, const QString &workingDir = {}) const
    {
        const QDir from(workingDir.isEmpty() ? tree() : workingDir);
        const QString base = QFileInfo(tree()).canonicalFilePath();
        QSet<QString> names;
        for (const QByteArray &item : out.split('\0')) {
            if (item.isEmpty())
                continue;
            const QFileInfo spelt(from.absoluteFilePath(QFile::decodeName(item)));
            const QString folder = QFileInfo(spelt.path()).canonicalFilePath();
            names << QDir(base).relativeFilePath(folder + '/' + spelt.fileName());
        }
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(CliNames, IgnoreItemsProtectByAnySpelling)
{
    const QSet<QString> cleanable = {"p/precious.tmp", "p/junk.tmp", "p/x/inner.tmp", "p/a/one.tmp",
                                     "p/a/two.tmp"};
    const struct
    {
        QStringList args;
        const char *workingDir; // below drive C:
        QSet<QString> kept;
    } cases[] = {
        // Relative to the working folder, the root given as "." too.
        {{"--path", ".", "--ignore", "precious.tmp"}, "p", {"p/precious.tmp"}},
        {{"--path", ".", "--ignore", "./precious.tmp"}, "p", {"p/precious.tmp"}},
        {{"--path", ".", "--ignore", "a/*.tmp"}, "p", {"p/a/one.tmp", "p/a/two.tmp"}},
        {{"--path", "p", "--ignore", "p/a/../precious.tmp"}, "", {"p/precious.tmp"}},
        // A folder: everything below it, with or without a final slash.
        {{"--path", ".", "--ignore", "./x"}, "p", {"p/x/inner.tmp"}},
        {{"--path", ".", "--ignore", "x/"}, "p", {"p/x/inner.tmp"}},
        {{"--path", "p", "--ignore", "p"}, "", cleanable},
        // Through the link, the root given through it or not.
        {{"--path", "link", "--ignore", "link/precious.tmp"}, "", {"p/precious.tmp"}},
        {{"--path", "p", "--ignore", "link/x"}, "", {"p/x/inner.tmp"}},
        {{"--path", "link", "--ignore", "p/a/one.tmp"}, "", {"p/a/one.tmp"}},
        // Drive form, with letter case the look-up settles.
        {{"--path", "p", "--ignore", "C:\\P\\PRECIOUS.TMP"}, "", {"p/precious.tmp"}},
        {{"--path", "c:\\link", "--ignore", "c:\\Link\\A\\one.tmp"}, "", {"p/a/one.tmp"}},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(u' ').toStdString() + " in " + c.workingDir;
        buildTree();
        const CliResult r =
            run(QStringList{"--purge", "--yes", "--null"} + c.args, onC(c.workingDir));
        EXPECT_EQ(r.code, 0) << what << r.err.constData();
        for (const QString &rel : cleanable)
            EXPECT_EQ(exists(rel), c.kept.contains(rel)) << what << ": " << rel.toStdString();
        EXPECT_EQ(listed(r.out, onC(c.workingDir)), cleanable - c.kept) << what;
        EXPECT_TRUE(exists("p/keep.txt")) << what;
        EXPECT_FALSE(r.err.contains("names nothing")) << what << r.err.constData();
    }
}

TEST_F(CliNames, IgnoreWinsOverDelete)
{
    buildTree();
    file("p/new.tmp");
    file("p/big.txt", QByteArray(3000, 'x'));
    age("p/junk.tmp", 40);
    age("p/big.txt", 40);
    const struct
    {
        QStringList args;
        QSet<QString> listed;
    } cases[] = {
        {{"--delete", "p/keep.txt", "--ignore", "p/keep.txt"}, {}},
        {{"--delete", "link/keep.txt", "--ignore", "c:\\p\\KEEP.TXT"}, {}},
        {{"--delete", "p/x/inner.tmp", "--ignore", "p/x"}, {}},
        {{"--delete", "p/keep.txt,p/a/one.tmp", "--ignore", "p/a"}, {"p/keep.txt"}},
        // The age and size limits hold for --delete files as for found ones.
        {{"--delete", "p/new.tmp,p/big.txt", "--older-than", "30d"}, {"p/big.txt", "p/junk.tmp"}},
        {{"--delete", "p/keep.txt,p/big.txt", "--larger-than", "2k"}, {"p/big.txt"}},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(u' ').toStdString();
        const CliResult r = run(QStringList{"--null", "--patterns", "junk.tmp"} + c.args, tree());
        EXPECT_EQ(r.code, 0) << what << r.err.constData();
        QSet<QString> expected = c.listed;
        const bool junkAllowed = !c.args.contains("--larger-than");
        if (junkAllowed && !c.args.contains("--older-than"))
            expected << "p/junk.tmp";
        EXPECT_EQ(listed(r.out), expected) << what << r.err.constData();
    }
    // A purge with both deletes nothing of what --ignore keeps.
    const CliResult r = run({"--purge", "--yes", "--path", "p", "--delete", "p/keep.txt",
                             "--ignore", "p/keep.txt,p/precious.tmp"},
                            tree());
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(exists("p/keep.txt"));
    EXPECT_TRUE(exists("p/precious.tmp"));
    EXPECT_FALSE(exists("p/junk.tmp"));
}

TEST_F(CliNames, DeleteItemsReachTheRealFileSpeltSo)
{
    buildTree();
    file("p/Report.TMP", "upper");
    file("p/report.tmp", "lower");
    const struct
    {
        QStringList args;
        QSet<QString> gone;
        bool unclear;
    } cases[] = {
        // Through the link: the real file, which deletion accepts.
        {{"--delete", "link/keep.txt"}, {"p/keep.txt"}, false},
        {{"--delete", "../link/keep.txt"}, {"p/keep.txt"}, false},
        {{"--delete", "p/Report.TMP"}, {"p/Report.TMP"}, false},
        {{"--delete", "C:\\p\\report.tmp"}, {"p/report.tmp"}, false},
        {{"--delete", "p/REPORT.TMP"}, {}, true},
        // A wildcard names both twins, and both are two files to delete.
        {{"--delete", "p/*.TMP"}, {"p/Report.TMP", "p/report.tmp"}, false},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(u' ').toStdString();
        buildTree();
        file("p/Report.TMP", "upper");
        file("p/report.tmp", "lower");
        const QString where = c.args.at(1).startsWith("..") ? onC("p") : tree();
        const CliResult r =
            run(QStringList{"--purge", "--yes", "--patterns", "*.none", "--path", where} + c.args,
                where);
        EXPECT_EQ(r.code, 0) << what << r.err.constData();
        for (const QString rel : {"p/keep.txt", "p/Report.TMP", "p/report.tmp"})
            EXPECT_EQ(exists(rel), !c.gone.contains(rel)) << what << ": " << rel.toStdString();
        EXPECT_EQ(r.err.contains("letter case"), c.unclear) << what << r.err.constData();
    }
}

TEST_F(CliNames, AnIgnoreItemTheSearchCannotMeetIsReported)
{
    buildTree();
    file("elsewhere/other.tmp");
    const struct
    {
        const char *item;
        bool reported;
    } cases[] = {
        {"p/precious.tmp", false},
        {"p/x", false},
        {"p", false}, // the root itself
        {".", true},  // names no entry
        {"p/missing.tmp", true},
        {"elsewhere/other.tmp", true}, // outside the root
        {"p/*.none", true},
    };
    for (const auto &c : cases) {
        const CliResult r = run({"--null", "--path", "p", "--ignore", c.item}, tree());
        EXPECT_EQ(r.code, 0) << c.item << r.err.constData();
        const QByteArray note = QByteArray("--ignore ") + c.item + " names nothing";
        EXPECT_EQ(r.err.contains(note), c.reported) << c.item << r.err.constData();
    }
    // A file only --delete brings in is within reach.
    const CliResult r = run({"--null", "--path", "p", "--delete", "elsewhere/other.tmp", "--ignore",
                             "elsewhere/other.tmp"},
                            tree());
    EXPECT_FALSE(r.err.contains("names nothing")) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty() || !r.out.contains("other.tmp"));
}

} // namespace
