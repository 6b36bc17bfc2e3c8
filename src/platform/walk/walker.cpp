#include "platform/walk/walker.h"

#include "core/patternlist.h"
#include "core/walksink.h"
#include "platform/walk/folderreader.h"
#include "platform/paths/hostpath.h"
#include "platform/walk/parallelwalk.h"
#include "platform/walk/walkpacer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder fds kept open below the deepest folder; deeper ones are closed and
// reopened through ".." on the way back, so no depth runs out of fds.
constexpr std::size_t OpenWindow = 48;

struct Frame
{
    int fd = -1;
    bool dead = false; // moved or replaced meanwhile: its remaining sub-folders are skipped
    quint64 dev = 0;
    quint64 ino = 0;
    std::size_t hostLength = 0;  // host prefix length, trailing '/' included
    qsizetype windowsLength = 0; // Windows prefix length, trailing '\' included
    std::size_t namesStart = 0;  // this folder's sub-folder names in the arena
    std::size_t subStart = 0;    // and their records
    std::size_t subEnd = 0;
    std::size_t next = 0;    // the next sub-folder to enter
    std::size_t ownName = 0; // index of this folder's record in the parent's list
};

class SerialHook : public ReadHook
{
public:
    SerialHook(WalkSink &sink, WalkPacer &pacer) : m_sink(sink), m_pacer(pacer) {}
    bool beforeMatch() override { return !m_sink.stopRequested(); }
    void tick() override { m_pacer.maybePump(); }

private:
    WalkSink &m_sink;
    WalkPacer &m_pacer;
};

bool sameIdentity(int fd, quint64 dev, quint64 ino)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && quint64(st.st_dev) == dev && quint64(st.st_ino) == ino;
}

class SerialWalk
{
public:
    SerialWalk(const WalkContext &context, WalkSink &sink)
        : m_context(context), m_sink(sink), m_pacer(sink), m_hook(sink, m_pacer),
          m_reporter(context)
    {
    }
    ~SerialWalk()
    {
        for (Frame &f : m_stack)
            if (f.fd >= 0)
                ::close(f.fd);
    }

    void run(int rootFd, const QString &root, const QByteArray &rootHost);

private:
    bool enterFolder(int fd, quint64 dev, quint64 ino, std::size_t ownName);
    bool openNext(Frame &top);
    void leaveFolder();
    int reopen(std::size_t index);

    const WalkContext &m_context;
    WalkSink &m_sink;
    WalkPacer m_pacer;
    SerialHook m_hook;
    FolderReader m_reader;
    MatchReporter m_reporter;
    std::vector<Frame> m_stack;
    std::string m_host;
    QString m_windows;
    std::string m_names;
    std::vector<SubFolder> m_subs;
    std::string m_matchNames;
    std::vector<MatchRecord> m_matches;
    bool m_stopped = false;
};

void SerialWalk::run(int rootFd, const QString &root, const QByteArray &rootHost)
{
    m_host.assign(rootHost.constData(), std::size_t(rootHost.size()));
    if (m_host.empty() || m_host.back() != '/')
        m_host += '/';
    m_windows = root;
    if (!m_windows.endsWith(u'\\'))
        m_windows += u'\\';
    m_sink.folderEntered(root);
    m_pacer.maybePump();
    struct stat st;
    if (::fstat(rootFd, &st) != 0) {
        ::close(rootFd);
        return;
    }
    if (!enterFolder(rootFd, quint64(st.st_dev), quint64(st.st_ino), 0))
        return;
    while (!m_stack.empty() && !m_stopped) {
        Frame &top = m_stack.back();
        if (top.dead || top.next >= top.subEnd) {
            leaveFolder();
            continue;
        }
        openNext(top);
    }
}

