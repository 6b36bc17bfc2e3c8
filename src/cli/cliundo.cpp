#include "cli/cliundo.h"

#include "cli/cliformat.h"
#include "platform/deletion/runjournal.h"
#include "platform/deletion/runundo.h"

#include <cstring>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using State = RunUndo::State;

constexpr int kExitDone = 0;
constexpr int kExitSomeLeft = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// A run as --runs shows it: its files (with those a killed run did not get
// to record) and how many of them are still in the trash, and of how many
// that could not be told (their trash or their entry could not be looked at).
struct RunView
{
    RunRecord run;
    QList<RunFile> files;
    qsizetype inTrash = 0;
    qsizetype unknown = 0;
    QString unknownWhy; // the first one's reason
    // Of those unknown, the files a killed run did not record that could not
    // be looked for: they are not among its files.
    qsizetype unsearched = 0;
    qint64 bytes = 0;
};

bool isUndo(const RunRecord &run)
{
    return run.header.action == QLatin1String("undo");
}

RunView viewOf(RunUndo &undo, const RunRecord &run)
{
    RunView v;
    v.run = run;
    const RunUndo::Found found = undo.filesOf(run);
    v.files = found.files;
    v.unsearched = found.unsearched;
    v.unknown = found.unsearched;
    if (!found.searched)
        v.unknownWhy = found.searched.error().message;
    for (const RunFile &f : std::as_const(v.files)) {
        v.bytes += f.size;
        // What an undo put back is not in the trash by its doing.
        if (isUndo(run))
            continue;
        const RunUndo::Outcome now = undo.look(f);
        if (now.state == State::InTrash) {
            ++v.inTrash;
        } else if (now.state == State::Unreachable || now.state == State::Left) {
            if (!v.unknown++)
                v.unknownWhy = now.reason;
        }
    }
    return v;
}

// Says that what is in the trash of a run could not all be told.
void reportUnknown(const CliIo &io, const RunView &v)
{
    if (v.unknown)
        cliMessage(io, QStringLiteral("run %1: %2 of its files could not be looked for in the "
                                      "trash: %3")
                           .arg(v.run.id)
                           .arg(v.unknown)
                           .arg(v.unknownWhy));
}

QString dateText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString whatText(const RunRecord &run)
{
    if (isUndo(run))
        return QStringLiteral("undo of run %1").arg(run.header.undoes);
    QString text = run.header.roots.join(QStringLiteral(", "));
    if (!run.ended)
        text += QStringLiteral(" (stopped)");
    return text;
}

QByteArray runsTable(const QList<RunView> &views)
{
    QStringList rows{QStringLiteral("ID\tDATE\tPROGRAM\tFILES\tBYTES\tIN TRASH\tWHAT")};
    for (const RunView &v : views)
        rows << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                    .arg(v.run.id, dateText(v.run.header.started), v.run.header.program)
                    .arg(v.files.size())
                    .arg(v.bytes)
                    .arg(v.unknown ? QStringLiteral("?") : QString::number(v.inTrash))
                    .arg(whatText(v.run));
    // Columns as wide as their widest cell, the last one as it comes.
    QList<QStringList> cells;
    QList<qsizetype> widths;
    for (const QString &row : rows) {
        cells << row.split(u'\t');
        for (qsizetype i = 0; i < cells.last().size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = qMax(widths[i], cells.last()[i].size());
        }
    }
    QString out;
    for (const QStringList &row : std::as_const(cells)) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const bool number = i >= 3 && i <= 5;
            const QString cell = i + 1 == row.size() ? row[i]
                                 : number            ? row[i].rightJustified(widths[i])
                                                     : row[i].leftJustified(widths[i]);
            line += (i ? QStringLiteral("  ") : QString()) + cell;
        }
        out += line + u'\n';
    }
    return out.toUtf8();
}

QByteArray runJson(const RunView &v)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), v.run.id);
    o.insert(QStringLiteral("date"), cliformat::isoTime(v.run.header.started));
    o.insert(QStringLiteral("program"), v.run.header.program);
    o.insert(QStringLiteral("action"), v.run.header.action);
    if (!v.run.header.undoes.isEmpty())
        o.insert(QStringLiteral("undoes"), v.run.header.undoes);
    o.insert(QStringLiteral("roots"), QJsonArray::fromStringList(v.run.header.roots));
    o.insert(QStringLiteral("files"), double(v.files.size()));
    o.insert(QStringLiteral("bytes"), double(v.bytes));
    o.insert(QStringLiteral("in_trash"), double(v.inTrash));
    if (v.unknown)
        o.insert(QStringLiteral("unknown"), double(v.unknown));
    o.insert(QStringLiteral("ended"), v.run.ended);
    return cliformat::jsonLine(o);
}

// One file of an undo, as it ended.
struct Done
{
    RunFile file;
    RunUndo::Outcome outcome;
};

