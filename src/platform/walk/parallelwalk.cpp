#include "platform/walk/parallelwalk.h"

#include "core/walksink.h"
#include "platform/posix/fdtable.h"
#include "platform/posix/sameentry.h"
#include "platform/posix/uniquefd.h"
#include "platform/walk/walkpacer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum State
{
    Queued,
    Reading,
    Done
};

struct Node
{
    Node *parent = nullptr;
    std::string name; // the folder's own name (host bytes), "" for the root
    quint64 dev = 0;
    quint64 ino = 0;
    // Open from the end of its reading until its last sub-folder has been
    // opened from it; invalid otherwise (its sub-folders are then opened by
    // path). The root's is the walk's root descriptor, open to the end.
    UniqueFd fd;
    std::atomic<int> state{Queued};
    bool counted = false; // taken by a reader: counts as read ahead until reported
    long held = 0;        // matches counted in ParallelWalk::m_held for it, by its reader
    std::atomic<std::size_t> untaken{0}; // sub-folders not yet opened
    // Filled by the reader:
    int error = 0;                     // errno when the folder could not be opened
    std::vector<ReadFailure> failures; // what its read could not look at
    std::string names;                 // of the matches
    std::vector<MatchRecord> matches;
    std::vector<std::unique_ptr<Node>> children;
};

// The reader threads, started as the walk finds work for them. However the
// walk ends (done, stopped, or an exception from the sink on its way to the
// caller), every reader is told to stop before any is joined, so none keeps
// reading while another is waited for; once that has begun no reader starts.
class ReaderThreads
{
public:
    using Body = std::function<void(std::stop_token)>;

    explicit ReaderThreads(Body body) : m_body(std::move(body)) {}
    ReaderThreads(const ReaderThreads &) = delete;
    ReaderThreads &operator=(const ReaderThreads &) = delete;
    ~ReaderThreads()
    {
        std::vector<std::jthread> threads;
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
            for (std::jthread &t : m_threads)
                t.request_stop();
            threads.swap(m_threads);
        }
        threads.clear(); // joins
    }

    void start(int count)
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < count && !m_closing; ++i)
            m_threads.emplace_back(m_body);
    }

private:
    Body m_body;
    std::mutex m_mutex;
    std::vector<std::jthread> m_threads;
    bool m_closing = false;
};

constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens a folder below the root by its relative path; a path too long for one
// call is opened a stretch at a time. The final identity check catches a
// folder replaced (or a parent swapped for a link) since it was listed.
UniqueFd openBelow(int rootFd, const std::string &relative, quint64 dev, quint64 ino)
{
    UniqueFd fd;
    if (relative.size() < PATH_MAX - 1) {
        fd.reset(::openat(rootFd, relative.c_str(), OpenFlags));
    } else {
        std::size_t pos = 0;
        while (pos < relative.size()) {
            std::size_t end = std::min(relative.size(), pos + PATH_MAX / 2);
            if (end < relative.size()) {
                const std::size_t slash = relative.rfind('/', end);
                if (slash == std::string::npos || slash <= pos) {
                    fd.reset();
                    break;
                }
                end = slash;
            }
            const std::string piece = relative.substr(pos, end - pos);
            fd = UniqueFd(::openat(fd.valid() ? fd.get() : rootFd, piece.c_str(), OpenFlags));
            if (!fd.valid())
                break;
            pos = end + 1;
        }
    }
    if (fd.valid() && !sameEntry(fd.get(), dev, ino)) {
        fd.reset();
        errno = ENOENT; // not where it was: gone from the walk's tree
    }
    return fd;
}

// Folder descriptors the readers may keep open for the sub-folders still to
// be opened from them: half of what the process may open beyond a reserve.
// Beyond it a folder is closed once read and its sub-folders are opened by
// their paths from the root.
int openBudget()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
        return 4096;
    const long spare = long(r.rlim_cur) - 64;
    return int(std::clamp(spare / 2, 8L, 4096L));
}

