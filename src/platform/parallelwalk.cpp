#include "platform/parallelwalk.h"

#include "core/walksink.h"
#include "platform/walkpacer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders read but not yet reported; the readers wait beyond this.
constexpr int ReadAhead = 4096;

enum State
{
    Queued,
    Reading,
    Done
};

struct Node
{
    std::string relative;  // host path below the root, "" for the root itself
    QString windowsFolder; // as the walk shows it
    quint64 dev = 0;
    quint64 ino = 0;
    std::atomic<int> state{Queued};
    // Filled by the reader:
    int error = 0; // errno when the folder could not be opened
    std::vector<FoundEntry> matches;
    std::vector<std::shared_ptr<Node>> children;
};

class CancelHook : public ReadHook
{
public:
    explicit CancelHook(const std::atomic<bool> &cancelled) : m_cancelled(cancelled) {}
    bool beforeMatch() override { return !m_cancelled.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool> &m_cancelled;
};

bool sameIdentity(int fd, quint64 dev, quint64 ino)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && quint64(st.st_dev) == dev && quint64(st.st_ino) == ino;
}

// Opens a folder below the root by its relative path; a path too long for one
// call is opened a stretch at a time. The final identity check catches a
// folder replaced (or a parent swapped for a link) since it was listed.
int openBelow(int rootFd, const Node &node)
{
    if (node.relative.empty())
        return ::dup(rootFd);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    if (node.relative.size() < PATH_MAX - 1) {
        fd = ::openat(rootFd, node.relative.c_str(), flags);
    } else {
        int at = rootFd;
        std::size_t pos = 0;
        while (pos < node.relative.size()) {
            std::size_t end = std::min(node.relative.size(), pos + PATH_MAX / 2);
            if (end < node.relative.size()) {
                const std::size_t slash = node.relative.rfind('/', end);
                if (slash == std::string::npos || slash <= pos)
                    break;
                end = slash;
            }
            const std::string piece = node.relative.substr(pos, end - pos);
            const int next = ::openat(at, piece.c_str(), flags);
            if (at != rootFd)
                ::close(at);
            at = next;
            if (at < 0)
                break;
            pos = end + 1;
        }
        fd = at == rootFd ? -1 : at;
    }
    if (fd >= 0 && !sameIdentity(fd, node.dev, node.ino)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

class ParallelWalk
{
public:
    ParallelWalk(const WalkContext &context, int rootFd, const QByteArray &rootHost, WalkSink &sink)
        : m_context(context), m_rootFd(rootFd), m_sink(sink),
          m_pacer(sink, true)
    {
        m_rootHost.assign(rootHost.constData(), std::size_t(rootHost.size()));
        if (m_rootHost.empty() || m_rootHost.back() != '/')
            m_rootHost += '/';
    }

    void run(const QString &root, int jobs);

private:
    void worker();
    void readNode(Node &node, FolderReader &reader);
    void finished(const std::shared_ptr<Node> &node);
    void waitFor(const std::shared_ptr<Node> &node, FolderReader &reader);
    bool report(const std::shared_ptr<Node> &node);

    const WalkContext &m_context;
    int m_rootFd;
    std::string m_rootHost;
    WalkSink &m_sink;
    WalkPacer m_pacer;
    std::atomic<bool> m_cancelled{false};

    std::mutex m_mutex;
    std::condition_variable m_work; // readers: work or room
    std::condition_variable m_done; // the reporter: a folder was read
    // Folders not yet read, as a stack: the first sub-folder of the folder read
    // last is on top, so readers run depth first just ahead of the reporter.
    std::vector<std::shared_ptr<Node>> m_queue;
    std::atomic<int> m_ahead{0};
    int m_idle = 0;                  // readers waiting for work
    const Node *m_awaited = nullptr; // the folder the reporter waits for
    bool m_over = false;
};

void ParallelWalk::readNode(Node &node, FolderReader &reader)
{
    const int fd = openBelow(m_rootFd, node);
    if (fd < 0) {
        node.error = errno ? errno : EIO;
        return; // unreadable: counted and shown, nothing in it
    }
    CancelHook hook(m_cancelled);
    std::string host; // matches carry the full host path
    std::string names;
    std::vector<SubFolder> subs;
    QString prefix = node.windowsFolder;
    if (!prefix.endsWith(u'\\'))
        prefix += u'\\';
    host = m_rootHost;
    if (!node.relative.empty()) {
        host += node.relative;
        host += '/';
    }
    reader.read(fd, m_context, prefix, host, node.matches, names, subs, hook);
    ::close(fd);
    node.children.reserve(subs.size());
    for (const SubFolder &s : subs) {
        auto child = std::make_shared<Node>();
        const std::string name = names.substr(s.nameOffset, s.nameLength);
        child->relative = node.relative.empty() ? name : node.relative + '/' + name;
        child->windowsFolder = prefix + QString::fromUtf8(name.data(), qsizetype(name.size()));
        child->dev = s.dev;
        child->ino = s.ino;
        node.children.push_back(std::move(child));
    }
}

// A folder has been read (by a reader or by the reporter): its sub-folders go
// on the stack.
void ParallelWalk::finished(const std::shared_ptr<Node> &node)
{
    std::lock_guard lock(m_mutex);
    node->state.store(Done, std::memory_order_release);
    ++m_ahead;
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
        m_queue.push_back(*it);
    // Wake only whom there is something for: one reader per new folder, and
    // the reporter only when it waits for this very folder.
    if (m_awaited == node.get())
        m_done.notify_one();
    const std::size_t wake = std::min<std::size_t>(node->children.size(), std::size_t(m_idle));
    for (std::size_t i = 0; i < wake; ++i)
        m_work.notify_one();
}

void ParallelWalk::worker()
{
    FolderReader reader;
    for (;;) {
        std::shared_ptr<Node> node;
        {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_work.wait(lock, [&] {
                return m_over || m_cancelled || (!m_queue.empty() && m_ahead < ReadAhead);
            });
            --m_idle;
            if (m_over || m_cancelled)
                return;
            node = std::move(m_queue.back());
            m_queue.pop_back();
        }
        int expected = Queued;
        if (!node->state.compare_exchange_strong(expected, Reading))
            continue; // the reporter took it
        readNode(*node, reader);
        finished(node);
    }
}

// The reporter needs this folder now: read it here if no reader has started
// it, else wait for the reader (pumping events meanwhile).
void ParallelWalk::waitFor(const std::shared_ptr<Node> &node, FolderReader &reader)
{
    int expected = Queued;
    if (node->state.compare_exchange_strong(expected, Reading)) {
        readNode(*node, reader);
        finished(node);
        return;
    }
    std::unique_lock lock(m_mutex);
    m_awaited = node.get();
    while (node->state.load(std::memory_order_acquire) != Done) {
        m_done.wait_for(lock, std::chrono::milliseconds(WalkPacer::PumpIntervalMs));
        if (node->state.load(std::memory_order_acquire) == Done)
            break;
        lock.unlock();
        m_pacer.maybePump();
        lock.lock();
    }
    m_awaited = nullptr;
}

// Reports one read folder's files; false when a stop was asked for.
bool ParallelWalk::report(const std::shared_ptr<Node> &node)
{
    if (!node->matches.empty() && m_sink.stopRequested())
        return false;
    for (const FoundEntry &e : node->matches)
        m_sink.fileFound(e);
    node->matches.clear();
    node->matches.shrink_to_fit();
    // Readers held back by the read-ahead limit may go on.
    if (m_ahead.fetch_sub(1) >= ReadAhead) {
        std::lock_guard lock(m_mutex);
        m_work.notify_all();
    }
    return true;
}

void ParallelWalk::run(const QString &root, int jobs)
{
    auto top = std::make_shared<Node>();
    top->windowsFolder = root;
    struct stat st;
    if (::fstat(m_rootFd, &st) == 0) {
        top->dev = quint64(st.st_dev);
        top->ino = quint64(st.st_ino);
    }
    std::vector<std::thread> readers;
    for (int i = 0; i < jobs; ++i)
        readers.emplace_back([this] { worker(); });

    FolderReader reader;
    // Pre-order: a stack of (folder, next child) pairs.
    std::vector<std::pair<std::shared_ptr<Node>, std::size_t>> path;
    auto visit = [&](const std::shared_ptr<Node> &node) {
        if (m_sink.stopRequested())
            return false;
        m_sink.folderEntered(node->windowsFolder);
        m_pacer.maybePump();
        waitFor(node, reader);
        if (node->error) {
            std::string host = m_rootHost + node->relative;
            if (host.size() > 1 && host.back() == '/')
                host.pop_back();
            m_sink.folderUnreadable(node->windowsFolder,
                                    QByteArray(host.data(), qsizetype(host.size())), node->error);
        }
        if (!report(node))
            return false;
        path.emplace_back(node, 0);
        return true;
    };
    bool going = visit(top);
    while (going && !path.empty()) {
        auto &[node, next] = path.back();
        if (next >= node->children.size()) {
            node->children.clear(); // done with this sub-tree
            path.pop_back();
            continue;
        }
        const std::shared_ptr<Node> child = node->children[next++];
        going = visit(child);
    }

    {
        std::lock_guard lock(m_mutex);
        m_over = true;
        if (!going)
            m_cancelled = true;
        m_work.notify_all();
    }
    for (std::thread &t : readers)
        t.join();
}

} // namespace

void walkInParallel(const WalkContext &context, int rootFd, const QString &root,
                    const QByteArray &rootHost, WalkSink &sink, int jobs)
{
    ParallelWalk walk(context, rootFd, rootHost, sink);
    walk.run(root, jobs);
    ::close(rootFd);
}
