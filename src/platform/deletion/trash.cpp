#include "platform/deletion/trash.h"

#include "platform/deletion/runjournal.h"
#include "platform/deletion/safeunlink.h"
#include "platform/deletion/trashinfo.h"
#include "platform/paths/trashplaces.h"
#include "platform/posix/fdio.h"
#include "platform/posix/norename.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const QByteArray kInfoSuffix = ".trashinfo";
// An entry of files/ and its "<entry>.trashinfo" must both fit in one name.
constexpr qsizetype kMaxEntry = NAME_MAX - 10;
// The longest tail after the last dot that is kept as the extension when a
// name is shortened.
constexpr qsizetype kMaxExtension = 32;

// Empty when neither XDG_DATA_HOME nor HOME names an absolute folder: there
// is then no home trash (and nothing is made at "/.local/share").
QByteArray dataHome()
{
    const QByteArray trash = homeTrashFolder();
    return trash.isEmpty() ? trash : trash.chopped(int(qstrlen("/Trash")));
}

SysError noHome()
{
    return SysError::said(
               QCoreApplication::translate(
                   "Delete",
                   "there is no home trash: HOME (or XDG_DATA_HOME) names no absolute folder"))
        .on(QStringLiteral("open"), {});
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString alreadyInTrash()
{
    return QCoreApplication::translate("Delete", "is in the trash already");
}

QString notConfirmed()
{
    return QCoreApplication::translate("Delete", "could not be found in the trash afterwards");
}

QString movedUnconfirmed(int err)
{
    return QCoreApplication::translate("Delete",
                                       "was moved to the trash, but could not be looked at there "
                                       "afterwards (%1); it is recorded, so it can be put back")
        .arg(errnoText(err));
}

QString movedBack()
{
    return QCoreApplication::translate(
        "Delete", "changed since the scan (what was trashed in its place was moved back)");
}

QString strangerLeft(const QByteArray &where)
{
    return QCoreApplication::translate(
               "Delete", "changed since the scan (what was trashed in its place is in %1)")
        .arg(QString::fromLocal8Bit(where));
}

// Why no trash can be used on a file system: err, or (when err is 0) the
// sentence why, about the trash folder at where.
SysError noTrash(const QByteArray &where, int err, const QString &why = {})
{
    return SysError(err, QCoreApplication::translate(
                             "Delete", "no trash can be used on its file system (%1: %2)")
                             .arg(QString::fromLocal8Bit(where), err ? errnoText(err) : why))
        .on(QStringLiteral("open"), where);
}

QString notPrivate()
{
    return QCoreApplication::translate("Delete",
                                       "not a folder of this user's alone, so it is not used");
}

// Opens a folder below `at` without following a link, making it first (with
// `mode`) when it is missing.
int openOrMakeDir(int at, const char *name, mode_t mode)
{
    const int fd = ::openat(at, name, kDirFlags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    if (::mkdirat(at, name, mode) != 0 && errno != EEXIST)
        return -1;
    return ::openat(at, name, kDirFlags);
}

// A trash folder someone else could have planted, or could put entries in:
// refused. One others may only look into is used as it is: trash-put makes
// .Trash-$uid 0755 under umask 022, and refusing it would leave the user
// without a trash on that volume or with two (the folders made here are
// 0700). Fails when the folders at path may not be used (a look that failed
// is named as such, never taken for a stranger's folder).
SysResult checkPrivate(std::initializer_list<int> fds, const QByteArray &path, quint64 device,
                       bool othersMayWrite)
{
    for (const int fd : fds) {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return noTrash(path, errno);
        const bool mine = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                          quint64(st.st_dev) == device &&
                          (othersMayWrite || (st.st_mode & 022) == 0);
        if (!mine)
            return noTrash(path, 0, notPrivate());
    }
    return {};
}

// Opens an absolute folder path one component at a time, following no link.
int openFolder(const QByteArray &path)
{
    UniqueFd fd(::open("/", kDirFlags));
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || !fd.valid())
            continue;
        fd.reset(::openat(fd.get(), part.constData(), kDirFlags));
    }
    return fd.valid() ? ::dup(fd.get()) : -1;
}

// The path the kernel knows a descriptor's folder by.
QByteArray realPathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target);
    return n > 0 ? QByteArray(target, n) : QByteArray();
}

