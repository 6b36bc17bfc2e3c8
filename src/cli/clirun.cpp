#include "cli/clirun.h"

#include "cli/cliformat.h"
#include "cli/clioptions.h"
#include "cli/cliroots.h"
#include "cli/cliscan.h"
#include "cli/clisettings.h"
#include "cli/cliundo.h"
#include "core/errors.h"
#include "core/versionblock.h"
#include "platform/deletion/filedelete.h"
#include "platform/deletion/runjournal.h"
#include "platform/paths/drivemap.h"
#include "platform/system/versionfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic_bool g_stop{false};
// The first errno of a failed write to the output stream (0: none).
int g_writeError = 0;

constexpr int kExitDone = 0;
constexpr int kExitSomeLeft = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// Straight to the descriptor, whole: the handlers of Ctrl+C and SIGTERM do
// not restart calls (the question at the prompt must see them), and stdio
// gives up on a write a signal interrupts, which would cut the output short.
void write(FILE *f, const char *data, qsizetype size)
{
    if (std::fflush(f) != 0 && !g_writeError)
        g_writeError = errno ? errno : EIO;
    const int fd = ::fileno(f);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!g_writeError)
                g_writeError = n < 0 ? errno : EIO;
            return;
        }
        data += n;
        size -= n;
    }
}

void write(FILE *f, const QByteArray &bytes)
{
    write(f, bytes.constData(), bytes.size());
}

void message(const CliIo &io, const QString &text)
{
    write(io.err, "purlox98-cli: " + text.toLocal8Bit() + '\n');
}

void message(const CliIo &io, const QByteArray &text)
{
    write(io.err, "purlox98-cli: " + text + '\n');
}

// "cannot read 'sub/locked': Permission denied", as find words it.
void cannotRead(const CliIo &io, const QByteArray &shownPath, int error)
{
    message(io, "cannot read '" + shownPath + "': " + QByteArray(std::strerror(error)));
}

// A folder operand in drive form ("C:\Temp", "c:sub") rather than a host path.
bool isDriveForm(const QString &path)
{
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
}

QString versionText()
{
    QString product = QStringLiteral("Purlox 98");
    QString fileVersion = QStringLiteral(PURLOX_VERSION);
    QString copyright;
    if (const auto block = versionfile::readVersionBlock(versionfile::ownExecutablePath())) {
        const VersionBlock info = VersionBlock::parse(*block);
        const auto translations = info.translations();
        if (!translations.isEmpty()) {
            const QString table = QStringLiteral("\\StringFileInfo\\") +
                                  versionTranslationName(translations.first()) + u'\\';
            const QString name = info.queryString(table + QStringLiteral("ProductName"));
            const QString version = info.queryString(table + QStringLiteral("FileVersion"));
            if (!name.isEmpty())
                product = name;
            if (!version.isEmpty())
                fileVersion = version;
            copyright = info.queryString(table + QStringLiteral("LegalCopyright"));
        }
    }
    QString text = QStringLiteral("purlox98-cli (%1) %2\n").arg(product, fileVersion);
    if (!copyright.isEmpty())
        text += copyright + u'\n';
    return text;
}

// A progress line on a terminal, redrawn at most ten times a second.
class ProgressLine
{
public:
    ProgressLine(const CliIo &io, bool enabled) : m_io(io), m_enabled(enabled) { m_timer.start(); }
    ~ProgressLine() { clear(); }

    void show(const QString &text, bool force = false)
    {
        if (!m_enabled || (!force && m_shown && m_timer.elapsed() < 100))
            return;
        m_timer.restart();
        m_shown = true;
        QString line =
            text.size() > 78 ? text.left(37) + QStringLiteral("...") + text.right(38) : text;
        write(m_io.err, "\r\033[K" + line.toLocal8Bit());
        std::fflush(m_io.err);
    }
    void clear()
    {
        if (m_enabled && m_shown)
            write(m_io.err, "\r\033[K");
        m_shown = false;
    }

private:
    const CliIo &m_io;
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_timer;
};

