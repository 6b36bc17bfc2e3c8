/*
 * Keeps a text journal for each trash run, one numbered file per run, and reads those journals
 * back. Lines gather in m_buffer until flush() writes them. The first flush creates the file
 * through open(), which also puts the header in front and prunes old journals. A caller uses
 * plan() before it tries files and add() for those that moved, then finish(), after which both do
 * nothing. Reading goes the other way: listRuns() finds the files, readText() loads one and
 * parseRun() turns its lines into a RunRecord. A missing end line is what marks a run as killed.
 */
#include "platform/deletion/runjournal.h"

#include "platform/deletion/trashinfo.h"
#include "platform/posix/fdio.h"
#include "platform/posix/uniquedir.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = "purlox98-run 1";
const QByteArray kSuffix = ".run";

// Fields are split at spaces and lines at newlines, so a path or text must pass through here
// before it goes into a line. Paths stay raw bytes; the QString overload goes through UTF-8, and
// decodedText() reverses that.
QByteArray encoded(const QByteArray &bytes)
{
    return TrashInfo::encodePath(bytes);
}

QByteArray encoded(const QString &text)
{
    return TrashInfo::encodePath(text.toUtf8());
}

QByteArray decoded(const QByteArray &field)
{
    return QByteArray::fromPercentEncoding(field);
}

QString decodedText(const QByteArray &field)
{
    return QString::fromUtf8(decoded(field));
}

QByteArray num(qint64 n)
{
    return QByteArray::number(n);
}

// Device and inode numbers use the unsigned overload: one of 2^63 or more would turn negative in
// the signed one.
QByteArray num(quint64 n)
{
    return QByteArray::number(n);
}

// Makes the folder and those above it that are missing: 0, or the errno of
// the first one that could not be made.
int makePath(const QByteArray &path)
{
    // EEXIST counts as made, so a folder that is already there, or that another program makes at
    // the same moment, is no failure.
    auto make = [](const QByteArray &folder) {
        return ::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
    };
    // The search starts at 1 to pass the leading slash. For "/a/b/c" the loop makes "/a" and
    // "/a/b", and the last call makes the whole path.
    for (qsizetype at = path.indexOf('/', 1); at > 0; at = path.indexOf('/', at + 1)) {
        if (const int err = make(path.first(at)))
            return err;
    }
    return make(path);
}

// The start time must stay on the second line: pruneListed() reads only the head of a journal to
// find it.
QByteArray headerText(const RunHeader &h)
{
    QByteArray text = kMagic + "\nstarted " + num(h.started) + "\nprogram " + encoded(h.program) +
                      "\naction " + encoded(h.action) + '\n';
    if (!h.undoes.isEmpty())
        text += "undoes " + encoded(h.undoes) + '\n';
    for (const QString &root : h.roots)
        text += "root " + encoded(root) + '\n';
    return text;
}

// A time or size the listing did not know is written as "-".
QByteArray planLine(const FileIdentity &t)
{
    // Seven words, in the order parsePlan() reads them by position. The life tag is not written,
    // so a plan read back has 0 there, which FileIdentity::matches() takes as not known.
    return "plan " + num(t.device) + ' ' + num(t.inode) + ' ' +
           (t.timeKnown ? num(t.mtimeNs) : QByteArray("-")) + ' ' + QByteArray::number(t.kind) +
           ' ' + (t.size >= 0 ? num(t.size) : QByteArray("-")) + ' ' + encoded(t.hostPath) + '\n';
}

// Nine words, in the order parseFile() reads them by position; a change here needs the same change
// there.
QByteArray fileLine(const RunFile &f)
{
    return "file " + num(f.device) + ' ' + num(f.inode) + ' ' + num(f.size) + ' ' + num(f.mtimeNs) +
           ' ' + QByteArray::number(f.mode) + ' ' + encoded(f.trashDir) + ' ' + encoded(f.entry) +
           ' ' + encoded(f.original) + '\n';
}

std::optional<RunFile> parseFile(const QList<QByteArray> &w)
{
    // A line with any other number of words is dropped whole, since the fields are known only by
    // position. A number that does not parse becomes 0, but an empty path or name drops the line.
    if (w.size() != 9)
        return std::nullopt;
    RunFile f;
    f.device = w[1].toULongLong();
    f.inode = w[2].toULongLong();
    f.size = w[3].toLongLong();
    f.mtimeNs = w[4].toLongLong();
    f.mode = w[5].toUInt();
    f.trashDir = decoded(w[6]);
    f.entry = decoded(w[7]);
    f.original = decoded(w[8]);
    if (f.original.isEmpty() || f.entry.isEmpty() || f.trashDir.isEmpty())
        return std::nullopt;
    return f;
}