// Makes the folders of path that are missing; 0, or the errno of the last
// one that could not be made (a folder that exists already is no failure).
int makePath(const QByteArray &path, mode_t mode)
{
    int failure = 0;
    auto make = [&](const QByteArray &folder) {
        if (::mkdir(folder.constData(), mode) != 0 && errno != EEXIST)
            failure = errno;
    };
    for (qsizetype at = path.indexOf('/', 1); at > 0; at = path.indexOf('/', at + 1))
        make(path.first(at));
    make(path);
    return failure;
}

// The number to try for a leaf's entry, try by try. The first few follow on
// from where this trash object left off (a batch of one name fills 1, 2, 3
// ...); past them a number is drawn at random from a range that doubles with
// each try, so a trash that already holds thousands of entries of one name,
// left by earlier runs, costs a few tries, and no fixed run of numbers can be
// used up. The ranges stop growing at 2^48, far below overflow.
constexpr int kNameTries = 64;

quint64 candidateNumber(quint64 first, int tries)
{
    constexpr int kInOrder = 4;
    if (tries <= kInOrder)
        return first + quint64(tries - 1);
    const int bits = std::min(tries - kInOrder + 2, 48);
    const quint64 low = quint64(1) << bits;
    return first + low + QRandomGenerator::global()->bounded(low);
}

// The name in files/ for a trashed leaf: the leaf itself, or with a number
// (" _2", "_3" ...) before its extension when that is taken. A leaf too long
// to carry ".trashinfo" is shortened, keeping its extension, always numbered,
// and never cut inside a UTF-8 sequence; the .trashinfo keeps the whole name.
QByteArray entryName(const QByteArray &leaf, quint64 number)
{
    if (number <= 1 && leaf.size() <= kMaxEntry)
        return leaf;
    const qsizetype dot = leaf.lastIndexOf('.');
    const qsizetype extLength =
        dot > 0 && leaf.size() - dot <= kMaxExtension ? leaf.size() - dot : 0;
    QByteArray stem = leaf.first(leaf.size() - extLength);
    const QByteArray suffix = '_' + QByteArray::number(number);
    const qsizetype room = kMaxEntry - suffix.size() - extLength;
    if (stem.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.truncate(cut);
    }
    return stem + suffix + leaf.last(extLength);
}

QByteArray originalPath(const SafeParent &parent)
{
    return (parent.folderPath() == "/" ? QByteArray() : parent.folderPath()) + '/' + parent.leaf();
}