const char *actionName(CliOptions::Action a)
{
    switch (a) {
    case CliOptions::Action::Trash:
        return "trash";
    case CliOptions::Action::Purge:
        return "purge";
    case CliOptions::Action::Runs:
        return "runs";
    case CliOptions::Action::Undo:
        return "undo";
    case CliOptions::Action::List:
        break;
    }
    return "list";
}

QString actionOption(CliOptions::Action a)
{
    return QStringLiteral("--") + QLatin1String(actionName(a));
}

// Shows what would go, then asks; the answer is read from the terminal.
bool confirmed(const CliIo &io, const CliScanResult &found, const CliRoots &roots,
               CliOptions::Action action)
{
    write(io.err, cliformat::columns(found.entries, roots));
    const QString what = action == CliOptions::Action::Trash
                             ? QStringLiteral("Move %1 files (%2 bytes) to the trash? [y/N] ")
                             : QStringLiteral("Delete %1 files (%2 bytes) for good? [y/N] ");
    write(io.err, what.arg(found.found).arg(found.bytes).toLocal8Bit());
    std::fflush(io.err);
    const QString answer = io.readAnswer ? io.readAnswer().trimmed().toLower() : QString();
    return answer == u'y' || answer == QLatin1String("yes");
}

DeleteBatchResult deleteFound(const CliIo &io, const CliOptions &o, const CliScanResult &found,
                              RunJournal *journal)
{
    QList<FileIdentity> targets;
    targets.reserve(found.entries.size());
    for (const CliEntry &e : found.entries)
        targets << FileIdentity::ofFound(e.entry);
    FileDeleter deleter(o.action == CliOptions::Action::Trash ? FileDeleter::MoveToTrash
                                                              : FileDeleter::DeleteForGood);
    deleter.setJobs(o.jobs);
    deleter.setJournal(journal);
    ProgressLine progress(io, io.stderrIsTerminal && !o.quiet);
    deleter.setCancelFlag(&g_stop);
    deleter.setProgress([&](qsizetype done, qsizetype total, const FileIdentity &current) {
        progress.show(QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(current.displayPath()));
    });
    const DeleteBatchResult result = deleter.run(targets);
    progress.clear();
    for (const QString &line : result.failureLines(targets))
        message(io, QStringLiteral("could not delete ") + line);
    return result;
}

// listShown: the list was shown before the question; streamed: it went out
// during the walk.
void printResults(const CliIo &io, const CliOptions &o, const CliScanResult &found,
                  const CliRoots &roots, const DeleteBatchResult *deletion, bool listShown = false,
                  bool streamed = false)
{
    cliformat::Summary s;
    s.found = found.found;
    s.bytes = found.bytes;
    s.folders = found.folders;
    s.action = actionName(o.action);
    s.stopped = found.stopped || (deletion && deletion->cancelled);
    if (deletion) {
        s.deleted = deletion->deleted;
        s.gone = deletion->gone;
        s.failed = deletion->failed;
        s.skipped = deletion->skipped;
    }
    if (o.quiet)
        return;
    switch (o.format) {
    case CliOptions::Format::Null:
        if (!streamed)
            write(io.out, cliformat::pathList(found.entries, roots, '\0'));
        break;
    case CliOptions::Format::Json:
        write(io.out, cliformat::jsonLines(found.entries, roots,
                                           deletion ? &deletion->outcomes : nullptr, s.action));
        write(io.out, cliformat::jsonSummary(s));
        break;
    case CliOptions::Format::Lines:
        // Only paths on stdout, so the list can be piped. The totals go to
        // stderr for a person watching, or after a deletion (a cron job's
        // log then says what went); a plain listing in a script stays quiet.
        if (!listShown && !streamed)
            write(io.out, cliformat::pathList(found.entries, roots, '\n'));
        if (io.stderrIsTerminal || deletion)
            write(io.err, cliformat::summaryLine(s));
        break;
    case CliOptions::Format::Columns:
        if (!found.entries.isEmpty() && !listShown)
            write(io.out, cliformat::columns(found.entries, roots));
        write(io.out, cliformat::summaryLine(s));
        break;
    }
}

