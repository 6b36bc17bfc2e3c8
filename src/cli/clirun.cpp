#include "cli/clirun.h"

#include "cli/cliformat.h"
#include "cli/clioptions.h"
#include "cli/cliroots.h"
#include "cli/cliscan.h"
#include "cli/clisettings.h"
#include "cli/clispool.h"
#include "cli/cliundo.h"
#include "core/errors.h"
#include "core/hosttext.h"
#include "core/versionblock.h"
#include "platform/deletion/filedelete.h"
#include "platform/deletion/runjournal.h"
#include "platform/paths/drivemap.h"
#include "platform/system/versionfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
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

    // Whether show() would draw now: callers check it before making a text
    // (a folder's path thousands of characters deep, for every folder).
    bool due() const { return m_enabled && (!m_shown || m_timer.elapsed() >= 100); }

    void show(const QString &text, bool force = false)
    {
        if (!m_enabled || (!force && !due()))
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

// The run's output, written as the files come (in large writes, never kept
// to the end): paths, columns or JSON lines on stdout, then the summary.
class RunOutput
{
public:
    RunOutput(const CliIo &io, const CliOptions &o, const CliRoots &roots, ProgressLine &progress)
        : m_io(io), m_options(o), m_roots(roots), m_progress(progress)
    {
        m_buffer.reserve(kChunk + 4096);
    }
    ~RunOutput() { flush(); }

    // The list was on the screen before the question: the lines and columns
    // are not printed again after the deletion.
    void setListShown(bool shown) { m_listShown = shown; }

    void add(const FoundEntry &entry, const QString &pattern, const DeleteOutcome *outcome)
    {
        if (m_options.quiet)
            return;
        switch (m_options.format) {
        case CliOptions::Format::Null:
            cliformat::appendPath(m_buffer, entry, m_roots, '\0');
            break;
        case CliOptions::Format::Lines:
            if (!m_listShown)
                cliformat::appendPath(m_buffer, entry, m_roots, '\n');
            break;
        case CliOptions::Format::Columns:
            if (m_listShown)
                break;
            if (!m_headerDone)
                m_buffer += cliformat::columnsHeader();
            m_headerDone = true;
            cliformat::appendColumns(m_buffer, entry, m_roots);
            break;
        case CliOptions::Format::Json:
            cliformat::appendJson(m_buffer, entry, pattern, m_roots, outcome, m_action);
            break;
        }
        if (m_buffer.size() >= kChunk)
            flush();
    }

    // The summary, last. deleted: a deletion ran (a cron job's log then says
    // what went even without a terminal).
    void finish(const cliformat::Summary &s, bool deleted)
    {
        flush();
        if (m_options.quiet)
            return;
        switch (m_options.format) {
        case CliOptions::Format::Null:
            break;
        case CliOptions::Format::Json:
            write(m_io.out, cliformat::jsonSummary(s));
            break;
        case CliOptions::Format::Lines:
            // Only paths on stdout, so the list can be piped. The totals go
            // to stderr for a person watching, or after a deletion; a plain
            // listing in a script stays quiet.
            if (m_io.stderrIsTerminal || deleted)
                write(m_io.err, cliformat::summaryLine(s));
            break;
        case CliOptions::Format::Columns:
            write(m_io.out, cliformat::summaryLine(s));
            break;
        }
    }

    // A reader that is slow to drain the pipe keeps the write waiting, and
    // Ctrl+C then must stop the walk, not cut the list short. On a terminal
    // the progress line goes first, so the two do not mix.
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (m_io.stdoutIsTerminal)
            m_progress.clear();
        write(m_io.out, m_buffer);
        m_buffer.truncate(0); // keeps its room: clear() would give it back at every write
    }

private:
    static constexpr qsizetype kChunk = 64 * 1024;
    const CliIo &m_io;
    const CliOptions &m_options;
    const CliRoots &m_roots;
    ProgressLine &m_progress;
    const char *m_action = actionName(m_options.action);
    QByteArray m_buffer;
    bool m_listShown = false;
    bool m_headerDone = false;
};

