#include "platform/deletion/filedelete.h"

#include "platform/deletion/runjournal.h"
#include "platform/deletion/safeunlink.h"
#include "platform/deletion/trash.h"
#include "platform/posix/fdtable.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The same entry listed twice (same name and same inode) is deleted once;
// hard links listed under different names are separate entries to remove.
struct EntryKey
{
    QByteArray path;
    quint64 device;
    quint64 inode;
    friend bool operator==(const EntryKey &, const EntryKey &) = default;
};

size_t qHash(const EntryKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.device, key.inode);
}

void count(DeleteBatchResult &result, const DeleteOutcome &outcome)
{
    switch (outcome.status) {
    case DeleteOutcome::Deleted:
        ++result.deleted;
        break;
    case DeleteOutcome::Gone:
        ++result.gone;
        break;
    case DeleteOutcome::Failed:
        ++result.failed;
        break;
    case DeleteOutcome::Skipped:
        ++result.skipped;
        break;
    }
}

// For each target, the index of an earlier listing of the same entry, or -1.
QList<qsizetype> earlierListings(const QList<FileIdentity> &targets)
{
    QList<qsizetype> earlier(targets.size(), -1);
    QHash<EntryKey, qsizetype> first;
    first.reserve(targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const FileIdentity &t = targets[i];
        const EntryKey key{t.hostPath, t.device, t.inode};
        const auto it = first.constFind(key);
        if (it == first.cend())
            first.insert(key, i);
        else
            earlier[i] = it.value();
    }
    return earlier;
}

// The one rule for an entry listed twice, wherever the batch ran: it is tried
// once, and the later listing is Gone when the first went, else it has the
// first's outcome (Failed, changed, or Skipped when the first was never
// tried). Then every outcome is counted.
void settleBatch(DeleteBatchResult &result, const QList<qsizetype> &earlier)
{
    for (qsizetype i = 0; i < result.outcomes.size(); ++i) {
        DeleteOutcome &outcome = result.outcomes[i];
        if (earlier[i] >= 0) {
            const DeleteOutcome &first = result.outcomes[earlier[i]];
            outcome = first.status == DeleteOutcome::Deleted ? DeleteOutcome::gone() : first;
        }
        count(result, outcome);
    }
}

SafeParent::Options parentOptions(FileDeleter::Method method)
{
    // The trash to use depends on the file system's top folder.
    return method == FileDeleter::MoveToTrash ? SafeParent::FindMountTop : SafeParent::Plain;
}

} // namespace

FileDeleter::FileDeleter(Method method) : m_method(method), m_parents(parentOptions(method))
{
    if (method == MoveToTrash) {
        m_ownTrash = std::make_unique<Trash>();
        m_trash = m_ownTrash.get();
    }
}

FileDeleter::FileDeleter(Method method, Trash *trash)
    : m_method(method), m_parents(parentOptions(method)), m_trash(trash)
{
}

FileDeleter::~FileDeleter() = default;

void FileDeleter::setJournal(RunJournal *journal)
{
    if (m_method != MoveToTrash)
        return;
    m_journal = journal;
    m_trash->setJournal(journal);
}

int FileDeleter::defaultJobs()
{
    return qBound(1, int(std::thread::hardware_concurrency()), kMaxJobs);
}

DeleteOutcome FileDeleter::deleteOne(const FileIdentity &target)
{
    const Result<const SafeParent *> parent = m_parents.open(target.hostPath);
    if (!parent)
        return DeleteOutcome::ofParentError(parent.error());
    if (m_method == DeleteForGood)
        return safeUnlink(**parent, target);
    return m_trash->moveToTrash(**parent, target);
}

DeleteBatchResult FileDeleter::run(const QList<FileIdentity> &targets)
{
    if (m_method == DeleteForGood && m_jobs > 1 && targets.size() >= kParallelFrom)
        return runInParallel(targets);
    DeleteBatchResult result;
    result.outcomes.resize(targets.size());
    const QList<qsizetype> earlier = earlierListings(targets);
    const qsizetype total = targets.size();
    for (qsizetype i = 0; i < total; ++i) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true; // the rest stay Skipped
            break;
        }
        if (m_progress)
            m_progress(i, total, targets[i]);
        if (earlier[i] >= 0)
            continue;
        if (m_journal)
            m_journal->plan(targets, i);
        result.outcomes[i] = deleteOne(targets[i]);
    }
    settleBatch(result, earlier);
    if (m_journal)
        m_journal->flush();
    if (m_progress && !result.cancelled && total > 0)
        m_progress(total, total, targets.last());
    return result;
}