// A plain listing goes out path by path as the walk finds them (the walk
// reports in the final order), in large writes, rather than kept to the end.
class StreamedList
{
public:
    StreamedList(const CliIo &io, const CliRoots &roots, char end)
        : m_io(io), m_roots(roots), m_end(end)
    {
        m_buffer.reserve(kChunk + 4096);
    }
    ~StreamedList() { flush(); }

    void add(const FoundEntry &entry)
    {
        m_roots.appendShown(m_buffer, entry.hostPath);
        m_buffer += m_end;
        if (m_buffer.size() >= kChunk)
            flush();
    }
    // A reader that is slow to drain the pipe keeps the write waiting, and
    // Ctrl+C then must stop the walk, not cut the list short.
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        write(m_io.out, m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr qsizetype kChunk = 64 * 1024;
    const CliIo &m_io;
    const CliRoots &m_roots;
    char m_end;
    QByteArray m_buffer;
};

// Whether a listing can go out while the walk runs: a list-only run in the
// one-path-a-line or NUL form, printed to a file or a pipe (on a terminal
// the progress line shares the screen, so the list waits for the walk).
bool streamsList(const CliIo &io, const CliOptions &o)
{
    return o.action == CliOptions::Action::List && !io.stdoutIsTerminal &&
           (o.quiet || o.format == CliOptions::Format::Lines ||
            o.format == CliOptions::Format::Null);
}

// Leaves out the folders given that cannot even be looked at (a parent that
// may not be searched), each reported; the others are still walked.
QStringList reachablePaths(const CliIo &io, const QStringList &paths, bool *someLeftOut)
{
    QStringList kept;
    for (const QString &path : paths) {
        struct stat st;
        const QByteArray host = QFile::encodeName(path);
        if (!isDriveForm(path) && ::stat(host.constData(), &st) != 0 && errno == EACCES) {
            cannotRead(io, host, EACCES);
            *someLeftOut = true;
            continue;
        }
        kept << path;
    }
    return kept;
}

// What the journal of a trash run says of it: the folders it was given.
RunHeader runHeader(const CliRoots &roots, qint64 nowSecs)
{
    RunHeader header;
    header.started = nowSecs;
    header.program = QStringLiteral("purlox98-cli");
    for (const QByteArray &root : roots.hostRoots())
        header.roots << QString::fromLocal8Bit(root);
    return header;
}

int scanAndAct(const CliIo &io, const CliOptions &given, const CliSettings &settings,
               qint64 nowSecs)
{
    bool unreadable = false;
    CliOptions o = given;
    o.paths = reachablePaths(io, given.paths, &unreadable);
    if (o.paths.isEmpty() && !given.paths.isEmpty())
        return kExitSomeLeft; // nothing left that could be searched
    const DriveMap map = DriveMap::current();
    const CliScan scan(o, settings, map);
    QString error;
    const QStringList windowsRoots = scan.roots(&error);
    if (!error.isEmpty()) {
        message(io, error);
        return kExitUsage;
    }
    QStringList spellings;
    for (const QString &path : std::as_const(o.paths))
        spellings << (isDriveForm(path) ? QString() : path);
    const CliRoots roots(windowsRoots, spellings, map);
    CliScanResult found;
    const bool streamed = streamsList(io, o);
    {
        StreamedList list(io, roots, o.format == CliOptions::Format::Null ? '\0' : '\n');
        CliKeep keep;
        keep.patterns = o.format == CliOptions::Format::Json;
        // A streamed list shows paths alone; of what it prints, only the
        // summary line of a lines list on a terminal shows bytes.
        keep.stats =
            !streamed || (o.format == CliOptions::Format::Lines && !o.quiet && io.stderrIsTerminal);
        if (streamed && !o.quiet)
            keep.listener = [&](const FoundEntry &entry) { list.add(entry); };
        else if (streamed)
            keep.listener = [](const FoundEntry &) {};
        ProgressLine progress(io, io.stderrIsTerminal && !o.quiet);
        found = scan.run(
            roots.windowsRoots(), &g_stop,
            [&](const QString &folder) { progress.show(QStringLiteral("Scanning ") + folder); },
            nowSecs, keep);
    }
    for (const QString &note : std::as_const(found.notes))
        message(io, note);
    for (const CliUnreadable &u : std::as_const(found.unreadable))
        cannotRead(io, roots.shown(u.hostPath), u.error);
    unreadable = unreadable || !found.unreadable.isEmpty();
    const int done = unreadable ? kExitSomeLeft : kExitDone;
    if (o.action == CliOptions::Action::List || found.found == 0 || found.stopped) {
        printResults(io, o, found, roots, nullptr, false, streamed);
        return found.stopped ? kExitInterrupted : done;
    }
    const bool ask = !o.yes;
    if (ask && !confirmed(io, found, roots, o.action)) {
        // Ctrl+C at the question is an interrupt like any other.
        if (g_stop) {
            write(io.err, "\n");
            return kExitInterrupted;
        }
        write(io.err, "Nothing deleted.\n");
        return done;
    }
    RunJournal journal(runHeader(roots, nowSecs));
    const DeleteBatchResult deletion = deleteFound(io, o, found, &journal);
    journal.finish();
    printResults(io, o, found, roots, &deletion, ask && io.out == stdout && io.stdoutIsTerminal);
    if (deletion.cancelled)
        return kExitInterrupted;
    return deletion.failed > 0 ? kExitSomeLeft : done;
}

// The output's own failure (a full disk, a closed pipe when SIGPIPE is
// ignored) is an error: nothing may look listed that was not.
int withOutputChecked(const CliIo &io, int code)
{
    if (std::fflush(io.out) != 0 && !g_writeError)
        g_writeError = errno ? errno : EIO;
    if (!g_writeError && std::ferror(io.out))
        g_writeError = EIO;
    if (!g_writeError)
        return code;
    const int error = g_writeError;
    g_writeError = 0;
    std::clearerr(io.out);
    message(io, QStringLiteral("cannot write the output: ") +
                    QString::fromLocal8Bit(std::strerror(error)));
    return code == kExitDone ? kExitSomeLeft : code;
}

} // namespace