std::optional<FileIdentity> parsePlan(const QList<QByteArray> &w)
{
    if (w.size() != 7)
        return std::nullopt;
    FileIdentity t;
    t.device = w[1].toULongLong();
    t.inode = w[2].toULongLong();
    // A "-" must not come back as time 0, because 0 is a valid time: timeKnown carries the
    // difference. For the size, -1 does the same.
    t.timeKnown = w[3] != "-";
    t.mtimeNs = t.timeKnown ? w[3].toLongLong() : 0;
    t.kind = w[4].toUInt();
    t.size = w[5] == "-" ? -1 : w[5].toLongLong();
    t.hostPath = decoded(w[6]);
    if (t.hostPath.isEmpty())
        return std::nullopt;
    return t;
}

// A key not listed here is ignored without failing the journal. The first line of the file ends up
// here too and is passed over that way. Roots add up, while for the other keys the last line wins.
void parseHeaderLine(RunHeader &h, const QByteArray &key, const QByteArray &value)
{
    if (key == "started")
        h.started = value.toLongLong();
    else if (key == "program")
        h.program = decodedText(value);
    else if (key == "action")
        h.action = decodedText(value);
    else if (key == "undoes")
        h.undoes = decodedText(value);
    else if (key == "root")
        h.roots << decodedText(value);
}

// A journal's text as a run. A line a kill cut short has no end of line and
// is left out.
std::optional<RunRecord> parseRun(const QByteArray &text)
{
    // The newline is part of the test, so a first line of "purlox98-run 10" does not pass for
    // "purlox98-run 1".
    if (!text.startsWith(kMagic + '\n'))
        return std::nullopt;
    RunRecord run;
    // Counts the bytes up to and including the last newline. The test above has found at least
    // one, so this is never 0.
    const qsizetype whole = text.lastIndexOf('\n') + 1;
    for (const QByteArray &line : text.first(whole).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space <= 0)
            continue;
        const QByteArray key = line.first(space);
        if (key == "file") {
            if (const auto f = parseFile(line.split(' ')))
                run.files << *f;
        } else if (key == "plan") {
            if (const auto t = parsePlan(line.split(' ')))
                run.planned << *t;
        } else if (key == "ended") {
            run.ended = true;
        } else {
            parseHeaderLine(run.header, key, line.mid(space + 1));
        }
    }
    return run;
}

// Why a journal or the folder of journals could not be read.
SysError unreadable(const QByteArray &path, int err)
{
    // An errno of 0 becomes EIO, so the error always carries a code.
    return SysError::of(err ? err : EIO, QString::fromLocal8Bit(path))
        .on(QStringLiteral("read"), path);
}

// A journal's text, or why it could not be read (ENOENT for a journal
// pruned meanwhile: it is no run any more).
Result<QByteArray> readText(const QByteArray &file, qsizetype limit = -1)
{
    UniqueFd fd(::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return unreadable(file, errno);
    // A negative limit reads the whole file. Otherwise one read takes at most limit bytes, and the
    // last line may be cut, which parseRun() allows for.
    if (limit < 0) {
        Result<QByteArray> all = readAll(fd.get());
        if (!all)
            return unreadable(file, all.error().code);
        return all;
    }
    QByteArray text(limit, Qt::Uninitialized);
    const ssize_t n = ::read(fd.get(), text.data(), size_t(limit));
    if (n < 0)
        return unreadable(file, errno);
    text.truncate(n);
    return text;
}

struct Listed
{
    qint64 id;
    QByteArray file;
};

// The journals of a folder by id, newest first. read fails when the folder
// could not be read to its end (the list is then short); a folder that is
// not there holds no run.
struct Listing
{
    QList<Listed> runs;
    SysResult read;
};

Listing listRuns(const QByteArray &dir)
{
    Listing listing;
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Once fdopendir() succeeds the descriptor belongs to d; when it fails the descriptor is still
    // ours and is closed by hand below. The error is built before that close, which could change
    // errno.
    UniqueDir d(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!d) {
        if (errno != ENOENT)
            listing.read = unreadable(dir, errno);
        if (fd >= 0)
            ::close(fd);
        return listing;
    }
    for (;;) {
        // readdir() returns null both at the end and on an error; only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent *e = ::readdir(d.get());
        if (!e) {
            if (errno)
                listing.read = unreadable(dir, errno);
            break;
        }
        const QByteArray name(e->d_name);
        if (!name.endsWith(kSuffix))
            continue;
        bool ok = false;
        // "12.run" gives 12. A name that is not a whole number above 0, such as "x.run" or
        // "0.run", is not taken as a journal.
        const qint64 id = name.chopped(kSuffix.size()).toLongLong(&ok);
        if (ok && id > 0)
            listing.runs.append({id, dir + '/' + name});
    }
    // The order is by number, not by name: 10 comes before 9, and open() relies on the first being
    // the highest.
    std::sort(listing.runs.begin(), listing.runs.end(),
              [](const Listed &a, const Listed &b) { return a.id > b.id; });
    return listing;
}

// Drops the journals of the list past what is kept (see RunJournal::prune).
void pruneListed(const QList<Listed> &runs, qint64 nowSecs)
{
    int kept = 0;
    for (const Listed &l : runs) {
        // The start is on the second line; the head of the file is enough.
        const auto run = parseRun(readText(l.file, 4096).value_or({}));
        // A journal that cannot be read or parsed has no known age, so it counts among the kept
        // ones and goes only once kKeptRuns newer ones are kept. A run that is too old is removed
        // without using up a place.
        const bool old = run && run->header.started < nowSecs - RunJournal::kKeptSecs;
        if (kept >= RunJournal::kKeptRuns || old)
            ::unlink(l.file.constData());
        else
            ++kept;
    }
}

} // namespace