class ParallelWalk
{
public:
    ParallelWalk(const WalkContext &context, UniqueFd rootFd, const QByteArray &rootHost,
                 WalkSink &sink)
        : m_context(context), m_rootFd(rootFd.get()), m_sink(sink), m_pacer(sink),
          m_reporter(context), m_budget(openBudget()),
          m_aheadLimit(std::max(1, context.options.readAhead)), m_resumeAt(m_aheadLimit / 2),
          m_matchLimit(std::max(1, context.options.matchesAhead)), m_top(std::make_unique<Node>())
    {
        m_top->fd = std::move(rootFd);
        m_host.assign(rootHost.constData(), std::size_t(rootHost.size()));
        if (m_host.empty() || m_host.back() != '/')
            m_host += '/';
    }
    ~ParallelWalk();

    void run(const QString &root, int jobs);

private:
    struct Scratch
    {
        FolderReader reader;
        std::string folderNames;
        std::vector<SubFolder> subs;
    };
    struct Frame
    {
        Node *node;
        std::size_t next;
        qsizetype windowsLength; // trailing '\' included
        std::size_t hostLength;  // trailing '/' included
    };

    // A reader's: stops with the walk, and counts the matches it holds.
    class ReaderHook : public ReadHook
    {
    public:
        ReaderHook(ParallelWalk &walk, std::stop_token stop) : m_walk(walk), m_stop(std::move(stop))
        {
        }
        void start(Node &node) { m_node = &node; }
        bool beforeMatch() override
        {
            if (++m_unsettled >= kSettleEvery)
                settle();
            return !m_stop.stop_requested();
        }
        // Adds what was counted since the last time to the walk's total, and
        // waits while that is over the limit.
        void settle()
        {
            m_walk.hold(*m_node, m_unsettled, m_stop);
            m_unsettled = 0;
        }

    private:
        static constexpr long kSettleEvery = 256;
        ParallelWalk &m_walk;
        std::stop_token m_stop;
        Node *m_node = nullptr;
        long m_unsettled = 0;
    };

    class ReporterHook : public ReadHook
    {
    public:
        explicit ReporterHook(ParallelWalk &walk) : m_walk(walk) {}
        bool beforeMatch() override { return !m_walk.m_sink.stopRequested(); }
        void tick() override { m_walk.m_pacer.maybePump(); }

    private:
        ParallelWalk &m_walk;
    };

    void worker(std::stop_token stop);
    void hold(Node &node, long matches, const std::stop_token &stop);
    bool mayTake();
    void reported(Node &node);
    UniqueFd open(Node &node);
    void readNode(Node &node, Scratch &scratch, ReadHook &hook);
    void finished(Node &node, bool byReader);
    void take(std::vector<Node *> &taken);
    void readFolders(std::stop_token stop, std::vector<Node *> &taken);
    void readerFailed(const std::vector<Node *> &taken, std::exception_ptr failure);
    void rethrowReaderFailure();
    void waitFor(Node &node);
    bool visit(Node &node);
    void reportUnreadable(int error);

    const WalkContext &m_context;
    int m_rootFd; // owned by the root's node
    WalkSink &m_sink;
    WalkPacer m_pacer;
    MatchReporter m_reporter;
    Scratch m_scratch; // the reporter's own, for folders it reads itself
    const int m_budget;
    std::atomic<int> m_open{0}; // folder fds kept open for sub-folders
    // Folders taken by readers and not yet reported, at most m_aheadLimit: a
    // reporter slowed down by its sink does not leave the readers piling up
    // folders and their matches in memory.
    // Readers held back resume only once the reporter is down to m_resumeAt:
    // in batches, not one wake-up for each folder reported.
    const int m_aheadLimit;
    const int m_resumeAt;
    std::atomic<int> m_ahead{0};
    bool m_heldBack = false; // under the lock
    // Matches in folders taken by readers and not yet reported (counted a
    // few hundred at a time), held at about m_matchLimit.
    const long m_matchLimit;
    std::atomic<long> m_held{0};
    std::atomic<int> m_waitingForRoom{0};
    std::condition_variable m_room; // readers over the match limit
    std::unique_ptr<Node> m_top;