// Deletes the files handed to it in batches of a bounded size, each as soon
// as it is full, and hands every file with its outcome to the output. The
// outcomes and counts are those of one batch of all files: each file is
// checked against what the walk saw of it, and once Ctrl+C is seen the rest
// is skipped.
class BatchedDeletion
{
public:
    BatchedDeletion(const CliIo &io, const CliOptions &o, const CliScan &scan, RunOutput &output,
                    ProgressLine &progress, RunHeader journalHeader)
        : m_io(io), m_scan(scan), m_output(output), m_progress(progress),
          m_journal(std::move(journalHeader)),
          m_deleter(o.action == CliOptions::Action::Trash ? FileDeleter::MoveToTrash
                                                          : FileDeleter::DeleteForGood)
    {
        m_deleter.setJobs(o.jobs);
        m_deleter.setJournal(&m_journal); // one journal for all the batches
        m_deleter.setCancelFlag(&g_stop);
        m_deleter.setProgress([this](qsizetype done, qsizetype, const FileIdentity &current) {
            m_progress.show(QStringLiteral("%1/%2 %3")
                                .arg(m_done + done)
                                .arg(m_taken)
                                .arg(current.displayPath()));
        });
        m_batch.reserve(kBatch);
    }

    void add(const FoundEntry &entry, const QString &pattern)
    {
        m_batch.append({entry, pattern});
        ++m_taken;
        if (m_batch.size() >= kBatch)
            act();
    }
    // Whether the run's journal could not be written: a failure of its own,
    // for the exit status, though every file went.
    bool recordFailed() const { return !m_journal.recording(); }
    // Deletes what is left; the totals then hold every file's count.
    const DeleteBatchResult &finish()
    {
        act();
        m_journal.finish();
        m_progress.clear();
        if (const SysResult &recorded = m_journal.recording(); !recorded)
            message(m_io, QStringLiteral("this run could not be recorded for --undo (%1)")
                              .arg(recorded.error().message));
        return m_totals;
    }

private:
    static constexpr qsizetype kBatch = 4096;

    // What --ignore protects is read again just before each batch: a file
    // that fits it now (its folder made since the walk passed) is left alone.
    void leaveProtected()
    {
        const Protections now = m_scan.protections();
        if (now.isEmpty())
            return;
        const DeleteOutcome left{DeleteOutcome::Skipped, QStringLiteral("protected by --ignore")};
        m_batch.removeIf([&](const CliEntry &e) {
            if (!now.covers(e.entry.hostPath))
                return false;
            m_output.add(e.entry, e.pattern, &left);
            ++m_totals.skipped;
            ++m_done;
            return true;
        });
    }

    void act()
    {
        leaveProtected();
        if (m_batch.isEmpty())
            return;
        QList<FileIdentity> targets;
        targets.reserve(m_batch.size());
        for (const CliEntry &e : std::as_const(m_batch))
            targets << FileIdentity::ofFound(e.entry);
        const DeleteBatchResult result = m_deleter.run(targets);
        m_progress.clear();
        for (const QString &line : result.failureLines(targets))
            message(m_io, QStringLiteral("could not delete ") + line);
        for (qsizetype i = 0; i < m_batch.size(); ++i)
            m_output.add(m_batch[i].entry, m_batch[i].pattern, &result.outcomes.at(i));
        m_totals.deleted += result.deleted;
        m_totals.gone += result.gone;
        m_totals.failed += result.failed;
        m_totals.skipped += result.skipped;
        m_totals.cancelled = m_totals.cancelled || result.cancelled;
        m_done += m_batch.size(); // the outcomes went out with their files
        m_batch.clear();
    }