RunFile RunFile::ofStat(const QByteArray &original, const QByteArray &trashDir,
                        const QByteArray &entry, const struct stat &st)
{
    RunFile f;
    f.original = original;
    f.trashDir = trashDir;
    f.entry = entry;
    f.device = quint64(st.st_dev);
    f.inode = quint64(st.st_ino);
    f.size = qint64(st.st_size);
    // Seconds and nanoseconds in one number: 5 s and 7 ns give 5000000007.
    f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.mode = quint32(st.st_mode);
    return f;
}

// Only the file type bits of the mode are compared, so a change of permissions does not make it
// another file.
bool RunFile::sameAs(const struct stat &st) const
{
    const RunFile now = ofStat({}, {}, {}, st);
    return now.device == device && now.inode == inode && now.size == size &&
           now.mtimeNs == mtimeNs && (now.mode & S_IFMT) == (mode & S_IFMT);
}

qint64 RunRecord::bytes() const
{
    qint64 total = 0;
    for (const RunFile &f : files)
        total += f.size;
    return total;
}

// A start time of 0 means now; one the caller has set is kept.
RunJournal::RunJournal(RunHeader header) : m_header(std::move(header))
{
    if (m_header.started == 0)
        m_header.started = std::time(nullptr);
}

// A run dropped without a call to finish() still gets its end line here. A killed process never
// comes this far.
RunJournal::~RunJournal()
{
    finish();
}

// A relative XDG_STATE_HOME is ignored like an unset one. An empty result means there is no place
// for journals, and callers must allow for it.
QByteArray RunJournal::runsDir()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    if (!state.startsWith('/')) {
        // No home, no journal: never a folder made at "/.local" or below
        // the working folder.
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return {};
        state = home + "/.local/state";
    }
    return state + "/purlox98/runs";
}

// The next free id: one past the newest, taken with O_EXCL so two programs
// running at once never share one.
bool RunJournal::open()
{
    // After a failure to create the journal, m_recording is set and no later call tries again.
    // With the file open, this returns at once, so flush() and write() may both call it.
    if (m_fd.valid() || !m_recording)
        return m_fd.valid();
    const QByteArray dir = runsDir();
    if (dir.isEmpty()) {
        fail("$XDG_STATE_HOME", ENOENT);
        return false;
    }
    if (const int err = makePath(dir)) {
        fail(dir, err);
        return false;
    }
    // An id is never guessed: a listing that failed could give one below
    // older runs, and the newest run would no longer be the last one made.
    Listing listed = listRuns(dir);
    if (!listed.read) {
        fail(dir, listed.read.error().code);
        return false;
    }
    QList<Listed> &runs = listed.runs;
    // With 41 as the newest, 42 is tried first. If another program has just taken it, open fails
    // with EEXIST and 43 is next; any other error ends the search.
    qint64 id = runs.isEmpty() ? 1 : runs.first().id + 1;
    for (int tries = 0; tries < 100 && !m_fd.valid(); ++tries, ++id) {
        m_path = dir + '/' + num(id) + kSuffix;
        m_fd.reset(::open(m_path.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd.valid() && errno != EEXIST)
            break;
        if (m_fd.valid())
            m_id = QString::number(id);
    }
    if (!m_fd.valid()) {
        fail(m_path, errno);
        return false;
    }
    // The lines already waiting in m_buffer must come after the header, hence the prepend.
    m_buffer.prepend(headerText(m_header));
    runs.prepend({m_id.toLongLong(), m_path}); // this run counts among those kept
    // The header of this run is still in m_buffer, so its file is empty here. parseRun() finds no
    // run in it, and it is kept as the first in the list.
    pruneListed(runs, m_header.started);
    return true;
}

void RunJournal::write(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !open())
        return;
    // The trash goes on; only its record is short.
    if (const SysResult written = writeAll(m_fd.get(), bytes); !written)
        fail(m_path, written.error().code ? written.error().code : EIO);
}