    std::mutex m_mutex;
    std::condition_variable m_work; // readers: a folder to read, or the end
    std::condition_variable m_done; // the reporter: the folder it waits for is read
    // Folders not yet read, as a stack: the first sub-folder of the folder read
    // last is on top, so readers run depth first near where the reporter is.
    std::vector<Node *> m_queue;
    int m_idle = 0;    // readers waiting for work
    int m_started = 0; // readers started or about to be
    int m_jobs = 1;    // at most this many
    ReaderThreads *m_readers = nullptr;
    // A reader more is started for each this many folders waiting.
    static constexpr int FoldersPerReader = 4;
    // A reader takes at most this many folders in one hand-off.
    static constexpr std::size_t MaxTaken = 16;
    const Node *m_awaited = nullptr; // the folder the reporter waits for
    // What a reader could not go on from (no memory, say): the walk ends with
    // it at the reporter's next folder.
    std::exception_ptr m_readerFailure;
    std::atomic_bool m_readerFailed{false};

    // The reporter's position.
    std::vector<Frame> m_path;
    QString m_windows;
    std::string m_host;
};

ParallelWalk::~ParallelWalk()
{
    // What a walk that ended early left of the tree goes a node at a time,
    // not by recursion as deep as the tree (each node closes its own fd).
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(m_top));
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        for (auto &c : n->children)
            pending.push_back(std::move(c));
    }
}

// Opens a folder from its parent's descriptor, or, when the parent was not
// kept open, by its path from the root. The parent is closed when its last
// sub-folder has been taken.
UniqueFd ParallelWalk::open(Node &node)
{
    Node *parent = node.parent;
    UniqueFd fd;
    if (parent->fd.valid()) {
        // Relative to the parent's fd and never through a link: whatever is
        // opened lies inside the tree, even if the folder was replaced meanwhile.
        fd.reset(::openat(parent->fd.get(), node.name.c_str(), OpenFlags));
    } else {
        std::vector<const Node *> chain;
        for (const Node *n = &node; n->parent; n = n->parent)
            chain.push_back(n);
        std::string relative;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!relative.empty())
                relative += '/';
            relative += (*it)->name;
        }
        fd = openBelow(m_rootFd, relative, node.dev, node.ino);
    }
    const int openError = fd.valid() ? 0 : errno;
    if (parent->untaken.fetch_sub(1, std::memory_order_acq_rel) == 1 && parent->fd.valid() &&
        parent->parent) {
        parent->fd.reset();
        m_open.fetch_sub(1, std::memory_order_relaxed);
    }
    errno = openError; // for the caller's report, whatever the close did
    return fd;
}

void ParallelWalk::readNode(Node &node, Scratch &scratch, ReadHook &hook)
{
    errno = 0;
    // The root is read through the walk's own descriptor.
    UniqueFd opened = node.parent ? open(node) : UniqueFd();
    const int fd = node.parent ? opened.get() : m_rootFd;
    if (fd < 0) {
        node.error = errno ? errno : EIO;
        return; // unreadable: counted and shown, nothing in it
    }
    scratch.folderNames.clear();
    scratch.subs.clear();
    scratch.reader.read(fd, m_context, node.names, node.matches, scratch.folderNames, scratch.subs,
                        hook);
    node.failures = scratch.reader.takeFailures();
    node.children.reserve(scratch.subs.size());
    for (const SubFolder &s : scratch.subs) {
        auto child = std::make_unique<Node>();
        child->parent = &node;
        child->name.assign(scratch.folderNames, s.nameOffset, s.nameLength);
        child->dev = s.dev;
        child->ino = s.ino;
        node.children.push_back(std::move(child));
    }
    // Kept open for the sub-folders while the budget allows, else closed here.
    if (node.parent && !node.children.empty()) {
        if (m_open.fetch_add(1, std::memory_order_relaxed) < m_budget)
            node.fd = std::move(opened);
        else
            m_open.fetch_sub(1, std::memory_order_relaxed);
    }
    node.untaken.store(node.children.size(), std::memory_order_relaxed);
}

