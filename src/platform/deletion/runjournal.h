#pragma once

#include "platform/deletion/fileidentity.h"
#include "platform/posix/uniquefd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct stat;

// One file a run moved to the trash (or, in an undo, put back): where it came
// from, the trash folder and the name it has in files/ there, and what it was
// (device, inode, size, time), so a later undo can tell it from anything that
// took its place.
struct RunFile
{
    QByteArray original; // absolute host path, bytes
    QByteArray trashDir; // the trash folder (with files/ and info/)
    QByteArray entry;    // its name in files/
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint32 mode = 0; // st_mode

    static RunFile ofStat(const QByteArray &original, const QByteArray &trashDir,
                          const QByteArray &entry, const struct stat &st);
    // The same file: device, inode, size and time equal (kind too).
    bool sameAs(const struct stat &st) const;
};

// What a run was: when it started, which program ran it, what it did ("trash"
// or "undo") and on which folders (the roots given, or the folder mask).
struct RunHeader
{
    qint64 started = 0; // seconds since the epoch
    QString program;
    QString action = QStringLiteral("trash");
    QStringList roots;
    QString undoes; // the run an undo put back
};

// One recorded run as read back.
struct RunRecord
{
    QString id;
    QByteArray file; // the journal's own path
    RunHeader header;
    QList<RunFile> files;
    // The run ended normally. A run that was killed may have moved files
    // of its last batch that no record names yet: `planned` lists them with
    // what they were before the move, and findPlanned() looks for them.
    bool ended = false;
    QList<FileIdentity> planned;

    qint64 bytes() const;
};

// The journal of one run, under $XDG_STATE_HOME/purlox98/runs/ (default
// ~/.local/state/purlox98/runs/), one file per run named by its id.
//
// It is written in batches, never per file. Before a batch of files is
// moved, the files it is about to try are written as planned (their paths
// and identities, one write); the records of the files that did move follow
// with the next batch or at the end. A run killed at any instant has
// recorded every file it moved, or planned it: an undo finds a planned file
// in the trash by its inode and checks it, so nothing is put back that was
// not moved, and nothing moved is missed. The file is created with the first
// batch, and removed at the end when the run moved nothing.
class RunJournal
{
public:
    explicit RunJournal(RunHeader header);
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // Called before targets[index] is tried: when it is past the files
    // already planned, the next batch from it is written as planned. Index 0
    // starts a new list (a run may hand over several).
    void plan(const QList<FileIdentity> &targets, qsizetype index);
    void add(const RunFile &file);
    // Writes what is buffered (the end of a batch of the caller's).
    void flush();
    // Writes the end and closes; nothing can be added after.
    void finish();

    const QString &id() const { return m_id; }
    // Fails, with the first write that did not go (the folder or journal and
    // the errno), when the run could not be recorded whole. The trash goes on
    // either way.
    const SysResult &recording() const { return m_recording; }
    qsizetype recorded() const { return m_recorded; }

    static constexpr qsizetype kBatch = 256;
    // How many runs are kept, and for how long.
    static constexpr int kKeptRuns = 100;
    static constexpr qint64 kKeptSecs = 90 * 86400;

    static QByteArray runsDir();
    // Every recorded run, newest first. When the folder or a journal in it
    // could not be read, read fails with the first of them (its path and the
    // errno) and runs holds what could be read.
    struct Runs
    {
        QList<RunRecord> runs;
        SysResult read;
    };
    static Runs readAll();
    // What the runs that were killed (no end written) had planned, by
    // original path: the file as it was and when its run began (the earliest,
    // when several planned it). Only such a run can have left a trash record
    // of ours whose file never arrived. A journal that ended is known by its
    // last line and not read further.
    struct KilledPlan
    {
        FileIdentity file;
        qint64 started = 0;
    };
    static QHash<QByteArray, KilledPlan> killedPlans();
    // Drops runs older than kKeptSecs at nowSecs and all but the newest
    // kKeptRuns. Only the journals go; trash entries are never touched.
    static void prune(const QByteArray &dir, qint64 nowSecs);

private:
    bool open();
    void write(const QByteArray &bytes);
    void fail(const QByteArray &what, int err);

    RunHeader m_header;
    QString m_id;
    QByteArray m_path;
    UniqueFd m_fd;
    QByteArray m_buffer;
    qsizetype m_plannedTo = 0; // targets before this index are planned
    qsizetype m_recorded = 0;
    SysResult m_recording;
    bool m_finished = false;
};
