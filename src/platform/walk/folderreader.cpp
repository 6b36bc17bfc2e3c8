#include "platform/walk/folderreader.h"

#include "core/collate.h"
#include "core/hosttext.h"
#include "core/walksink.h"
#include "platform/posix/asidename.h"
#include "platform/posix/fdio.h"
#include "platform/posix/norename.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// An empty name asks about dirFd itself. The returned mask is tested too, because a kernel without
// mount IDs succeeds but leaves the field unfilled.
std::optional<quint64> mountIdAt(int dirFd, const char *name)
{
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirFd, name, flags, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return quint64(sx.stx_mnt_id);
}

void appendUtf8(QString &to, const char *bytes, std::size_t length)
{
    // Most names are ASCII: widened as they are, with no decoder set up.
    std::size_t ascii = 0;
    while (ascii < length && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == length) {
        const qsizetype start = to.size();
        to.resize(start + qsizetype(length));
        QChar *out = to.data() + start;
        for (std::size_t i = 0; i < length; ++i)
            out[i] = QChar(char16_t(static_cast<unsigned char>(bytes[i])));
        return;
    }
    // A leading byte-order mark is dropped, as QString::fromUtf8 does; each
    // call on its own.
    if (length >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0) {
        bytes += 3;
        length -= 3;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype start = to.size();
    to.resize(start + decoder.requiredSpace(qsizetype(length)));
    QChar *end =
        decoder.appendToBuffer(to.data() + start, QByteArrayView(bytes, qsizetype(length)));
    to.resize(end - to.constData());
    if (decoder.hasError()) {
        // A name that is not UTF-8 keeps its stray bytes, so it never reads
        // as a sibling that differs from it in one of them.
        to.truncate(start);
        to.append(hostText(QByteArrayView(bytes, qsizetype(length))));
    }
}

namespace {

// Layout of the records getdents64 writes. d_name runs past its declared one byte up to a
// terminating null, and d_reclen is the distance to the next record.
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
// Up to this many matches a folder's names are collated at each comparison;
// above it each name's collation key is made once.
constexpr std::size_t CollateDirectly = 32;
// Sort buffers for up to this many matches stay allocated for the next folder.
constexpr std::size_t KeepScratchUpTo = 4096;

constexpr unsigned StatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;
// What a sub-folder needs: its kind, identity and mount.
constexpr unsigned FolderMask = STATX_TYPE | STATX_INO | STATX_MNT_ID;
// What a listed file needs besides.
constexpr unsigned FileMask =
    FolderMask | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_CTIME | STATX_NLINK;

inline bool isDotOrDotDot(const char *n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// Tie-breaker for names that collate alike, so that their order does not depend on the order the
// folder listed them. A prefix comes first: "ab" before "abc".
int compareBytes(const std::string &names, const MatchRecord &a, const MatchRecord &b)
{
    const int c = std::memcmp(names.data() + a.nameOffset, names.data() + b.nameOffset,
                              std::min(a.nameLength, b.nameLength));
    if (c != 0)
        return c;
    return a.nameLength < b.nameLength ? -1 : (a.nameLength > b.nameLength ? 1 : 0);
}

// The ranks of a name's characters [8 * chunk, 8 * chunk + 8), packed
// big-endian, 0 past its end.
quint64 packRanks(const AsciiOrder &order, const std::string &names, const MatchRecord &r,
                  std::size_t chunk)
{
    const char *name = names.data() + r.nameOffset;
    quint64 head = 0;
    for (std::size_t j = 8 * chunk; j < 8 * chunk + 8; ++j)
        head = (head << 8) | (j < r.nameLength ? quint64(order.rank(name[j])) : 0u);
    return head;
}

} // namespace

FolderReader::FolderReader(bool keepScratch) : m_buffer(BufferSize), m_keepScratch(keepScratch) {}

void FolderReader::sortMatches(const std::string &names, std::vector<MatchRecord> &matches,
                               std::size_t from)
{
    const std::size_t count = matches.size() - from;
    if (count < 2)
        return;
    MatchRecord *records = matches.data() + from;
    // Every path of one folder shares its folder part, so the names alone
    // decide the order of the paths.
    if (!sortAscii(names, records, count)) {
        m_order.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_order[i] = i;
        sortCollated(names, records, count);
    }
    permute(records, count);
    // A parallel reader keeps its buffers from folder to folder, but not the
    // size of one huge folder's: each thread would hold that much to the end.
    // The serial walk's one reader keeps them (one folder's worth): building
    // them again for every big folder costs more page faults than the sort.
    if (count > KeepScratchUpTo && !m_keepScratch)
        releaseScratch();
}

// Puts the records in m_order's order in place, one cycle of the
// permutation at a time (no second copy of the folder's records).
void FolderReader::permute(MatchRecord *records, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (m_order[i] == i)
            continue;
        const MatchRecord first = records[i];
        std::size_t j = i;
        for (;;) {
            const std::size_t k = m_order[j];
            m_order[j] = j;
            if (k == i) {
                records[j] = first;
                break;
            }
            records[j] = records[k];
            j = k;
        }
    }
}

// Names of printable ASCII alone (most of them) are ordered by the
// collation's ranks of their characters, with no text decoded and no key
// made; false when a name holds anything else, or the locale's collation
// allows no such order.
bool FolderReader::sortAscii(const std::string &names, const MatchRecord *records,
                             std::size_t count)
{
    const AsciiOrder *order = AsciiOrder::current();
    if (!order)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!AsciiOrder::isPrintableAscii(names.data() + records[i].nameOffset,
                                          records[i].nameLength))
            return false;
    // Most names differ in their first eight ranks: those, packed big-endian
    // beside each index, decide most of the order by a radix sort of the
    // heads alone (ranks are never 0, so a shorter name packs lower). Names
    // that agree in them are ordered by their next eight, and so on.
    m_heads.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_heads[i] = {packRanks(*order, names, records[i], 0), i};
    sortHeads(0, count);
    settleTies(names, records, 0, count, 1);
    m_order.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_order[i] = m_heads[i].index;
    return true;
}