// A folder has been read (by a reader or by the reporter): its sub-folders go
// on the stack.
void ParallelWalk::finished(Node &node, bool byReader)
{
    int more = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            m_queue.push_back(it->get());
        // Wake only whom there is something for: a reader that finished takes
        // the next folder itself, so one waits for the rest of the stack, and
        // the reporter only when it waits for this very folder. A chain of
        // single folders thus wakes no one.
        const bool awaited = m_awaited == &node;
        const std::size_t queued = m_queue.size() - (byReader && !m_queue.empty() ? 1 : 0);
        const std::size_t wake = std::min({node.children.size(), std::size_t(m_idle), queued});
        // More readers only while the stack holds more than their share of
        // folders: a tree of few or deep folders keeps to a few threads.
        if (m_idle == 0 && m_started < m_jobs)
            more = std::min(m_jobs - m_started, int(queued / FoldersPerReader) - m_started);
        more = std::max(more, 0);
        m_started += more;
        // Last: once it reads Done the reporter may go on without the lock
        // and free the folder with its sub-tree.
        node.state.store(Done, std::memory_order_release);
        if (awaited)
            m_done.notify_one();
        for (std::size_t i = 0; i < wake; ++i)
            m_work.notify_one();
    }
    if (more > 0)
        m_readers->start(more);
}

// Whether a reader may take another folder (under the lock).
bool ParallelWalk::mayTake()
{
    if (m_queue.empty() || m_heldBack)
        return false;
    if (m_ahead.load(std::memory_order_relaxed) < m_aheadLimit)
        return true;
    m_heldBack = true;
    return false;
}

void ParallelWalk::worker(std::stop_token stop)
{
    std::vector<Node *> taken; // folders taken and not yet read, in walk order
    try {
        // Room for a whole run before anything is taken: take() then never
        // allocates, so a reader that runs out of memory cannot leave a
        // folder taken off the stack and in no list (the reporter would
        // wait for it for ever).
        taken.reserve(MaxTaken);
        readFolders(stop, taken);
    } catch (...) {
        readerFailed(taken, std::current_exception());
    }
}

// A reader adds matches it holds; past the limit it waits until the reporter
// has taken enough, or waits for this very folder, or the walk stops.
void ParallelWalk::hold(Node &node, long matches, const std::stop_token &stop)
{
    if (matches == 0)
        return;
    node.held += matches;
    if (m_held.fetch_add(matches, std::memory_order_seq_cst) + matches <= m_matchLimit)
        return;
    std::unique_lock lock(m_mutex);
    m_waitingForRoom.fetch_add(1, std::memory_order_seq_cst);
    m_room.wait(lock, [&] {
        return stop.stop_requested() || m_awaited == &node ||
               m_held.load(std::memory_order_seq_cst) <= m_matchLimit;
    });
    m_waitingForRoom.fetch_sub(1, std::memory_order_relaxed);
}

// Takes a run of folders off the top of the stack in one hand-off (under the
// lock): more when the stack is deep, one when it is shallow, so a busy walk
// takes the lock and wakes no one per folder. The run is in walk order: the
// reporter never waits for a later one of them while the reader is held on
// an earlier one.
void ParallelWalk::take(std::vector<Node *> &taken)
{
    const std::size_t share = m_queue.size() / std::size_t(2 * std::max(m_started, 1));
    const std::size_t want = std::clamp<std::size_t>(share, 1, MaxTaken);
    while (taken.size() < want && (taken.empty() || mayTake())) {
        Node *node = m_queue.back();
        m_queue.pop_back();
        // Taken under the lock: the reporter reads a folder itself only
        // while it is still on the stack.
        node->state.store(Reading, std::memory_order_relaxed);
        node->counted = true;
        m_ahead.fetch_add(1, std::memory_order_relaxed);
        taken.push_back(node);
    }
    std::reverse(taken.begin(), taken.end()); // read from the back, first taken first
}