const char *stateWord(State s)
{
    switch (s) {
    case State::Back:
        return "back";
    case State::InTrash:
    case State::Left:
        return "left";
    case State::Gone:
        return "gone";
    case State::Changed:
        return "changed";
    case State::Unreachable:
        return "unreachable";
    }
    return "left";
}

QByteArray doneJson(const Done &d)
{
    QJsonObject o;
    o.insert(QStringLiteral("path"), QString::fromUtf8(d.file.original));
    cliformat::addHostPath(o, d.file.original);
    o.insert(QStringLiteral("size"), double(d.file.size));
    o.insert(QStringLiteral("status"), QString::fromLatin1(stateWord(d.outcome.state)));
    if (!d.outcome.reason.isEmpty())
        o.insert(QStringLiteral("reason"), d.outcome.reason);
    return cliformat::jsonLine(o);
}

QString quoted(const QByteArray &path)
{
    return u'\'' + QString::fromLocal8Bit(path) + u'\'';
}

// The recorded runs; false, with the folder or journal that could not be
// read reported, when the list may be short.
bool readRuns(const CliIo &io, QList<RunRecord> *runs)
{
    RunJournal::Runs all = RunJournal::readAll();
    *runs = std::move(all.runs);
    if (all.read)
        return true;
    const SysError &error = all.read.error();
    cliMessage(io, QStringLiteral("cannot read %1: %2")
                       .arg(quoted(error.path), QString::fromLocal8Bit(std::strerror(error.code))));
    return false;
}

// The run asked for, or the newest trash run with files still in the trash.
// Empty, with a message given and *code set, when there is none to undo.
// When the journals could not all be read, the newest run is not known: only
// a run asked for by its id and found is undone.
std::optional<RunView> chooseRun(const CliIo &io, const CliOptions &o, RunUndo &undo, int *code)
{
    QList<RunRecord> runs;
    const bool whole = readRuns(io, &runs);
    if (!whole && o.run.isEmpty()) {
        *code = kExitSomeLeft;
        return std::nullopt;
    }
    for (const RunRecord &run : runs) {
        if (!o.run.isEmpty() && run.id != o.run)
            continue;
        if (!o.run.isEmpty() && isUndo(run)) {
            cliMessage(io, QStringLiteral("run %1 put files back; it has nothing in the trash to "
                                          "undo")
                               .arg(run.id));
            *code = kExitUsage;
            return std::nullopt;
        }
        if (isUndo(run))
            continue;
        RunView v = viewOf(undo, run);
        // A run whose files could not all be looked for is no empty run: it
        // is the one undone, and its undo names what it could not reach.
        if (!o.run.isEmpty() || v.inTrash > 0 || v.unknown > 0)
            return v;
    }
    if (!whole) {
        *code = kExitSomeLeft;
    } else if (!o.run.isEmpty()) {
        cliMessage(io, QStringLiteral("no recorded run %1 (see --runs)").arg(o.run));
        *code = kExitUsage;
    } else {
        cliMessage(io, QStringLiteral("no recorded run has files in the trash"));
        *code = kExitDone;
    }
    return std::nullopt;
}

bool confirmed(const CliIo &io, const RunView &v, const QList<RunFile> &files)
{
    QByteArray list;
    qint64 bytes = 0;
    for (const RunFile &f : files) {
        list += f.original + '\n';
        bytes += f.size;
    }
    cliWrite(io.err, list);
    cliWrite(io.err, QStringLiteral("Put back %1 files (%2 bytes) of run %3 (%4)? [y/N] ")
                         .arg(files.size())
                         .arg(bytes)
                         .arg(v.run.id, dateText(v.run.header.started))
                         .toLocal8Bit());
    const QString answer = io.readAnswer ? io.readAnswer().trimmed().toLower() : QString();
    return answer == u'y' || answer == QLatin1String("yes");
}

void report(const CliIo &io, const CliOptions &o, const RunView &v, const QList<Done> &done,
            bool stopped)
{
    qsizetype back = 0;
    QByteArray out;
    for (const Done &d : done) {
        const bool isBack = d.outcome.state == State::Back;
        back += isBack;
        if (isBack && !o.quiet)
            cliWrite(io.err, "put back " + d.file.original + '\n');
        else if (!isBack)
            cliMessage(io, QStringLiteral("could not put back %1: %2")
                               .arg(quoted(d.file.original), d.outcome.reason));
        if (o.format == CliOptions::Format::Json)
            out += doneJson(d);
        else if (o.format == CliOptions::Format::Null && isBack)
            out += d.file.original + '\0';
    }
    if (o.format == CliOptions::Format::Json) {
        QJsonObject s{{QStringLiteral("run"), v.run.id},
                      {QStringLiteral("action"), QStringLiteral("undo")},
                      {QStringLiteral("put_back"), double(back)},
                      {QStringLiteral("left"), double(done.size() - back)},
                      {QStringLiteral("stopped"), stopped}};
        out += cliformat::jsonLine(QJsonObject{{QStringLiteral("summary"), s}});
    }
    if (!o.quiet)
        cliWrite(io.out, out);
    if (!o.quiet || done.size() > back)
        cliWrite(io.err, QStringLiteral("Run %1: %2 of %3 files put back%4.\n")
                             .arg(v.run.id)
                             .arg(back)
                             .arg(done.size())
                             .arg(stopped ? QStringLiteral(" (interrupted)") : QString())
                             .toLocal8Bit());
}