// Runs of equal heads in [from, to), whose names agree in their first
// `chunk` eight ranks: ordered by the next eight. A head that ends in a 0
// packed a name's end: its run's names have the same ranks and length, and
// their bytes decide.
void FolderReader::settleTies(const std::string &names, const MatchRecord *records,
                              std::size_t from, std::size_t to, std::size_t chunk)
{
    const AsciiOrder &order = *AsciiOrder::current();
    for (std::size_t i = from; i < to;) {
        std::size_t end = i + 1;
        while (end < to && m_heads[end].head == m_heads[i].head)
            ++end;
        if (end - i > 1 && (m_heads[i].head & 0xff) == 0) {
            std::sort(m_heads.begin() + qsizetype(i), m_heads.begin() + qsizetype(end),
                      [&](const RankHead &x, const RankHead &y) {
                          return compareBytes(names, records[x.index], records[y.index]) < 0;
                      });
        } else if (end - i > 1) {
            for (std::size_t j = i; j < end; ++j)
                m_heads[j].head = packRanks(order, names, records[m_heads[j].index], chunk);
            sortHeads(i, end);
            settleTies(names, records, i, end, chunk + 1);
        }
        i = end;
    }
}

// Sorts m_heads[from, to) by head: a comparison sort for a few, else a least
// significant digit radix sort by bytes, leaving out the bytes in which all
// heads agree (names of one folder often share their first letters).
void FolderReader::sortHeads(std::size_t from, std::size_t to)
{
    constexpr std::size_t RadixFrom = 256;
    const std::size_t count = to - from;
    RankHead *heads = m_heads.data() + from;
    if (count < RadixFrom) {
        std::sort(heads, heads + count,
                  [](const RankHead &x, const RankHead &y) { return x.head < y.head; });
        return;
    }
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (std::size_t i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b)
            ++counts[std::size_t(b)][(heads[i].head >> (8 * b)) & 0xff];
    if (m_spare.size() < count)
        m_spare.resize(count);
    RankHead *in = heads;
    RankHead *out = m_spare.data();
    for (int b = 0; b < 8; ++b) {
        std::array<std::size_t, 256> &c = counts[std::size_t(b)];
        if (c[(in[0].head >> (8 * b)) & 0xff] == count)
            continue; // every head has the same byte here
        std::size_t at = 0;
        for (std::size_t &n : c)
            at += std::exchange(n, at);
        for (std::size_t i = 0; i < count; ++i)
            out[c[(in[i].head >> (8 * b)) & 0xff]++] = in[i];
        std::swap(in, out);
    }
    if (in != heads)
        std::copy(in, in + count, heads);
}