void ParallelWalk::readFolders(std::stop_token stop, std::vector<Node *> &taken)
{
    Scratch scratch;
    ReaderHook hook(*this, stop);
    // Registered once: a stop-aware wait would register (and the condition
    // variable lock) at every folder.
    const std::stop_callback wake(stop, [this] {
        std::lock_guard lock(m_mutex);
        m_work.notify_all();
        m_room.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_work.wait(lock, [&] { return stop.stop_requested() || mayTake(); });
            --m_idle;
            if (stop.stop_requested())
                return; // the walk is over
            take(taken);
        }
        while (!taken.empty()) {
            Node &node = *taken.back();
            hook.start(node);
            readNode(node, scratch, hook);
            hook.settle();
            finished(node, true);
            taken.pop_back();
        }
    }
}

// A reader that cannot go on (no memory, say) stops. The folders it had
// taken and not read, the one it was reading among them, are marked done, so
// no one waits for them; the reporter
// throws the failure at the next folder it reaches, before it reports
// anything of it. The folder's sub-folders stay where they are (some may be
// on the stack already) until the walk is torn down.
void ParallelWalk::readerFailed(const std::vector<Node *> &taken, std::exception_ptr failure)
{
    std::lock_guard lock(m_mutex);
    if (!m_readerFailure)
        m_readerFailure = std::move(failure);
    m_readerFailed.store(true, std::memory_order_release);
    for (Node *node : taken) {
        node->state.store(Done, std::memory_order_release);
        if (m_awaited == node)
            m_done.notify_one();
    }
}

void ParallelWalk::rethrowReaderFailure()
{
    if (!m_readerFailed.load(std::memory_order_acquire))
        return;
    std::exception_ptr failure;
    {
        std::lock_guard lock(m_mutex);
        failure = m_readerFailure;
    }
    std::rethrow_exception(failure);
}

// The reporter needs this folder now. One no reader has taken yet it reads
// itself (it would wait for it anyway, and the readers may all be held back by
// the read-ahead limit); else it waits, processing events meanwhile.
void ParallelWalk::waitFor(Node &node)
{
    // A folder a reader is on is usually done within microseconds: spin a
    // little before sleeping.
    for (int i = 0; i < 64 && node.state.load(std::memory_order_acquire) == Reading; ++i)
        std::this_thread::yield();
    if (node.state.load(std::memory_order_acquire) == Done)
        return;
    std::unique_lock lock(m_mutex);
    if (node.state.load(std::memory_order_relaxed) == Queued) {
        // Off the stack, so no reader holds it once its sub-tree is freed.
        const auto it = std::find(m_queue.rbegin(), m_queue.rend(), &node);
        if (it != m_queue.rend())
            m_queue.erase(std::next(it).base());
        node.state.store(Reading, std::memory_order_relaxed);
        lock.unlock();
        // The reporter's own read sees a stop at once and keeps the events
        // coming in a big folder.
        ReporterHook hook(*this);
        readNode(node, m_scratch, hook);
        finished(node, false);
        return;
    }
    m_awaited = &node;
    if (m_waitingForRoom.load(std::memory_order_relaxed) > 0)
        m_room.notify_all(); // its reader may wait for room
    while (node.state.load(std::memory_order_acquire) != Done) {
        m_done.wait_for(lock, std::chrono::milliseconds(WalkPacer::PumpIntervalMs));
        if (node.state.load(std::memory_order_acquire) == Done)
            break;
        lock.unlock();
        m_pacer.maybePump();
        lock.lock();
    }
    m_awaited = nullptr;
}

