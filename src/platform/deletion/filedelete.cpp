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
    DeleteOutcome failure;
    const SafeParent *parent = m_parents.open(target.hostPath, &failure);
    if (!parent)
        return failure;
    if (m_method == DeleteForGood)
        return safeUnlink(*parent, target);
    return m_trash->moveToTrash(*parent, target);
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
    DeleteOutcome *outcomes = result.outcomes.data();

    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::atomic_bool cancelled{false};
    std::mutex lock;
    std::condition_variable finished;
    int running = 0;
    std::exception_ptr failure;

    auto work = [&] {
        try {
            ParentCache parents;
            for (qsizetype from; (from = next.fetch_add(kRun)) < total;) {
                for (qsizetype i = from; i < std::min(total, from + kRun); ++i) {
                    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
                        cancelled = true;
                        next = total;
                        break;
                    }
                    if (earlier[i] < 0)
                        outcomes[i] = safeUnlink(parents, targets[i]);
                    done.fetch_add(1, std::memory_order_relaxed);
                }
            }
        } catch (...) {
            next = total;
            const std::lock_guard<std::mutex> hold(lock);
            if (!failure)
                failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> hold(lock);
        --running;
        finished.notify_all();
    };

    const int jobs = int(std::min<qsizetype>(m_jobs, (total + kRun - 1) / kRun));
    reserveDescriptorSlots(jobs * int(ParentCache::kMaxKept + 2) + 64);
    if (m_progress)
        m_progress(0, total, targets.first()); // a cancel here keeps every file
    {
        std::vector<std::jthread> threads;
        threads.reserve(size_t(jobs));
        running = jobs;
        int started = 0;
        try {
            for (; started < jobs; ++started)
                threads.emplace_back(work);
        } catch (const std::system_error &) {
            // No more threads to be had: those started take the whole batch.
        }
        std::unique_lock<std::mutex> hold(lock);
        running -= jobs - started;
        if (started == 0) {
            running = 1;
            hold.unlock();
            work();
            hold.lock();
        }
        while (running > 0) {
            finished.wait_for(hold, std::chrono::milliseconds(20));
            const qsizetype now = done.load(std::memory_order_relaxed);
            if (m_progress && running > 0 && now < total) {
                hold.unlock();
                m_progress(now, total, targets[now]);
                hold.lock();
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    settleBatch(result, earlier);
    result.cancelled = cancelled;
    if (m_progress && !result.cancelled)
        m_progress(total, total, targets.last());
    return result;
}
