/*
 * Reads a folder's entries straight from the kernel in large blocks and sorts them into matching
 * files and sub-folders to visit. Names are tested first and stat is called only where the name or
 * the reported type makes it worthwhile. Files then pass the attribute, size and ignore filters,
 * while folders must lie on the root's device and mount. Each reader owns its block buffer, so
 * threads need a reader apiece.
 */
#include "platform/folderreader.h"

#include "core/collate.h"
#include "platform/hostpath.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

std::optional<quint64> mountIdAt(int dirFd, const char *name)
{
    struct statx sx;
    // With an empty name statx describes dirFd itself, but only if AT_EMPTY_PATH is given.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    // The call can succeed on a kernel that does not supply mount IDs, so the returned mask has to
    // be checked too.
    if (::statx(dirFd, name, flags, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return quint64(sx.stx_mnt_id);
}

namespace {

// A sub-folder is entered only on the root's own mount; one whose mount the
// kernel cannot name is not entered while the root's mount is known.
bool onRootMount(int dirFd, const char *name, const WalkContext &context)
{
    // An empty result from mountIdAt() compares unequal to a known mount, which keeps such a
    // folder out.
    return !context.rootMount || mountIdAt(dirFd, name) == context.rootMount;
}

} // namespace

namespace {

// Mirrors the record written by getdents64. d_name really runs on to its terminating zero, so
// d_reclen, not sizeof, gives the step to the next record.
struct LinuxDirent64
{
    quint64 d_ino;
    qint64 d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

constexpr std::size_t BufferSize = 64 * 1024;
constexpr int TickEvery = 256;

inline bool isDotOrDotDot(const char *n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

FoundEntry entryOf(const struct stat &st, const char *name, std::size_t length,
                   const QString &windowsPrefix, const std::string &hostPrefix, quint32 attributes)
{
    FoundEntry e;
    // The prefixes are joined on as they are and must already end in a separator. path is decoded
    // text for display and matching, while hostPath keeps the raw bytes, so a name that is not
    // valid UTF-8 can still be opened.
    e.path = windowsPrefix + QString::fromUtf8(name, qsizetype(length));
    e.hostPath.reserve(qsizetype(hostPrefix.size() + length));
    e.hostPath.append(hostPrefix.data(), qsizetype(hostPrefix.size()));
    e.hostPath.append(name, qsizetype(length));
    e.dev = quint64(st.st_dev);
    e.ino = quint64(st.st_ino);
    e.size = qint64(st.st_size);
    e.mtimeSec = qint64(st.st_mtim.tv_sec);
    e.mtimeNsec = qint32(st.st_mtim.tv_nsec);
    e.attributes = attributes;
    return e;
}

bool lessByBytes(const FoundEntry &a, const FoundEntry &b)
{
    return a.hostPath < b.hostPath;
}

} // namespace

FolderReader::FolderReader() : m_buffer(BufferSize) {}

void FolderReader::sortMatches(std::vector<FoundEntry> &matches)
{
    if (matches.size() < 2)
        return;
    // Both branches must order alike, or the results would change order when a folder goes from 32
    // matches to 33.
    if (matches.size() <= 32) {
        std::sort(matches.begin(), matches.end(), [](const FoundEntry &a, const FoundEntry &b) {
            const int c = compareText(a.path, b.path);
            return c != 0 ? c < 0 : lessByBytes(a, b);
        });
        return;
    }
    // Many matches: collate each path once.
    std::vector<std::pair<QByteArray, std::size_t>> keys;
    keys.reserve(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i)
        keys.emplace_back(sortKeyOf(matches[i].path), i);
    std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
        // Compares the common length first, then puts the shorter key first, as "ab" before "abc".
        const int c = std::memcmp(a.first.constData(), b.first.constData(),
                                  std::size_t(qMin(a.first.size(), b.first.size())));
        if (c != 0)
            return c < 0;
        if (a.first.size() != b.first.size())
            return a.first.size() < b.first.size();
        return lessByBytes(matches[a.second], matches[b.second]);
    });
    // Entries are moved only after the sort, because its comparison still reads them through their
    // old indexes.
    std::vector<FoundEntry> sorted;
    sorted.reserve(matches.size());
    for (const auto &k : keys)
        sorted.push_back(std::move(matches[k.second]));
    matches.swap(sorted);
}

// Consumes the folder's read position but leaves closing fd to the caller. Results are appended to
// the three outputs, and the final sort covers whatever matches already held.
bool FolderReader::read(int fd, const WalkContext &context, const QString &windowsPrefix,
                        const std::string &hostPrefix, std::vector<FoundEntry> &matches,
                        std::string &names, std::vector<SubFolder> &subFolders, ReadHook &hook)
{
    const PatternSet &patterns = context.patterns;
    const WalkOptions &options = context.options;
    const bool anyPatterns = !patterns.isEmpty();
    const bool checkIgnore = options.ignoreList.count() > 0;
    int sinceTick = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, m_buffer.data(), m_buffer.size());
        if (n <= 0)
            break; // the end, or a folder that cannot be read any further
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(m_buffer.data() + pos);
            // Advancing here lets each continue below go on to the next record; d still points at
            // the current one.
            pos += d->d_reclen;
            const char *name = d->d_name;
            if (isDotOrDotDot(name))
                continue;
            if (++sinceTick >= TickEvery) {
                sinceTick = 0;
                hook.tick();
            }
            const std::size_t length = std::strlen(name);
            // Some file systems report no type, so an unknown entry is treated as a possible
            // folder until stat settles it.
            const bool maybeFolder = d->d_type == DT_DIR || d->d_type == DT_UNKNOWN;
            const bool match = anyPatterns && patterns.matchesUtf8(name, length);
            if (!match && !maybeFolder)
                continue;
            // Returning here skips the sort, leaving matches partial and unordered.
            if (match && !hook.beforeMatch())
                return false;
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue; // gone since the directory was read
            if (S_ISDIR(st.st_mode)) {
                // A folder is never a result; one on another file system is not entered.
                if (quint64(st.st_dev) == context.rootDev && onRootMount(fd, name, context)) {
                    SubFolder s;
                    // An offset is stored, not a pointer, because names may reallocate as it
                    // grows. With "abc" already held, "de" gets offset 3 and length 2.
                    s.nameOffset = names.size();
                    s.nameLength = length;
                    s.dev = quint64(st.st_dev);
                    s.ino = quint64(st.st_ino);
                    names.append(name, length);
                    subFolders.push_back(s);
                }
                continue;
            }
            if (!match)
                continue;
            const quint32 attributes = attributesFromMode(st.st_mode, name);
            // One shared bit is enough to drop the file: a mask with Hidden excludes ".profile".
            if (attributes & options.attrMask)
                continue;
            if (options.ignoreZeroLength && st.st_size == 0)
                continue;
            // Built only after the cheaper filters, since the ignore list needs the full Windows
            // path.
            FoundEntry e = entryOf(st, name, length, windowsPrefix, hostPrefix, attributes);
            if (checkIgnore && options.ignoreList.contains(e.path))
                continue;
            matches.push_back(std::move(e));
        }
    }
    sortMatches(matches);
    return true;
}
