#pragma once

#include "platform/deletion/deletebatchresult.h"
#include "platform/deletion/deleteoutcome.h"
#include "platform/deletion/fileidentity.h"
#include "platform/deletion/safeunlink.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QList>
#include <QString>
#include <QtGlobal>

class RunJournal;
class Trash;

// Deletes a batch of listed files, into the trash or for good: the one engine
// behind both the window and the command-line tool. A batch is one operation
// to the user: it asks nothing, reports progress per file, can be cancelled
// between files, and names every file it left.
class FileDeleter
{
public:
    enum Method
    {
        MoveToTrash,
        DeleteForGood
    };
    using Progress = std::function<void(qsizetype done, qsizetype total, const FileIdentity &)>;

    explicit FileDeleter(Method method);
    // Uses the given trash (tests hand in one with a seam); it must outlive
    // this object.
    FileDeleter(Method method, Trash *trash);
    ~FileDeleter();

    // Called before each file with the number already done, and once at the
    // end with done == total. The caller throttles repaints itself.
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Checked before each file; once set, the rest of the batch is skipped.
    void setCancelFlag(const std::atomic_bool *flag) { m_cancel = flag; }
    // Threads a large plain delete may use (1: the calling thread only).
    // Moving to the trash always takes one file after another: the trash's
    // names and records are shared by the whole batch.
    void setJobs(int jobs) { m_jobs = qBound(1, jobs, kMaxJobs); }
    // Records every file moved to the trash there (see RunJournal); it must
    // outlive the runs. A plain delete records nothing: it cannot be undone.
    void setJournal(RunJournal *journal);

    // Removing names from one file system's journal gains little past this.
    static constexpr int kMaxJobs = 8;
    // A plain delete of fewer files runs on the calling thread.
    static constexpr qsizetype kParallelFrom = 64;
    static int defaultJobs();

    DeleteBatchResult run(const QList<FileIdentity> &targets);

private:
    DeleteOutcome deleteOne(const FileIdentity &target);
    DeleteBatchResult runInParallel(const QList<FileIdentity> &targets);

    Method m_method;
    ParentCache m_parents;
    std::unique_ptr<Trash> m_ownTrash;
    Trash *m_trash = nullptr;
    RunJournal *m_journal = nullptr;
    Progress m_progress;
    const std::atomic_bool *m_cancel = nullptr;
    int m_jobs = defaultJobs();
};