    const CliIo &m_io;
    const CliScan &m_scan;
    RunOutput &m_output;
    ProgressLine &m_progress;
    RunJournal m_journal;
    FileDeleter m_deleter;
    QList<CliEntry> m_batch;
    qsizetype m_taken = 0;
    qsizetype m_done = 0;
    DeleteBatchResult m_totals;
};
// Leaves out the folders given that cannot even be looked at (a parent that
// may not be searched), each reported; the others are still walked.
QStringList reachablePaths(const CliIo &io, const QStringList &paths, bool *someLeftOut)
{
    QStringList kept;
    for (const QString &path : paths) {
        struct stat st;
        const QByteArray host = hostBytes(path);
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

// What the walk must give each file: sizes, times and modes when anything
// shown or done needs them (without, a walk that tests none takes a file's
// kind from its folder entry and makes no stat per file), and the pattern
// for the JSON lines.
CliKeep keepFor(const CliIo &io, const CliOptions &o)
{
    CliKeep keep;
    keep.patterns = o.format == CliOptions::Format::Json;
    keep.outsideTrash = o.action == CliOptions::Action::Trash;
    keep.drivePaths =
        o.action != CliOptions::Action::List ||
        (!o.quiet && o.format != CliOptions::Format::Null && o.format != CliOptions::Format::Lines);
    if (o.action != CliOptions::Action::List)
        keep.stats = true;
    else if (o.quiet || o.format == CliOptions::Format::Null)
        keep.stats = false;
    else if (o.format == CliOptions::Format::Lines)
        keep.stats = io.stderrIsTerminal; // the summary line shows bytes
    return keep;
}

cliformat::Summary summaryOf(const CliOptions &o, const CliScanResult &found,
                             const DeleteBatchResult *deletion)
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
    return s;
}

// The scan itself, each file handed to take as it is found; messages for the
// notes and the folders that could not be read.
CliScanResult scanRoots(const CliIo &io, const CliScan &scan, const CliRoots &roots, qint64 nowSecs,
                        ProgressLine &progress, const CliKeep &keep)
{
    CliScanResult found = scan.run(
        roots.windowsRoots(), &g_stop,
        [&](const QString &folder) {
            if (progress.due())
                progress.show(QStringLiteral("Scanning ") + folder);
        },
        nowSecs, keep);
    progress.clear();
    for (const QString &note : std::as_const(found.notes))
        message(io, note);
    for (const CliUnreadable &u : std::as_const(found.unreadable))
        cannotRead(io, roots.shown(u.hostPath), u.error);
    return found;
}

int exitAfterDeletion(const DeleteBatchResult &deletion, int done)
{
    if (deletion.cancelled)
        return kExitInterrupted;
    return deletion.failed > 0 ? kExitSomeLeft : done;
}

// A list, or a deletion with --yes: each file goes out, or into the next
// batch to delete, as the walk reports it.
int streamRun(const CliIo &io, const CliOptions &o, const CliScan &scan, const CliRoots &roots,
              qint64 nowSecs, bool someLeftOut)
{
    ProgressLine progress(io, io.stderrIsTerminal && !o.quiet);
    RunOutput output(io, o, roots, progress);
    std::optional<BatchedDeletion> deletion;
    CliKeep keep = keepFor(io, o);
    if (o.action == CliOptions::Action::List) {
        keep.listener = [&](const FoundEntry &e, const QString &pattern) {
            output.add(e, pattern, nullptr);
        };
    } else {
        deletion.emplace(io, o, scan, output, progress, runHeader(roots, nowSecs));
        keep.listener = [&](const FoundEntry &e, const QString &pattern) {
            deletion->add(e, pattern);
        };
    }
    const CliScanResult found = scanRoots(io, scan, roots, nowSecs, progress, keep);
    const int done = someLeftOut || !found.unreadable.isEmpty() ? kExitSomeLeft : kExitDone;
    if (!deletion) {
        output.finish(summaryOf(o, found, nullptr), false);
        return found.stopped ? kExitInterrupted : done;
    }
    const DeleteBatchResult &totals = deletion->finish();
    // A run that was stopped says how far it got, even before its first file.
    output.finish(summaryOf(o, found, &totals), found.found > 0 || found.stopped);
    return found.stopped
               ? kExitInterrupted
               : exitAfterDeletion(totals, deletion->recordFailed() ? kExitSomeLeft : done);
}

// Shows what would go, then asks; the answer is read from the terminal.
bool confirmed(const CliIo &io, MatchSpool &spool, const CliScanResult &found,
               const CliRoots &roots, CliOptions::Action action)
{
    QByteArray shown = cliformat::columnsHeader();
    const bool read = spool.forEach([&](const FoundEntry &e, const QString &) {
        cliformat::appendColumns(shown, e, roots);
        if (shown.size() >= 64 * 1024) {
            write(io.err, shown);
            shown.clear();
        }
    });
    write(io.err, shown);
    if (!read)
        return false; // a list that cannot be shown whole is not asked about
    const QString what = action == CliOptions::Action::Trash
                             ? QStringLiteral("Move %1 files (%2 bytes) to the trash? [y/N] ")
                             : QStringLiteral("Delete %1 files (%2 bytes) for good? [y/N] ");
    write(io.err, what.arg(found.found).arg(found.bytes).toLocal8Bit());
    std::fflush(io.err);
    const QString answer = io.readAnswer ? io.readAnswer().trimmed().toLower() : QString();
    return answer == u'y' || answer == QLatin1String("yes");
}

// The temporary file of the list failed (a full disk, say): the run says what
// it did not do and ends with status 1.
int spoolFailed(const CliIo &io, const MatchSpool &spool, const char *what)
{
    message(io,
            QStringLiteral("cannot keep the list of files: %1; %2")
                .arg(QString::fromLocal8Bit(std::strerror(spool.error())), QLatin1String(what)));
    return kExitSomeLeft;
}

// A deletion without --yes: the files are kept in a spool while the walk
// runs, shown, and deleted in batches once the user says yes.
int askedRun(const CliIo &io, const CliOptions &o, const CliScan &scan, const CliRoots &roots,
             qint64 nowSecs, bool someLeftOut)
{
    MatchSpool spool;
    CliKeep keep = keepFor(io, o);
    keep.listener = [&](const FoundEntry &e, const QString &pattern) { spool.add(e, pattern); };
    ProgressLine progress(io, io.stderrIsTerminal && !o.quiet);
    const CliScanResult found = scanRoots(io, scan, roots, nowSecs, progress, keep);
    const int done = someLeftOut || !found.unreadable.isEmpty() ? kExitSomeLeft : kExitDone;
    if (spool.error())
        return spoolFailed(io, spool, "nothing deleted");
    RunOutput output(io, o, roots, progress);
    if (found.found == 0 || found.stopped) {
        spool.forEach([&](const FoundEntry &e, const QString &p) { output.add(e, p, nullptr); });
        output.finish(summaryOf(o, found, nullptr), false);
        return found.stopped ? kExitInterrupted : done;
    }
    if (!confirmed(io, spool, found, roots, o.action)) {
        if (spool.error())
            return spoolFailed(io, spool, "nothing deleted");
        // Ctrl+C at the question is an interrupt like any other.
        if (g_stop) {
            write(io.err, "\n");
            return kExitInterrupted;
        }
        write(io.err, "Nothing deleted.\n");
        return done;
    }
    output.setListShown(io.out == stdout && io.stdoutIsTerminal);
    BatchedDeletion deletion(io, o, scan, output, progress, runHeader(roots, nowSecs));
    spool.forEach([&](const FoundEntry &e, const QString &p) { deletion.add(e, p); });
    const DeleteBatchResult &totals = deletion.finish();
    output.finish(summaryOf(o, found, &totals), true);
    if (spool.error())
        return spoolFailed(io, spool, "the files after those were not deleted");
    return exitAfterDeletion(totals, deletion.recordFailed() ? kExitSomeLeft : done);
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
    const Result<QStringList> found = scan.roots();
    if (!found) {
        message(io, found.error().message);
        return kExitUsage;
    }
    const QStringList &windowsRoots = *found;
    for (const QString &note : scan.unletteredNotes())
        message(io, note);
    QStringList spellings;
    for (const QString &path : std::as_const(o.paths))
        spellings << (isDriveForm(path) ? QString() : path);
    const CliRoots roots(windowsRoots, spellings, map);
    if (o.action != CliOptions::Action::List && !o.yes)
        return askedRun(io, o, scan, roots, nowSecs, unreadable);
    return streamRun(io, o, scan, roots, nowSecs, unreadable);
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
        const QString what = o.action == CliOptions::Action::Undo
                                 ? QStringLiteral("to put files back")
                                 : QStringLiteral("for a deletion");
        message(io,
                QStringLiteral("%1 asks %2 and stdin is not a terminal: add --yes to confirm it")
                    .arg(actionOption(o.action), what));
        return kExitUsage;
    }
    if (o.action == CliOptions::Action::Undo)
        return withOutputChecked(io, undoRun(io, o, &g_stop));
    return withOutputChecked(io, scanAndAct(io, o, settings, now));
}
