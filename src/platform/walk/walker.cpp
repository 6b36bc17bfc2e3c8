#include "platform/walk/walker.h"

#include "core/hosttext.h"
#include "core/patternlist.h"
#include "core/walksink.h"
#include "platform/paths/hostpath.h"
#include "platform/posix/sameentry.h"
#include "platform/posix/uniquefd.h"
#include "platform/walk/folderreader.h"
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
    UniqueFd fd;       // closed while the folder is far above the deepest one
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

class SerialWalk
{
public:
    SerialWalk(const WalkContext &context, WalkSink &sink)
        : m_context(context), m_sink(sink), m_pacer(sink), m_hook(sink, m_pacer), m_reader(true),
          m_reporter(context)
    {
    }

    void run(UniqueFd rootFd, const QString &root, const QByteArray &rootHost);

private:
    bool enterFolder(UniqueFd fd, quint64 dev, quint64 ino, std::size_t ownName);
    bool openNext(Frame &top);
    void leaveFolder();
    void climbTo(Frame &parent, UniqueFd childFd);
    int reopen(std::size_t index);

    const WalkContext &m_context;
    WalkSink &m_sink;
    WalkPacer m_pacer;
    SerialHook m_hook;
    FolderReader m_reader;
    MatchReporter m_reporter;
    std::vector<Frame> m_stack;
    UniqueFd m_climb;              // the deepest fd left on the way up, and
    std::size_t m_climbLevels = 0; // how far below the current folder it lies
    std::string m_host;
    QString m_windows;
    std::string m_names;
    std::vector<SubFolder> m_subs;
    std::string m_matchNames;
    std::vector<MatchRecord> m_matches;
    bool m_stopped = false;
};