void FolderReader::sortCollated(const std::string &names, const MatchRecord *records,
                                std::size_t count)
{
    m_utf16.truncate(0);
    m_starts.clear();
    for (std::size_t i = 0; i < count; ++i) {
        m_starts.push_back(m_utf16.size());
        appendUtf8(m_utf16, names.data() + records[i].nameOffset, records[i].nameLength);
    }
    m_starts.push_back(m_utf16.size());
    auto view = [&](std::size_t i) {
        return QStringView(m_utf16).mid(m_starts[i], m_starts[i + 1] - m_starts[i]);
    };
    if (count <= CollateDirectly) {
        std::sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
            const int c = compareText(view(a), view(b));
            return c != 0 ? c < 0 : compareBytes(names, records[a], records[b]) < 0;
        });
    } else {
        // One buffer for all keys: a key apiece would leave a hundred
        // thousand small blocks in each reader's heap after a big folder.
        m_keys.truncate(0);
        m_keyStarts.clear();
        for (std::size_t i = 0; i < count; ++i) {
            m_keyStarts.push_back(m_keys.size());
            m_keys += sortKeyOf(view(i));
        }
        m_keyStarts.push_back(m_keys.size());
        auto key = [&](std::size_t i) {
            return QByteArrayView(m_keys).sliced(m_keyStarts[i],
                                                 m_keyStarts[i + 1] - m_keyStarts[i]);
        };
        std::sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
            const QByteArrayView ka = key(a);
            const QByteArrayView kb = key(b);
            const int c =
                std::memcmp(ka.data(), kb.data(), std::size_t(std::min(ka.size(), kb.size())));
            if (c != 0)
                return c < 0;
            if (ka.size() != kb.size())
                return ka.size() < kb.size();
            return compareBytes(names, records[a], records[b]) < 0;
        });
    }
}

void FolderReader::releaseScratch()
{
    QString().swap(m_utf16);
    std::vector<RankHead>().swap(m_heads);
    std::vector<RankHead>().swap(m_spare);
    std::vector<qsizetype>().swap(m_starts);
    QByteArray().swap(m_keys);
    std::vector<qsizetype>().swap(m_keyStarts);
    std::vector<std::size_t>().swap(m_order);
}

// One read of a folder: what read() was given, for the steps of its loop.
struct FolderReader::Pass
{
    int fd;
    const WalkContext &context;
    std::string &matchNames;
    std::vector<MatchRecord> &matches;
    std::string &folderNames;
    std::vector<SubFolder> &subFolders;
    ReadHook &hook;
};

namespace {

// 0, or the errno of the look.
int statEntry(int fd, const char *name, unsigned mask, struct statx &sx)
{
    int tries = 0;
    for (;;) {
        if (::statx(fd, name, int(StatFlags), mask, &sx) == 0)
            return 0;
        const int error = errno;
        if (!retryCall(error, tries))
            return error;
    }
}

} // namespace

// The bytes of the next entries, 0 at the end, or -errno.
long FolderReader::readChunk(int fd)
{
    int tries = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, m_buffer.data(), m_buffer.size());
        if (n >= 0)
            return n;
        const int error = errno;
        if (!retryCall(error, tries))
            return -error;
    }
}

bool FolderReader::read(int fd, const WalkContext &context, std::string &matchNames,
                        std::vector<MatchRecord> &matches, std::string &folderNames,
                        std::vector<SubFolder> &subFolders, ReadHook &hook)
{
    m_failures.clear();
    Pass pass{fd, context, matchNames, matches, folderNames, subFolders, hook};
    const std::size_t firstMatch = matches.size();
    int sinceTick = 0;
    for (;;) {
        const long n = readChunk(fd);
        if (n < 0)
            m_failures.push_back({std::string(), int(-n)}); // what was read is kept
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(m_buffer.data() + pos);
            pos += d->d_reclen;
            if (isDotOrDotDot(d->d_name))
                continue;
            if (++sinceTick >= TickEvery) {
                sinceTick = 0;
                hook.tick();
            }
            if (!readEntry(pass, d->d_name, d->d_type, d->d_ino))
                return false;
        }
    }
    sortMatches(matchNames, matches, firstMatch);
    return true;
}

// A file a killed plain delete left under its private name goes back under
// its own, and the walk goes on with it there. Null when it could not (its
// own name taken meanwhile, say): that is reported, and the entry is left.
// The empty placeholder of a delete killed before its rename is removed
// instead: the file it was to take in is still under its own name (or was
// removed since), and putting the placeholder there would make a file the
// user never had.
const char *FolderReader::putBack(int fd, const char *aside, std::size_t length)
{
    const char *own = ownNameOfAside(aside, length);
    struct stat st;
    if (::fstatat(fd, aside, &st, AT_SYMLINK_NOFOLLOW) == 0 && isHeldName(st)) {
        if (::unlinkat(fd, aside, 0) != 0 && errno != ENOENT)
            m_failures.push_back({std::string(aside, length), errno});
        return nullptr;
    }
    if (renameNoReplace(fd, aside, fd, own) == 0)
        return own;
    if (errno != ENOENT) // else put back by someone else meanwhile
        m_failures.push_back({std::string(aside, length), errno});
    return nullptr;
}