// Reads an opened folder (fd -1: unreadable) and reports its files.
bool SerialWalk::enterFolder(int fd, quint64 dev, quint64 ino, std::size_t ownName)
{
    Frame f;
    f.fd = fd;
    f.dev = dev;
    f.ino = ino;
    f.hostLength = m_host.size();
    f.windowsLength = m_windows.size();
    f.namesStart = m_names.size();
    f.subStart = m_subs.size();
    f.ownName = ownName;
    m_matchNames.clear();
    m_matches.clear();
    if (fd >= 0 &&
        !m_reader.read(fd, m_context, m_matchNames, m_matches, m_names, m_subs, m_hook)) {
        m_stopped = true;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    f.subEnd = m_subs.size();
    f.next = f.subStart;
    // No stop checks while a folder's files are reported.
    m_reporter.report(m_sink, m_windows, m_host, m_matchNames, m_matches.data(),
                      m_matches.data() + m_matches.size());
    m_stack.push_back(f);
    // Keep a bounded number of folder fds open (the walk's root always).
    if (m_stack.size() > OpenWindow + 1) {
        Frame &old = m_stack[m_stack.size() - OpenWindow - 1];
        if (old.fd >= 0 && &old != &m_stack.front()) {
            ::close(old.fd);
            old.fd = -1;
        }
    }
    return true;
}

bool SerialWalk::openNext(Frame &top)
{
    const std::size_t index = top.next++;
    const SubFolder sub = m_subs[index];
    if (m_sink.stopRequested()) {
        m_stopped = true;
        return false;
    }
    const std::string name = m_names.substr(sub.nameOffset, sub.nameLength);
    m_host.resize(top.hostLength);
    m_host.append(name);
    m_host += '/';
    m_windows.truncate(top.windowsLength);
    m_windows += QString::fromUtf8(name.data(), qsizetype(name.size()));
    m_sink.folderEntered(m_windows);
    m_pacer.maybePump();
    m_windows += u'\\';

    int fd = -1;
    const int parentFd = top.fd >= 0 ? top.fd : reopen(m_stack.size() - 1);
    if (parentFd >= 0) {
        // Relative to the parent's fd and never through a link: whatever is
        // opened lies inside the tree, even if the folder was replaced meanwhile.
        fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int error = errno;
        m_sink.folderUnreadable(m_windows.chopped(1),
                                QByteArray(m_host.data(), qsizetype(m_host.size()) - 1), error);
    }
    return enterFolder(fd, sub.dev, sub.ino, index);
}

void SerialWalk::leaveFolder()
{
    Frame child = m_stack.back();
    m_stack.pop_back();
    if (!m_stack.empty()) {
        Frame &parent = m_stack.back();
        if (parent.fd < 0 && !parent.dead && child.fd >= 0) {
            const int up = ::openat(child.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (up >= 0 && sameIdentity(up, parent.dev, parent.ino))
                parent.fd = up;
            else if (up >= 0)
                ::close(up);
        }
    }
    if (child.fd >= 0)
        ::close(child.fd);
    m_names.resize(child.namesStart);
    m_subs.resize(child.subStart);
}

// Opens the folder of a frame whose fd was closed, from the nearest open
// ancestor (the root always is) by the recorded names, checking every step's
// identity. A folder that is no longer where it was is given up.
int SerialWalk::reopen(std::size_t index)
{
    std::size_t from = index;
    while (from > 0 && m_stack[from].fd < 0)
        --from;
    int fd = m_stack[from].fd;
    for (std::size_t i = from + 1; i <= index; ++i) {
        const SubFolder &s = m_subs[m_stack[i].ownName];
        const std::string name = m_names.substr(s.nameOffset, s.nameLength);
        const int next =
            ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (i > from + 1)
            ::close(fd);
        fd = next;
        if (fd >= 0 && !sameIdentity(fd, m_stack[i].dev, m_stack[i].ino)) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            m_stack[index].dead = true;
            return -1;
        }
    }
    m_stack[index].fd = fd;
    return fd;
}

} // namespace

Walker::Walker(const QStringList &patterns, const WalkOptions &options)
    : m_patterns(patterns), m_options(options)
{
}

Walker::Walker(const PatternList &patterns, const WalkOptions &options)
    : m_patterns(patterns.toStringList()), m_options(options)
{
}

void Walker::walk(const QString &root, WalkSink &sink) const
{
    walk(root, sink, DriveMap::current());
}

void Walker::walk(const QString &root, WalkSink &sink, const DriveMap &map) const
{
    if (sink.stopRequested())
        return;
    WalkContext context;
    context.patterns = PatternSet(m_patterns);
    context.options = m_options;

    const std::optional<HostPath> host = resolveWindowsPath(root, map);
    const int fd = host && host->exists
                       ? ::open(host->path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : -1;
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = host && host->exists ? errno : ENOENT;
        // A root that cannot be searched still shows and counts.
        sink.folderEntered(root);
        sink.folderUnreadable(root, host ? host->path : QByteArray(), error);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    context.rootDev = quint64(st.st_dev);
    context.rootMount = mountIdAt(fd, "");
    // The rows carry the real folder's path: a folder mask that leads through
    // a link would otherwise list paths the safe delete refuses. Links below
    // the root are still never followed.
    char real[PATH_MAX];
    const QByteArray rootHost =
        ::realpath(host->path.constData(), real) ? QByteArray(real) : host->path;
    if (m_options.jobs > 1) {
        walkInParallel(context, fd, root, rootHost, sink, m_options.jobs);
        return;
    }
    SerialWalk walk(context, sink);
    walk.run(fd, root, rootHost);
}

void walkFolder(const QString &root, const PatternList &patterns, const WalkOptions &options,
                WalkSink &sink)
{
    Walker(patterns, options).walk(root, sink);
}