void RunJournal::fail(const QByteArray &what, int err)
{
    // Only the first failure is kept; later ones are often just its result.
    if (m_recording)
        m_recording =
            SysError::of(err, QString::fromLocal8Bit(what)).on(QStringLiteral("write"), what);
}

void RunJournal::plan(const QList<FileIdentity> &targets, qsizetype index)
{
    if (m_finished)
        return;
    if (index == 0)
        m_plannedTo = 0;
    // With 600 targets, index 0 plans 0 to 255, calls for 1 to 255 return here, 256 plans up to
    // 511 and 512 plans the last 88.
    if (index < m_plannedTo)
        return;
    const qsizetype end = std::min(targets.size(), index + kBatch);
    for (qsizetype i = index; i < end; ++i)
        m_buffer += planLine(targets[i]);
    m_plannedTo = end;
    // The plan has to be written before the caller moves the first of these files. Records still
    // waiting from the batch before go out in the same write, ahead of it.
    flush();
}

void RunJournal::add(const RunFile &file)
{
    if (m_finished)
        return;
    m_buffer += fileLine(file);
    ++m_recorded;
    if (m_recorded % kBatch == 0)
        flush();
}

void RunJournal::flush()
{
    if (m_buffer.isEmpty())
        return;
    // open() must run before the swap below, since it puts the header into m_buffer. When there is
    // no journal the lines are dropped, so the buffer does not grow through a long run.
    if (!open())
        return m_buffer.clear();
    QByteArray bytes;
    bytes.swap(m_buffer);
    write(bytes);
}

void RunJournal::finish()
{
    if (m_finished)
        return;
    // Set first, so a second call, such as the one from the destructor, does nothing.
    m_finished = true;
    if (m_recorded == 0) {
        // Nothing moved: no journal (its planned files, if any, stayed put).
        m_buffer.clear();
        if (m_fd.valid()) {
            m_fd.reset();
            ::unlink(m_path.constData());
        }
        return;
    }
    // Goes behind any records still in the buffer, so the end is the last line written.
    m_buffer += "ended " + num(qint64(std::time(nullptr))) + '\n';
    flush();
    m_fd.reset();
}

RunJournal::Runs RunJournal::readAll()
{
    // With no folder for journals the path is empty, open() gives ENOENT, and the result is an
    // empty list without an error.
    const Listing listed = listRuns(runsDir());
    Runs all{{}, listed.read};
    for (const Listed &l : listed.runs) {
        const Result<QByteArray> text = readText(l.file);
        // A journal gone since the listing (ENOENT) is no error. A failure of the listing itself
        // comes first and is not replaced by that of a journal.
        if (!text && text.error().code != ENOENT && all.read)
            all.read = text.error();
        auto run = parseRun(text.value_or({}));
        if (run) {
            run->id = QString::number(l.id);
            run->file = l.file;
            all.runs << *run;
        }
    }
    return all;
}

namespace {

// Whether a journal's last line is its end ("ended <time>").
bool endedJournal(const QByteArray &file)
{
    UniqueFd fd(::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return false;
    char tail[64];
    // The end line is far shorter than 64 bytes, so the tail holds all of it. A file of 1000 bytes
    // is read from 936, a shorter one than the buffer from 0.
    const off_t from = std::max<off_t>(0, st.st_size - off_t(sizeof tail));
    const ssize_t n = ::pread(fd.get(), tail, sizeof tail, from);
    return n > 0 && QByteArray(tail, n).contains("\nended ");
}

} // namespace

QHash<QByteArray, RunJournal::KilledPlan> RunJournal::killedPlans()
{
    QHash<QByteArray, KilledPlan> plans;
    for (const Listed &l : listRuns(runsDir()).runs) {
        // This is only a shortcut past long finished journals. When the look fails, the journal is
        // read whole and run->ended decides.
        if (endedJournal(l.file))
            continue;
        const auto run = parseRun(readText(l.file).value_or({}));
        if (!run || run->ended)
            continue;
        for (const FileIdentity &t : run->planned) {
            // Journals come newest first, so the identity kept for a path is that of the newest
            // such run, while the start time moves back to the earliest.
            auto it = plans.find(t.hostPath);
            if (it == plans.end())
                plans.insert(t.hostPath, {t, run->header.started});
            else
                it->started = std::min(it->started, run->header.started);
        }
    }
    return plans;
}

void RunJournal::prune(const QByteArray &dir, qint64 nowSecs)
{
    const Listing listed = listRuns(dir);
    // Nothing is dropped on the strength of a listing that broke off.
    if (listed.read)
        pruneListed(listed.runs, nowSecs);
}
