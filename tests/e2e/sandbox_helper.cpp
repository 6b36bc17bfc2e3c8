/*
 * Builds a throwaway user's world below one temporary folder, runs the program in it and reads
 * back what the run left. Tests plant files on drive C: and settings in the hive first, then start
 * the program. environment() ties the two sides together by pointing the program and the trash-cli
 * tools at the same home, hive and drive map. Both ways of running end in waitFor, which turns a
 * process into a Run. The folder and everything in it go away with the Sandbox object.
 */
#include "sandbox_helper.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of a path for the POSIX calls. Callers use constData() on the returned temporary,
// which lives just until the end of that call's full expression.
QByteArray host(const QString &path)
{
    return QFile::encodeName(path);
}

// Drops each escaping backslash and keeps the character after it: \\windows\\temp becomes
// \windows\temp. A single backslash at the very end is kept.
QString unescapeRegString(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'\\' && i + 1 < s.size())
            ++i;
        out += s.at(i);
    }
    return out;
}

} // namespace

Sandbox::Sandbox()
{
    const QDir r(m_root.path());
    r.mkpath(QStringLiteral("c"));
    r.mkpath(QStringLiteral("home/.local/share"));
    r.mkpath(QStringLiteral("home/.config"));
    // The XDG rules want the runtime folder open to its owner alone, hence the mode 0700 set next.
    r.mkpath(QStringLiteral("run"));
    ::chmod(host(r.filePath(QStringLiteral("run"))).constData(), 0700);
}

QString Sandbox::onC(const QString &rel) const
{
    // An empty path gives the drive's folder itself. An absolute path would come back unchanged
    // and lead out of the sandbox, so pass relative ones.
    return QDir(m_root.filePath(QStringLiteral("c"))).absoluteFilePath(rel);
}

QString Sandbox::hivePath() const
{
    return m_root.filePath(QStringLiteral("hive.reg"));
}

QString Sandbox::trashDir() const
{
    return m_root.filePath(QStringLiteral("home/.local/share/Trash"));
}