namespace {

// Targets are handed out in runs of neighbours: a batch lists a folder's
// files together, so one thread's kept folders serve its whole run.
constexpr qsizetype kRun = 32;

// What the threads of one plain-delete batch share: the next run to take,
// how many files are done, and the first exception a thread met.
class ParallelBatch
{
public:
    ParallelBatch(const QList<FileIdentity> &targets, const QList<qsizetype> &earlier,
                  QList<DeleteOutcome> &outcomes, const std::atomic_bool *cancel)
        : m_targets(targets), m_earlier(earlier), m_outcomes(outcomes.data()), m_cancel(cancel)
    {
    }

    // Runs the batch on up to jobs threads (on the calling one when no
    // thread can be had) and reports progress from the calling thread until
    // every thread is done; then rethrows the first exception one met.
    void run(int jobs, const FileDeleter::Progress &progress)
    {
        {
            std::vector<std::jthread> threads;
            threads.reserve(size_t(jobs));
            int started = 0;
            {
                const std::lock_guard<std::mutex> hold(m_lock);
                m_running = jobs;
            }
            try {
                for (; started < jobs; ++started)
                    threads.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                // No more threads to be had: those started take the whole batch.
            }
            std::unique_lock<std::mutex> hold(m_lock);
            m_running -= jobs - started;
            if (started == 0) {
                m_running = 1;
                hold.unlock();
                work();
                hold.lock();
            }
            reportUntilDone(hold, progress);
        }
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    bool cancelled() const { return m_cancelled; }

private:
    // One thread's share: runs of neighbours until none is left, with
    // folders of its own kept open. A later listing of an entry is left to
    // settleBatch.
    void work()
    {
        const qsizetype total = m_targets.size();
        try {
            ParentCache parents;
            for (qsizetype from; (from = m_next.fetch_add(kRun)) < total;) {
                for (qsizetype i = from; i < std::min(total, from + kRun); ++i) {
                    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                        m_cancelled = true;
                        m_next = total;
                        break;
                    }
                    if (m_earlier[i] < 0)
                        m_outcomes[i] = safeUnlink(parents, m_targets[i]);
                    m_done.fetch_add(1, std::memory_order_relaxed);
                }
            }
        } catch (...) {
            m_next = total;
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!m_failure)
                m_failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(m_lock);
        --m_running;
        m_finished.notify_all();
    }

    void reportUntilDone(std::unique_lock<std::mutex> &hold, const FileDeleter::Progress &progress)
    {
        const qsizetype total = m_targets.size();
        while (m_running > 0) {
            m_finished.wait_for(hold, std::chrono::milliseconds(20));
            const qsizetype now = m_done.load(std::memory_order_relaxed);
            if (progress && m_running > 0 && now < total) {
                hold.unlock();
                progress(now, total, m_targets[now]);
                hold.lock();
            }
        }
    }

    const QList<FileIdentity> &m_targets;
    const QList<qsizetype> &m_earlier;
    DeleteOutcome *m_outcomes;
    const std::atomic_bool *m_cancel;
    std::atomic<qsizetype> m_next{0};
    std::atomic<qsizetype> m_done{0};
    std::atomic_bool m_cancelled{false};
    std::mutex m_lock;
    std::condition_variable m_finished;
    int m_running = 0; // under m_lock
    std::exception_ptr m_failure;
};

} // namespace

// The same batch on several threads, each with folders of its own kept
// open. The outcomes are those of one file after another (settleBatch):
// files not yet taken when the cancel flag is seen are Skipped, and the
// progress is reported from the calling thread.
DeleteBatchResult FileDeleter::runInParallel(const QList<FileIdentity> &targets)
{
    const qsizetype total = targets.size();
    DeleteBatchResult result;
    result.outcomes.resize(total);
    const QList<qsizetype> earlier = earlierListings(targets);
    const int jobs = int(std::min<qsizetype>(m_jobs, (total + kRun - 1) / kRun));
    reserveDescriptorSlots(jobs * int(ParentCache::kMaxKept + 2) + 64);
    if (m_progress)
        m_progress(0, total, targets.first()); // a cancel here keeps every file
    ParallelBatch batch(targets, earlier, result.outcomes, m_cancel);
    batch.run(jobs, m_progress);
    settleBatch(result, earlier);
    result.cancelled = batch.cancelled();
    if (m_progress && !result.cancelled)
        m_progress(total, total, targets.last());
    return result;
}