// Sorts a run's files by where they are now: those still in the trash come
// back to be put back; one already back whose .trashinfo an undo stopped
// halfway left behind has it dropped; anything else goes into done as it is,
// to be named in the report.
QList<RunFile> stillInTrash(RunUndo &undo, const RunView &v, QList<Done> &done)
{
    QList<RunFile> inTrash;
    for (const RunFile &f : v.files) {
        const RunUndo::Outcome now = undo.look(f);
        if (now.state == State::InTrash)
            inTrash << f;
        else if (now.state == State::Back)
            undo.putBack(f);
        else
            done.append({f, now});
    }
    return inTrash;
}

struct PutBack
{
    bool stopped = false;
    SysResult recorded; // fails when the undo could not be recorded
};

// Puts the files back one after another, recording the undo as a run of its
// own (so it can be listed, and undoing twice does nothing); a stop request
// ends it between two files.
PutBack putBackAll(RunUndo &undo, const RunView &v, const QList<RunFile> &inTrash,
                   QList<Done> &done, const std::atomic_bool *stop)
{
    RunHeader header;
    header.program = QStringLiteral("purlox98-cli");
    header.action = QStringLiteral("undo");
    header.undoes = v.run.id;
    header.roots = v.run.header.roots;
    RunJournal journal(header);
    PutBack put;
    for (const RunFile &f : inTrash) {
        if (stop->load()) {
            put.stopped = true;
            break;
        }
        const RunUndo::Outcome outcome = undo.putBack(f);
        if (outcome.state == State::Back)
            journal.add(f);
        done.append({f, outcome});
    }
    journal.finish();
    put.recorded = journal.recording();
    return put;
}

} // namespace

int listRuns(const CliIo &io, const CliOptions &o)
{
    RunUndo undo;
    QList<RunView> views;
    QList<RunRecord> runs;
    const bool whole = readRuns(io, &runs);
    bool known = true;
    for (const RunRecord &run : std::as_const(runs)) {
        views << viewOf(undo, run);
        reportUnknown(io, views.last());
        known = known && views.last().unknown == 0;
    }
    if (views.isEmpty() && whole && !o.quiet)
        cliMessage(io, QStringLiteral("no trash run is recorded in %1")
                           .arg(QString::fromLocal8Bit(RunJournal::runsDir())));
    const int code = whole && known ? kExitDone : kExitSomeLeft;
    if (o.quiet)
        return code;
    QByteArray out;
    for (const RunView &v : std::as_const(views)) {
        if (o.format == CliOptions::Format::Json)
            out += runJson(v);
        else if (o.format == CliOptions::Format::Null)
            out += v.run.id.toUtf8() + '\0';
    }
    if (o.format != CliOptions::Format::Json && o.format != CliOptions::Format::Null &&
        !views.isEmpty())
        out = runsTable(views);
    cliWrite(io.out, out);
    return code;
}

int undoRun(const CliIo &io, const CliOptions &o, const std::atomic_bool *stop)
{
    RunUndo undo;
    int code = kExitDone;
    const std::optional<RunView> chosen = chooseRun(io, o, undo, &code);
    if (!chosen)
        return code;
    const RunView &v = *chosen;
    if (v.unsearched) {
        cliMessage(io, QStringLiteral("run %1: %2 of its files could not be looked for in the "
                                      "trash: %3")
                           .arg(v.run.id)
                           .arg(v.unsearched)
                           .arg(v.unknownWhy));
        code = kExitSomeLeft;
    }
    QList<Done> done;
    const QList<RunFile> inTrash = stillInTrash(undo, v, done);
    if (inTrash.isEmpty() && done.isEmpty()) {
        cliMessage(io, QStringLiteral("nothing of run %1 is in the trash").arg(v.run.id));
        return code;
    }
    if (!inTrash.isEmpty() && !o.yes && !confirmed(io, v, inTrash)) {
        if (stop->load()) {
            cliWrite(io.err, "\n");
            return kExitInterrupted;
        }
        cliWrite(io.err, "Nothing put back.\n");
        return kExitDone;
    }
    const PutBack put = putBackAll(undo, v, inTrash, done, stop);
    if (!put.recorded)
        cliMessage(io, QStringLiteral("this undo could not be recorded (%1)")
                           .arg(put.recorded.error().message));
    report(io, o, v, done, put.stopped);
    if (put.stopped)
        return kExitInterrupted;
    if (!put.recorded)
        return kExitSomeLeft;
    for (const Done &d : std::as_const(done)) {
        if (d.outcome.state != State::Back)
            return kExitSomeLeft;
    }
    return code;
}