void Sandbox::write(const QString &rel, const QByteArray &content) const
{
    // Parent folders are made on the way, so tests can write "real/deep/b.bak" straight away.
    // Writing to an existing file replaces its content.
    QDir().mkpath(QFileInfo(onC(rel)).absolutePath());
    QFile f(onC(rel));
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

void Sandbox::mkdir(const QString &rel) const
{
    QDir().mkpath(onC(rel));
}

void Sandbox::mkfifo(const QString &rel) const
{
    ::mkfifo(host(onC(rel)).constData(), 0644);
}

// The target is stored as given. A relative one would be resolved from the link's own folder, not
// from drive C:'s folder.
void Sandbox::symlink(const QString &target, const QString &rel) const
{
    ::symlink(host(target).constData(), host(onC(rel)).constData());
}

void Sandbox::chmod(const QString &rel, unsigned mode) const
{
    ::chmod(host(onC(rel)).constData(), mode);
}

bool Sandbox::exists(const QString &rel) const
{
    struct stat st
    {
    };
    return ::lstat(host(onC(rel)).constData(), &st) == 0;
}

QByteArray Sandbox::read(const QString &rel) const
{
    QFile f(onC(rel));
    // A missing file and an empty one both read as empty; exists() tells them apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Sandbox::tree() const
{
    const QDir c(onC(QString()));
    QStringList entries;
    // Hidden brings in the dot files and System the FIFOs and dangling links, which would
    // otherwise drop out of the comparison. Links to folders are listed but not entered, as
    // FollowSymlinks is not set.
    QDirIterator it(c.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        entries << c.relativeFilePath(fi.filePath()) + (fi.isDir() && !fi.isSymLink() ? "/" : "");
    }
    // The order is by character code, capitals before small letters, and lists compared with this
    // one must follow it.
    entries.sort();
    return entries;
}

void Sandbox::writeHive(const QStringList &valueLines) const
{
    // Each call replaces the whole hive, so pass all values of a run together, each line already
    // in the form "Name"="value" with its quotes and escapes.
    QFile f(hivePath());
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Norvale\\Purlox 98]\n";
    for (const QString &line : valueLines)
        text += line.toUtf8() + '\n';
    f.write(text);
}

QString Sandbox::hiveValue(const QString &name) const
{
    QFile f(hivePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    // The value runs to the first quote that no backslash escapes, and the name matches in any
    // letter case. Only the name is looked for, not the key it stands under.
    const QRegularExpression re(QStringLiteral("^\"%1\"=\"((?:[^\"\\\\]|\\\\.)*)\"\\r?$")
                                    .arg(QRegularExpression::escape(name)),
                                QRegularExpression::MultilineOption |
                                    QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? unescapeRegString(m.captured(1)) : QString();
}

QProcessEnvironment Sandbox::environment() const
{
    // Starting from the real environment keeps PATH, through which the trash-cli tools are found.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = m_root.filePath(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PURLOX_DRIVES"),
               m_drives.isEmpty() ? QStringLiteral("C=") + onC(QString()) : m_drives);
    env.insert(QStringLiteral("PURLOX_REGISTRY"), hivePath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Fixes the language of messages, which tests search for English words, and the UTF-8 encoding
    // of file names.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The trash of local files without a session's file-system daemons.
    env.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

namespace {

Sandbox::Run waitFor(QProcess &p, const QElapsedTimer &clock, int timeoutMs)
{
    Sandbox::Run result;
    // waitForFinished returns false for a process that has already ended, so the state is checked
    // first. runAndTerminate relies on this when it passes a timeout of 0.
    result.finished = p.state() == QProcess::NotRunning || p.waitForFinished(timeoutMs);
    if (!result.finished) {
        // The process is killed so that its output can still be collected, but finished stays
        // false.
        p.kill();
        p.waitForFinished(5000);
    }
    result.elapsedMs = clock.elapsed();
    result.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.output = p.readAll();
    return result;
}

} // namespace

Sandbox::Run Sandbox::run(const QStringList &arguments, const QString &workingDir,
                          int timeoutMs) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(workingDir.isEmpty() ? onC(QString()) : workingDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98"), arguments);
    return waitFor(p, clock, timeoutMs);
}

Sandbox::Run Sandbox::runAndTerminate(const QStringList &arguments, int timeoutMs) const
{
    const QString waiting = m_root.filePath(QStringLiteral("waiting"));
    // A marker left by an earlier run in the same sandbox would end the wait below at once.
    QFile::remove(waiting);
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("PURLOX_READY_FILE"), waiting);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(onC(QString()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(PURLOX_BINARY_DIR "/purlox98"), arguments);
    // The program says when it waits for the user; one that ends first is
    // not asked.
    while (!QFileInfo::exists(waiting) && clock.elapsed() < timeoutMs) {
        // This wait is also the pause between two looks for the marker.
        if (p.waitForFinished(20))
            return waitFor(p, clock, 0);
    }
    p.terminate();
    // The time already spent counts: with 60000 ms and the marker seen after 2500, 57500 remain.
    // At least 1000 ms are left for the program to close.
    return waitFor(p, clock, int(qMax<qint64>(timeoutMs - clock.elapsed(), 1000)));
}

QStringList Sandbox::trashList() const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("trash-list"), {});
    p.waitForFinished(30000);
    QStringList paths;
    const QString mine = onC(QString());
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // "YYYY-MM-DD HH:MM:SS /original/path"
        const QString text = QString::fromUtf8(line);
        // The date, a space, the time and a space take 10 + 1 + 8 + 1 = 20 characters, so the path
        // starts at index 20. Paths outside drive C:'s folder are left out.
        if (text.size() > 20 && text.mid(20).startsWith(mine))
            paths << text.mid(20);
    }
    paths.sort();
    return paths;
}

bool Sandbox::trashRestore(const QString &originalPath) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.setWorkingDirectory(QFileInfo(originalPath).absolutePath());
    p.start(QStringLiteral("trash-restore"), {originalPath});
    p.waitForStarted();
    // trash-restore lists the matches by number and asks for one; 0 takes the first. Closing the
    // channel then ends its input.
    p.write("0\n");
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // Success is judged by the file alone, so it must be gone from its place before the call.
    return QFileInfo::exists(originalPath);
}