// One entry of the folder: matched, looked at when it is a match or may be
// a folder, and kept. False when the hook asked to stop.
bool FolderReader::readEntry(Pass &pass, const char *name, unsigned char type, quint64 ino)
{
    const PatternSet &patterns = pass.context.patterns;
    const WalkOptions &options = pass.context.options;
    std::size_t length = std::strlen(name);
    if (name[0] == '.' && ownNameOfAside(name, length)) {
        name = putBack(pass.fd, name, length);
        if (!name)
            return true;
        length = std::strlen(name);
    }
    const bool surelyFolder = type == DT_DIR;
    const bool maybeFolder = surelyFolder || type == DT_UNKNOWN;
    const bool match = !surelyFolder && !patterns.isEmpty() && patterns.matchesUtf8(name, length);
    if (!match && !maybeFolder)
        return true;
    if (match && !pass.hook.beforeMatch())
        return false;
    // A match that passes the attribute and length tests is kept.
    auto keep = [&](const EntryStat &stat) {
        if ((stat.attributes & options.attrMask) || (options.ignoreZeroLength && stat.size == 0))
            return;
        pass.matches.push_back({pass.matchNames.size(), length, stat});
        pass.matchNames.append(name, length);
    };
    if (match && options.namesOnly && type != DT_UNKNOWN) {
        keep(entryStatOfKind(type, pass.context.rootDev, ino, name));
        return true;
    }
    struct statx sx;
    if (const int error = statEntry(pass.fd, name, match ? FileMask : FolderMask, sx)) {
        if (error != ENOENT) // else gone since the directory was read
            m_failures.push_back({std::string(name, length), error});
        return true;
    }
    if (S_ISDIR(sx.stx_mode)) {
        // A folder is never a result; one on another mount, or a trash
        // folder, is not entered.
        const quint64 dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        const std::optional<quint64> &rootMount = pass.context.rootMount;
        const bool onRootMount =
            !rootMount || ((sx.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id == *rootMount);
        if (dev == pass.context.rootDev && onRootMount &&
            !pass.context.trash.isTrash(dev, quint64(sx.stx_ino))) {
            pass.subFolders.push_back({pass.folderNames.size(), length, dev, quint64(sx.stx_ino)});
            pass.folderNames.append(name, length);
        }
        return true;
    }
    if (match)
        keep(entryStatOf(sx, name));
    return true;
}

void MatchReporter::report(WalkSink &sink, const QString &windowsPrefix,
                           const std::string &hostPrefix, const std::string &names,
                           const MatchRecord *begin, const MatchRecord *end)
{
    const PatternList &ignore = m_context.options.ignoreList;
    const bool checkIgnore = ignore.count() > 0;
    const bool drivePaths = checkIgnore || m_context.options.drivePaths;
    const Protections *protections =
        m_context.options.protections && !m_context.options.protections->isEmpty()
            ? m_context.options.protections.get()
            : nullptr;
    FoundEntry &e = m_entry;
    for (const MatchRecord *m = begin; m != end; ++m) {
        const char *name = names.data() + m->nameOffset;
        // Cut back, not cleared: a buffer the sink did not keep is reused.
        e.path.truncate(0);
        if (drivePaths) {
            e.path.append(windowsPrefix);
            appendUtf8(e.path, name, m->nameLength);
        }
        if (checkIgnore && ignore.contains(e.path))
            continue;
        e.hostPath.truncate(0);
        e.hostPath.append(hostPrefix.data(), qsizetype(hostPrefix.size()));
        e.hostPath.append(name, qsizetype(m->nameLength));
        if (protections && protections->covers(e.hostPath))
            continue;
        setEntryStat(e, m->stat);
        sink.fileFound(e);
    }
}

void MatchReporter::reportFailures(WalkSink &sink, const QString &windowsPrefix,
                                   const std::string &hostPrefix,
                                   const std::vector<ReadFailure> &failures)
{
    for (const ReadFailure &f : failures) {
        QString windows = windowsPrefix;
        QByteArray host(hostPrefix.data(), qsizetype(hostPrefix.size()));
        if (f.name.empty()) {
            // The folder itself: its path without the separator that ends it.
            if (windows.size() > 1 && windows.endsWith(u'\\') && !windows.endsWith(u":\\"))
                windows.chop(1);
            if (host.size() > 1 && host.endsWith('/'))
                host.chop(1);
        } else {
            appendUtf8(windows, f.name.data(), f.name.size());
            host.append(f.name.data(), qsizetype(f.name.size()));
        }
        sink.folderUnreadable(windows, host, f.error);
    }
}