void SerialWalk::run(UniqueFd rootFd, const QString &root, const QByteArray &rootHost)
{
    m_host.assign(rootHost.constData(), std::size_t(rootHost.size()));
    if (m_host.empty() || m_host.back() != '/')
        m_host += '/';
    m_windows = root;
    if (!m_windows.endsWith(u'\\'))
        m_windows += u'\\';
    m_sink.folderEntered(root);
    m_pacer.maybePump();
    if (!enterFolder(std::move(rootFd), m_context.rootDev, m_context.rootIno, 0))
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
bool SerialWalk::enterFolder(UniqueFd fd, quint64 dev, quint64 ino, std::size_t ownName)
{
    Frame f;
    f.fd = std::move(fd);
    f.dev = dev;
    f.ino = ino;
    f.hostLength = m_host.size();
    f.windowsLength = m_windows.size();
    f.namesStart = m_names.size();
    f.subStart = m_subs.size();
    f.ownName = ownName;
    m_matchNames.clear();
    m_matches.clear();
    if (f.fd.valid() &&
        !m_reader.read(f.fd.get(), m_context, m_matchNames, m_matches, m_names, m_subs, m_hook)) {
        m_stopped = true;
        return false;
    }
    f.subEnd = m_subs.size();
    f.next = f.subStart;
    MatchReporter::reportFailures(m_sink, m_windows, m_host, m_reader.takeFailures());
    // No stop checks while a folder's files are reported.
    m_reporter.report(m_sink, m_windows, m_host, m_matchNames, m_matches.data(),
                      m_matches.data() + m_matches.size());
    m_stack.push_back(std::move(f));
    // Keep a bounded number of folder fds open (the walk's root always).
    if (m_stack.size() > OpenWindow + 1) {
        Frame &old = m_stack[m_stack.size() - OpenWindow - 1];
        if (&old != &m_stack.front())
            old.fd.reset();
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
    m_windows += hostText(QByteArrayView(name.data(), qsizetype(name.size())));
    m_sink.folderEntered(m_windows);
    m_pacer.maybePump();
    m_windows += u'\\';

    UniqueFd fd;
    const int parentFd = top.fd.valid() ? top.fd.get() : reopen(m_stack.size() - 1);
    if (parentFd >= 0) {
        // Relative to the parent's fd and never through a link: whatever is
        // opened lies inside the tree, even if the folder was replaced meanwhile.
        fd.reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // A folder that went since its parent was read is no failure: there is
    // nothing left in it to clean.
    const int error = fd.valid() ? 0 : errno;
    if (error && error != ENOENT) {
        m_sink.folderUnreadable(m_windows.chopped(1),
                                QByteArray(m_host.data(), qsizetype(m_host.size()) - 1), error);
    }
    return enterFolder(std::move(fd), sub.dev, sub.ino, index);
}

void SerialWalk::leaveFolder()
{
    Frame child = std::move(m_stack.back());
    m_stack.pop_back();
    if (m_stack.empty())
        return;
    climbTo(m_stack.back(), std::move(child.fd));
    m_names.resize(child.namesStart);
    m_subs.resize(child.subStart);
}

// On the way back up, a parent whose fd was closed gets it again through
// "..", but only when it has a sub-folder left to open: above a long run of
// folders with nothing left (a deep chain) the walk keeps the deepest fd it
// had and climbs the whole run with one openat of "../../..", checked by the
// identity of the folder it lands on.
void SerialWalk::climbTo(Frame &parent, UniqueFd childFd)
{
    if (parent.fd.valid() || parent.dead) {
        m_climb.reset();
        return;
    }
    if (childFd.valid()) {
        m_climb = std::move(childFd);
        m_climbLevels = 1;
    } else if (m_climb.valid()) {
        ++m_climbLevels;
    }
    if (parent.next >= parent.subEnd || !m_climb.valid())
        return;
    std::string up;
    for (std::size_t i = 0; i < m_climbLevels && up.size() + 3 < PATH_MAX; ++i)
        up += "../";
    UniqueFd fd(::openat(m_climb.get(), up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    m_climb.reset();
    // Anything else than the parent itself (a folder moved meanwhile, a climb
    // longer than a path can be) leaves the fd closed: openNext then reopens
    // the parent from above by its recorded names, checked at every step.
    if (fd.valid() && sameEntry(fd.get(), parent.dev, parent.ino))
        parent.fd = std::move(fd);
}

// Opens the folder of a frame whose fd was closed, from the nearest open
// ancestor (the root always is) by the recorded names, checking every step's
// identity. A folder that is no longer where it was is given up.
int SerialWalk::reopen(std::size_t index)
{
    std::size_t from = index;
    while (from > 0 && !m_stack[from].fd.valid())
        --from;
    const int start = m_stack[from].fd.get();
    UniqueFd fd;
    for (std::size_t i = from + 1; i <= index; ++i) {
        const SubFolder &s = m_subs[m_stack[i].ownName];
        const std::string name = m_names.substr(s.nameOffset, s.nameLength);
        UniqueFd next(::openat(fd.valid() ? fd.get() : start, name.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.valid() && !sameEntry(next.get(), m_stack[i].dev, m_stack[i].ino)) {
            next.reset();
            errno = ENOENT; // not where it was: gone from the walk's tree
        }
        if (!next.valid()) {
            m_stack[index].dead = true;
            return -1;
        }
        fd = std::move(next);
    }
    m_stack[index].fd = std::move(fd);
    return m_stack[index].fd.get();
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
    UniqueFd fd(host && host->exists
                    ? ::open(host->path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                    : -1);
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        const int error =
            host && host->exists ? errno : (host && host->error ? host->error : ENOENT);
        fd.reset();
        // A root that cannot be searched still shows and counts.
        sink.folderEntered(root);
        sink.folderUnreadable(root, host ? host->path : QByteArray(), error);
        return;
    }
    context.rootDev = quint64(st.st_dev);
    context.rootIno = quint64(st.st_ino);
    context.rootMount = mountIdAt(fd.get(), "");
    context.trash = TrashPlaces::around(fd.get());
    if (context.trash.insideTrash()) {
        // Deleting from there would leave the trash's records without their
        // files, and trashing would move them into the trash again.
        sink.folderEntered(root);
        sink.rootRefused(root, trashFolderRefusal(root));
        return;
    }
    // The rows carry the real folder's path: a folder mask that leads through
    // a link would otherwise list paths the safe delete refuses. Links below
    // the root are still never followed.
    char real[PATH_MAX];
    const QByteArray rootHost =
        ::realpath(host->path.constData(), real) ? QByteArray(real) : host->path;
    if (m_options.jobs > 1) {
        walkInParallel(context, std::move(fd), root, rootHost, sink, m_options.jobs);
        return;
    }
    SerialWalk walk(context, sink);
    walk.run(std::move(fd), root, rootHost);
}