// A folder has been reported: a reader held back by the read-ahead limit may
// take the next.
void ParallelWalk::reported(Node &node)
{
    if (!node.counted)
        return;
    node.counted = false;
    if (node.held > 0) {
        const long held = m_held.fetch_sub(node.held, std::memory_order_seq_cst) - node.held;
        // Paired with hold(): either the reader sees the new total, or it is
        // counted as waiting here and woken under the lock.
        if (held <= m_matchLimit && m_waitingForRoom.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard lock(m_mutex);
            m_room.notify_all();
        }
    }
    if (m_ahead.fetch_sub(1, std::memory_order_relaxed) - 1 == m_resumeAt) {
        // Under the lock: a reader holds it from reading the count to waiting,
        // so it either saw this count or is held back and woken here.
        std::lock_guard lock(m_mutex);
        if (m_heldBack) {
            m_heldBack = false;
            m_work.notify_all();
        }
    }
}

// The folder at the reporter's position could not be opened.
void ParallelWalk::reportUnreadable(int error)
{
    const QString folder = m_windows.endsWith(u'\\') ? m_windows.chopped(1) : m_windows;
    std::size_t hostLength = m_host.size();
    if (hostLength > 1 && m_host.back() == '/')
        --hostLength;
    m_sink.folderUnreadable(folder, QByteArray(m_host.data(), qsizetype(hostLength)), error);
}

// Shows a folder, waits until it is read and reports its files; false when a
// stop was asked for.
bool ParallelWalk::visit(Node &node)
{
    if (m_sink.stopRequested())
        return false;
    if (node.parent) {
        const Frame &up = m_path.back();
        m_windows.truncate(up.windowsLength);
        appendUtf8(m_windows, node.name.data(), node.name.size());
        m_host.resize(up.hostLength);
        m_host += node.name;
        m_host += '/';
        m_sink.folderEntered(m_windows);
        m_windows += u'\\';
    }
    m_pacer.maybePump();
    waitFor(node);
    rethrowReaderFailure();
    // A folder that went since its parent was read is no failure: there is
    // nothing left in it to clean.
    if (node.error && node.error != ENOENT)
        reportUnreadable(node.error);
    MatchReporter::reportFailures(m_sink, m_windows, m_host, node.failures);
    if (!node.matches.empty() && m_sink.stopRequested())
        return false;
    m_reporter.report(m_sink, m_windows, m_host, node.names, node.matches.data(),
                      node.matches.data() + node.matches.size());
    std::vector<MatchRecord>().swap(node.matches);
    std::string().swap(node.names);
    reported(node);
    m_path.push_back({&node, 0, m_windows.size(), m_host.size()});
    return true;
}

void ParallelWalk::run(const QString &root, int jobs)
{
    m_top->dev = m_context.rootDev;
    m_top->ino = m_context.rootIno;
    m_queue.push_back(m_top.get());
    // Room for the folders kept open, each reader's own and some to spare.
    reserveDescriptorSlots(m_budget + jobs + 64);
    // Stopped and joined on the way out, by an exception from the sink too.
    // None to begin with: the reporter reads what it reaches itself, and
    // readers start as the stack of folders grows (see finished()).
    ReaderThreads readers([this](std::stop_token stop) { worker(std::move(stop)); });
    m_readers = &readers;
    m_jobs = jobs;
    m_started = 0;

    // Pre-order, as the one-thread walk goes.
    m_windows = root;
    bool going = !m_sink.stopRequested();
    if (going) {
        m_sink.folderEntered(root);
        if (!m_windows.endsWith(u'\\'))
            m_windows += u'\\';
        going = visit(*m_top);
    }
    while (going && !m_path.empty()) {
        Frame &f = m_path.back();
        if (f.next >= f.node->children.size()) {
            f.node->children.clear(); // done with this sub-tree
            m_path.pop_back();
            continue;
        }
        Node &child = *f.node->children[f.next++];
        going = visit(child);
    }
}

} // namespace

void walkInParallel(const WalkContext &context, UniqueFd rootFd, const QString &root,
                    const QByteArray &rootHost, WalkSink &sink, int jobs)
{
    ParallelWalk walk(context, std::move(rootFd), rootHost, sink);
    walk.run(root, jobs);
}