// The device and mount of an entry (an empty name: the descriptor's own).
std::optional<Trash::Place> placeOf(int at, const char *name)
{
    struct statx sx;
    if ((at == AT_FDCWD && !*name) ||
        ::statx(at, name, *name ? 0 : AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    return Trash::Place{quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                        (sx.stx_mask & STATX_MNT_ID) ? quint64(sx.stx_mnt_id) : 0};
}

bool olderThan(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A record's text, if it can be read.
std::optional<QByteArray> recordText(int infoFd, const char *name)
{
    UniqueFd fd(::openat(infoFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    Result<QByteArray> text = readAll(fd.get());
    return text ? std::optional<QByteArray>(std::move(*text)) : std::nullopt;
}

// The leaf a name in files/ was made from (entryName): itself, or with its
// "_<number>" before the extension taken off.
bool madeFromLeaf(const QByteArray &name, const QByteArray &leaf)
{
    if (name == leaf)
        return true;
    const qsizetype dot = leaf.lastIndexOf('.');
    const QByteArray ext = dot > 0 ? leaf.mid(dot) : QByteArray();
    if (!name.endsWith(ext))
        return false;
    const QByteArray stem = name.chopped(ext.size());
    const qsizetype bar = stem.lastIndexOf('_');
    bool numbered = false;
    stem.mid(bar + 1).toULongLong(&numbered);
    return bar > 0 && numbered && stem.first(bar) + ext == leaf;
}

// Whether a record is one a killed run of ours wrote for a file it planned:
// its text is byte for byte what the trash writes for a planned original
// path, trashed after that run began; or it is still empty (killed between
// making and writing it), made after that run began under a name made from
// a planned file's leaf.
bool killedRunsRecord(const QByteArray &text, const QByteArray &name, const struct stat &st,
                      const QByteArray &top, const QHash<QByteArray, RunJournal::KilledPlan> &plans)
{
    if (text.isEmpty()) {
        for (auto it = plans.cbegin(); it != plans.cend(); ++it) {
            const QByteArray leaf = it.key().mid(it.key().lastIndexOf('/') + 1);
            if (st.st_mtim.tv_sec + 1 >= it->started && madeFromLeaf(name, leaf))
                return true;
        }
        return false;
    }
    const auto info = TrashInfo::parse(text);
    if (!info || !info->deletionDate.isValid())
        return false;
    const qint64 when = info->deletionDate.toSecsSinceEpoch();
    if (TrashInfo::format(info->path, std::time_t(when)) != text)
        return false;
    const QByteArray original = top.isEmpty() ? info->path
                                : top == "/"  ? '/' + info->path
                                              : top + '/' + info->path;
    const auto plan = plans.constFind(original);
    return plan != plans.cend() && when + 1 >= plan->started &&
           st.st_mtim.tv_sec + 1 >= plan->started;
}

// A run killed between writing a file's record and its move leaves the
// record without its file, or beside the empty placeholder that held the
// file's name (where the file system has no RENAME_NOREPLACE). Both are
// removed by a later run that used that trash, at its end, when the record
// is told for one of ours by the run journal: a record of our uid with one
// link, written before this run began, whose entry in files/ is missing or
// is such a placeholder, and which a killed run planned (killedRunsRecord).
// Any other record stays: another program may write its record first and
// move its file after, and its record is not ours to take. A record younger
// than this run may be a move in progress and is left alone too. The
// placeholder goes first, so a kill in between leaves a record without a
// file, swept the next time. The journals are read only when there is such
// a record.
void sweepStaleRecords(int filesFd, int infoFd, const QByteArray &top,
                       const struct timespec &runStart,
                       std::optional<QHash<QByteArray, RunJournal::KilledPlan>> &plans)
{
    const int fd = ::openat(infoFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const qsizetype suffix = kInfoSuffix.size();
    const uid_t uid = ::geteuid();
    while (const dirent *e = ::readdir(listing)) {
        const QByteArray infoName(e->d_name);
        if (infoName.size() <= suffix || !infoName.endsWith(kInfoSuffix))
            continue;
        struct stat info;
        if (::fstatat(infoFd, e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != uid ||
            !olderThan(info.st_mtim, runStart))
            continue;
        const QByteArray name = infoName.chopped(suffix);
        struct stat entry;
        const bool hasEntry =
            ::fstatat(filesFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (hasEntry ? !isHeldName(entry) : errno != ENOENT)
            continue;
        const std::optional<QByteArray> text = recordText(infoFd, e->d_name);
        if (!plans)
            plans = RunJournal::killedPlans();
        if (!text || !killedRunsRecord(*text, name, info, top, *plans))
            continue;
        if (hasEntry && ::unlinkat(filesFd, name.constData(), 0) != 0)
            continue;
        ::unlinkat(infoFd, e->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace

struct Trash::Folder
{
    UniqueFd files;
    UniqueFd info;
    QByteArray path;     // the trash folder as it was reached, for messages
    QByteArray realPath; // the same as the kernel names it
    QByteArray top;      // what Path= is relative to; empty in the home trash
    // Per leaf, the number to try first: a clash is settled by trying the
    // next names with O_EXCL, never by reading the whole of info/.
    QHash<QByteArray, quint64> next;
};

Trash::Trash()
{
    ::clock_gettime(CLOCK_REALTIME, &m_started);
}

// The sweep comes once the run's own moves are done, in each trash folder
// the run used, so it costs the moves nothing.
Trash::~Trash()
{
    std::optional<QHash<QByteArray, RunJournal::KilledPlan>> plans;
    for (const auto &[place, slot] : m_folders)
        if (slot)
            sweepStaleRecords((*slot)->files.get(), (*slot)->info.get(), (*slot)->top, m_started,
                              plans);
}

QByteArray Trash::homeTrashDir()
{
    return homeTrashFolder();
}

void Trash::reached(Moment, const SafeParent &) {}

Trash::Slot Trash::openHomeFolder() const
{
    const QByteArray base = dataHome();
    if (base.isEmpty())
        return noHome();
    const int notMade = makePath(base, 0700);
    const QByteArray path = base + "/Trash";
    // The data folder is the user's own and may well be a link; from the
    // trash folder down nothing is followed.
    UniqueFd baseFd(::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A folder on the way that could not be made is why the next is missing.
    const int baseError = baseFd.valid() ? 0 : (errno == ENOENT && notMade ? notMade : errno);
    UniqueFd trash(baseFd.valid() ? openOrMakeDir(baseFd.get(), "Trash", 0700) : -1);
    if (!trash.valid())
        return noTrash(path, baseError ? baseError : errno);
    struct stat st;
    if (::fstat(trash.get(), &st) != 0)
        return noTrash(path, errno);
    auto folder = std::make_unique<Folder>();
    folder->files.reset(openOrMakeDir(trash.get(), "files", 0700));
    const int filesError = folder->files.valid() ? 0 : errno;
    folder->info.reset(filesError ? -1 : openOrMakeDir(trash.get(), "info", 0700));
    if (filesError || !folder->info.valid())
        return noTrash(path, filesError ? filesError : errno);
    if (SysResult mine = checkPrivate({trash.get(), folder->files.get(), folder->info.get()}, path,
                                      quint64(st.st_dev), true);
        !mine)
        return mine.error();
    folder->path = path;
    folder->realPath = realPathOf(trash.get());
    return folder;
}

// $topdir/.Trash/$uid when .Trash is a real folder with the sticky bit (so no
// one can move another user's folder away), else $topdir/.Trash-$uid. Either
// must be a folder of the user's own that no one else can enter.
Trash::Slot Trash::openVolumeFolder(const SafeParent &parent) const
{
    const QByteArray top = parent.mountTop();
    const quint64 device = parent.device();
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray topText = top == "/" ? QByteArray() : top;
    UniqueFd topFd(openFolder(top));
    if (!topFd.valid())
        return noTrash(top, errno);
    UniqueFd trash;
    QByteArray path;
    UniqueFd shared(::openat(topFd.get(), ".Trash", kDirFlags));
    struct stat st;
    if (shared.valid() && ::fstat(shared.get(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) && quint64(st.st_dev) == device) {
        UniqueFd mine(openOrMakeDir(shared.get(), uid.constData(), 0700));
        if (mine.valid() && checkPrivate({mine.get()}, {}, device, false)) {
            trash = std::move(mine);
            path = topText + "/.Trash/" + uid;
        }
    }
    if (!trash.valid()) {
        path = topText + "/.Trash-" + uid;
        trash.reset(openOrMakeDir(topFd.get(), (".Trash-" + uid).constData(), 0700));
        if (!trash.valid())
            return noTrash(path, errno);
        if (SysResult mine = checkPrivate({trash.get()}, path, device, false); !mine)
            return mine.error();
    }
    auto folder = std::make_unique<Folder>();
    folder->files.reset(openOrMakeDir(trash.get(), "files", 0700));
    folder->info.reset(openOrMakeDir(trash.get(), "info", 0700));
    if (!folder->files.valid() || !folder->info.valid())
        return noTrash(path, errno);
    if (SysResult mine =
            checkPrivate({folder->files.get(), folder->info.get()}, path, device, false);
        !mine)
        return mine.error();
    folder->path = path;
    folder->realPath = realPathOf(trash.get());
    folder->top = top;
    return folder;
}

// The home trash takes the files of its own file system; every other file
// system has its own trash, or none: a file is never copied across.
Result<Trash::Folder *> Trash::folderFor(const SafeParent &parent)
{
    if (dataHome().isEmpty()) {
        // Without a home no trash is known to be the user's: no volume's
        // trash is made in its place (at "/" for root under a bare cron).
        return noHome();
    }
    if (!m_homeLooked) {
        m_homeLooked = true;
        Slot home = openHomeFolder();
        std::optional<Place> at;
        if (home)
            at = placeOf((*home)->files.get(), "");
        for (const QByteArray &path : {dataHome(), qgetenv("HOME")})
            if (!at)
                at = placeOf(AT_FDCWD, path.constData());
        m_folders.insert_or_assign(at.value_or(Place{}), std::move(home));
    }
    // By mount, not by device alone: a bind mount shows a folder of the
    // home's file system, yet no rename crosses from it to the home trash.
    const Place place{parent.device(), parent.mountId()};
    auto found = m_folders.find(place);
    if (found == m_folders.end())
        found = m_folders.emplace(place, openVolumeFolder(parent)).first;
    const Slot &slot = found->second;
    if (!slot)
        return slot.error();
    return slot->get();
}

DeleteOutcome Trash::moveToTrash(const FileIdentity &target)
{
    const Result<SafeParent> parent = SafeParent::open(target.hostPath, SafeParent::FindMountTop);
    if (!parent)
        return DeleteOutcome::ofParentError(parent.error());
    return moveToTrash(*parent, target);
}

DeleteOutcome Trash::moveToTrash(const SafeParent &parent, const FileIdentity &target)
{
    struct stat st;
    if (auto refused = parent.checkLeaf(target, &st))
        return *refused;
    const Result<Folder *> found = folderFor(parent);
    if (!found)
        return DeleteOutcome::failed(found.error());
    Folder *folder = *found;

    const QByteArray &leaf = parent.leaf();
    const QByteArray original = originalPath(parent);
    // Trashing an entry of a trash again would move it under a new name and
    // leave its old .trashinfo behind, so it could no longer be restored.
    if (!folder->realPath.isEmpty() && original.startsWith(folder->realPath + '/'))
        return DeleteOutcome::failed(alreadyInTrash());
    const QByteArray recorded = folder->top.isEmpty() ? original
                                : folder->top == "/"  ? original.mid(1)
                                                      : original.mid(folder->top.size() + 1);
    const QByteArray infoText = TrashInfo::format(recorded, std::time(nullptr));

    const quint64 first = std::max<quint64>(folder->next.value(leaf), 1);
    for (int tries = 1;; ++tries) {
        if (tries > kNameTries)
            return DeleteOutcome::failed(noTrash(folder->path, EEXIST));
        const quint64 number = candidateNumber(first, tries);
        const QByteArray name = entryName(leaf, number);
        const QByteArray infoName = name + kInfoSuffix;
        UniqueFd info(::openat(folder->info.get(), infoName.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.valid()) {
            if (errno == EEXIST)
                continue;
            return DeleteOutcome::failed(noTrash(folder->path, errno));
        }
        if (const SysResult written = writeAll(info.get(), infoText); !written) {
            const int err = written.error().code ? written.error().code : ENOSPC;
            info.reset();
            ::unlinkat(folder->info.get(), infoName.constData(), 0);
            return DeleteOutcome::failedErrno(err);
        }
        info.reset();
        reached(Moment::InfoWritten, parent);
        if (renameNoReplace(parent.fd(), leaf.constData(), folder->files.get(), name.constData()) !=
            0) {
            const int err = errno;
            ::unlinkat(folder->info.get(), infoName.constData(), 0);
            if (err == EEXIST)
                continue; // an entry of files/ without its .trashinfo
            if (err == ENOENT)
                return DeleteOutcome::gone();
            return DeleteOutcome::failedErrno(err);
        }
        folder->next.insert(leaf, number + 1);
        reached(Moment::Moved, parent);
        return checkArrival(*folder, parent, target, name, st);
    }
}

// The rename took whatever sat at the name at that instant. If it is not the
// listed file (the name was swapped after the check), it goes back, unless
// the name has been taken again meanwhile: then it stays in the trash, where
// its .trashinfo tells where it came from, and the report says where it is.
//
// When the entry cannot be looked at (it is not that it went: the rename put
// it there), the look is made once more. If that fails too, it is recorded as
// it was before the move, and the report says it was moved but not seen
// there: an undo checks what it finds against that record itself.
DeleteOutcome Trash::checkArrival(Folder &folder, const SafeParent &parent,
                                  const FileIdentity &target, const QByteArray &name,
                                  const struct stat &before)
{
    struct stat st;
    int err = 0;
    for (int look = 0; look < 2; ++look) {
        err = ::fstatat(folder.files.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                  ? 0
                  : errno;
        if (err == 0 || err == ENOENT)
            break;
    }
    if (err == ENOENT)
        return DeleteOutcome::failed(notConfirmed());
    if (err) {
        if (m_journal)
            m_journal->add(RunFile::ofStat(originalPath(parent), folder.path, name, before));
        return DeleteOutcome::failed(SysError(err, movedUnconfirmed(err)));
    }
    // The birth time was compared before the move (checkLeaf).
    if (target.matchesRenamed(st) && !S_ISDIR(st.st_mode)) {
        if (m_journal)
            m_journal->add(RunFile::ofStat(originalPath(parent), folder.path, name, st));
        return DeleteOutcome::deleted();
    }
    if (renameFromPrivate(folder.files.get(), name.constData(), parent.fd(),
                          parent.leaf().constData()) != 0)
        return DeleteOutcome::changedSinceScan(strangerLeft(folder.path + "/files/" + name));
    ::unlinkat(folder.info.get(), (name + kInfoSuffix).constData(), 0);
    return DeleteOutcome::changedSinceScan(movedBack());
}