void cliWrite(FILE *f, const QByteArray &bytes)
{
    write(f, bytes);
}

void cliMessage(const CliIo &io, const QString &text)
{
    message(io, text);
}

void requestCliStop()
{
    g_stop = true;
}

bool cliStopRequested()
{
    return g_stop;
}

int runCli(const QStringList &args, const CliIo &io)
{
    g_writeError = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Help and version need no settings: they work even with a broken hive.
    const CliParse first = parseCliArguments(args, CliSettings::builtIn(), 1, now);
    if (first.ok() && first.options.help) {
        write(io.out, cliHelpText().toUtf8());
        return withOutputChecked(io, kExitDone);
    }
    if (first.ok() && first.options.version) {
        write(io.out, versionText().toUtf8());
        return withOutputChecked(io, kExitDone);
    }
    CliSettings settings = CliSettings::builtIn();
    try {
        if (!first.ok() || !first.options.noSettings)
            settings = CliSettings::load();
    } catch (const PurloxError &e) {
        message(io, QStringLiteral("cannot read the settings: ") + e.message());
        return kExitUsage;
    }
    const CliParse parsed = parseCliArguments(args, settings, QThread::idealThreadCount(), now);
    if (!parsed.ok()) {
        message(io, parsed.error);
        return kExitUsage;
    }
    const CliOptions &o = parsed.options;
    if (o.action == CliOptions::Action::Runs)
        return withOutputChecked(io, listRuns(io, o));
    if (o.action != CliOptions::Action::List && !o.yes && !io.stdinIsTerminal) {
        message(io, QStringLiteral("%1 asks for a deletion and stdin is not a terminal: add --yes "
                                   "to confirm it")
                        .arg(actionOption(o.action)));
        return kExitUsage;
    }
    if (o.action == CliOptions::Action::Undo)
        return withOutputChecked(io, undoRun(io, o, &g_stop));
    return withOutputChecked(io, scanAndAct(io, o, settings, now));
}
