#include "platform/deletion/runundo.h"

#include "platform/deletion/trash.h"
#include "platform/deletion/trashinfo.h"
#include "platform/posix/norename.h"
#include "platform/posix/uniquedir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QCoreApplication>
#include <QSet>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const QByteArray kInfoSuffix = ".trashinfo";

QString tr(const char *text)
{
    return QCoreApplication::translate("Undo", text);
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QString shown(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}

// What Path= of a .trashinfo in this trash folder is relative to: the top of
// the volume for $top/.Trash/$uid and $top/.Trash-$uid, nothing (absolute
// paths) for the home trash.
QByteArray topOf(const QByteArray &trashDir)
{
    const QByteArray uid = QByteArray::number(::geteuid());
    for (const QByteArray &tail : {"/.Trash-" + uid, "/.Trash/" + uid}) {
        if (trashDir.endsWith(tail)) {
            const QByteArray top = trashDir.chopped(tail.size());
            return top.isEmpty() ? QByteArray("/") : top;
        }
    }
    return {};
}

SysError unreachable(const QByteArray &trashDir, int err)
{
    return SysError(err,
                    tr("its trash %1 cannot be reached (%2)").arg(shown(trashDir), errnoText(err)))
        .on(QStringLiteral("open"), trashDir);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.first(slash);
}

// Opens an absolute folder path one component at a time without following a
// link, making each missing folder (with the user's umask, as a new folder
// gets). 0, or the errno of the step that failed.
int makeFolders(const QByteArray &path)
{
    UniqueFd fd(::open("/", kDirFlags));
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty())
            continue;
        int next = ::openat(fd.get(), part.constData(), kDirFlags);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(fd.get(), part.constData(), 0777) != 0 && errno != EEXIST)
                return errno;
            next = ::openat(fd.get(), part.constData(), kDirFlags);
        }
        if (next < 0)
            return errno;
        fd.reset(next);
    }
    return 0;
}

} // namespace

struct RunUndo::Folder
{
    QByteArray path;
    QByteArray top;
    UniqueFd files;
    UniqueFd info;
    quint64 device = 0;
    int error = 0; // why it cannot be used, 0 when it can
};

RunUndo::RunUndo() = default;

RunUndo::~RunUndo() = default;

RunUndo::Folder *RunUndo::folder(const QByteArray &trashDir)
{
    auto found = m_folders.constFind(trashDir);
    if (found != m_folders.cend())
        return found->get();
    auto f = std::make_shared<Folder>();
    f->path = trashDir;
    f->top = topOf(trashDir);
    // The home's data folder may well be a link; inside the trash folder
    // nothing is followed.
    UniqueFd trash(::open(trashDir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (trash.valid())
        f->files.reset(::openat(trash.get(), "files", kDirFlags));
    if (f->files.valid())
        f->info.reset(::openat(trash.get(), "info", kDirFlags));
    struct stat st;
    if (!f->info.valid())
        f->error = errno ? errno : ENOENT;
    else if (::fstat(trash.get(), &st) != 0 || st.st_uid != ::geteuid())
        f->error = EPERM; // a trash of someone else's is never taken from
    else if (::fstat(f->files.get(), &st) == 0)
        f->device = quint64(st.st_dev);
    m_folders.insert(trashDir, f);
    return f.get();
}

RunUndo::Outcome RunUndo::look(const RunFile &file)
{
    Folder *f = folder(file.trashDir);
    struct stat st;
    return lookIn(*f, file, &st);
}

RunUndo::Outcome RunUndo::lookIn(Folder &f, const RunFile &file, struct stat *st)
{
    if (f.error != 0)
        return {State::Unreachable, unreachable(f.path, f.error).message};
    if (f.device != file.device)
        return {State::Unreachable,
                tr("its trash %1 is not on the file system it was moved to (not mounted?)")
                    .arg(shown(f.path))};
    if (::fstatat(f.files.get(), file.entry.constData(), st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        if (err != ENOENT)
            return {State::Left, errnoText(err)};
        struct stat now;
        if (::lstat(file.original.constData(), &now) == 0 && file.sameAs(now))
            return {State::Back, {}};
        return {State::Gone, tr("no longer in the trash (emptied, or restored elsewhere)")};
    }
    if (!file.sameAs(*st))
        return {State::Changed, tr("the trash holds another file under its name now; left alone")};
    if (!infoNamesOriginal(f, file))
        return {State::Changed, tr("its .trashinfo no longer names this place; left alone")};
    return {State::InTrash, {}};
}

bool RunUndo::infoNamesOriginal(Folder &f, const RunFile &file)
{
    UniqueFd fd(::openat(f.info.get(), (file.entry + kInfoSuffix).constData(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    QByteArray text(64 * 1024, Qt::Uninitialized);
    const ssize_t n = ::read(fd.get(), text.data(), size_t(text.size()));
    if (n <= 0)
        return false;
    const auto info = TrashInfo::parse(text.first(n));
    if (!info)
        return false;
    if (info->path.startsWith('/'))
        return info->path == file.original;
    if (f.top.isEmpty())
        return false;
    return (f.top == "/" ? '/' + info->path : f.top + '/' + info->path) == file.original;
}

Result<const SafeParent *> RunUndo::parentFor(const QByteArray &original)
{
    Result<const SafeParent *> parent = m_parents.open(original);
    if (parent)
        return parent;
    DeleteOutcome failure = DeleteOutcome::ofParentError(parent.error());
    if (failure.status == DeleteOutcome::Gone) {
        // Folders removed since the run are made again.
        const QByteArray folder = folderOf(original);
        if (const int err = makeFolders(folder))
            return SysError(err, tr("cannot make its folder again (%1)").arg(errnoText(err)))
                .on(QStringLiteral("make"), folder);
        parent = m_parents.open(original);
        if (parent)
            return parent;
        failure = DeleteOutcome::ofParentError(parent.error());
    }
    return SysError(failure.errorCode,
                    failure.reason.isEmpty() ? errnoText(failure.errorCode) : failure.reason)
        .on(parent.error().operation, parent.error().path);
}

RunUndo::Outcome RunUndo::putBack(const RunFile &file)
{
    Folder *f = folder(file.trashDir);
    struct stat st;
    const Outcome now = lookIn(*f, file, &st);
    if (now.state == State::Back)
        return finishPutBack(*f, file); // an undo stopped halfway: its record goes
    if (now.state != State::InTrash)
        return now;
    const Result<const SafeParent *> found = parentFor(file.original);
    if (!found)
        return {State::Left, found.error().message};
    const SafeParent *parent = *found;
    // Out of the trash by a link where the file system has no
    // RENAME_NOREPLACE: a kill then leaves the file at its place (and in the
    // trash too, which the next undo settles), never an empty file there.
    if (renameFromPrivate(f->files.get(), file.entry.constData(), parent->fd(),
                          parent->leaf().constData()) != 0) {
        const int err = errno;
        if (err == EEXIST)
            return {State::Left, tr("a file now stands at its place; it stays in the trash")};
        return {State::Left, errnoText(err)};
    }
    return finishPutBack(*f, file);
}

// The file is back: its .trashinfo goes, unless another trashed file has
// taken the entry's name meanwhile.
RunUndo::Outcome RunUndo::finishPutBack(Folder &f, const RunFile &file)
{
    struct stat st;
    const bool nameTaken =
        ::fstatat(f.files.get(), file.entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!nameTaken && infoNamesOriginal(f, file))
        ::unlinkat(f.info.get(), (file.entry + kInfoSuffix).constData(), 0);
    return {State::Back, {}};
}

// The planned files a run did not record, and the trash folders they may be
// in: the home trash, those the run recorded files in, and the trash folders
// of each planned file's volume.
struct RunUndo::Sought
{
    Planned missing;
    QSet<QByteArray> dirs;
};

RunUndo::Sought RunUndo::soughtOf(const RunRecord &run)
{
    Sought sought;
    QSet<QPair<quint64, quint64>> recorded;
    sought.dirs.insert(Trash::homeTrashDir());
    for (const RunFile &f : run.files) {
        recorded.insert({f.device, f.inode});
        sought.dirs.insert(f.trashDir);
    }
    const QByteArray uid = QByteArray::number(::geteuid());
    for (const FileIdentity &t : run.planned) {
        const QPair<quint64, quint64> key{t.device, t.inode};
        if (recorded.contains(key) || sought.missing.contains(key))
            continue;
        sought.missing.insert(key, &t);
        const Result<SafeParent> parent = SafeParent::open(t.hostPath, SafeParent::FindMountTop);
        if (!parent)
            continue;
        const QByteArray top = parent->mountTop() == "/" ? QByteArray() : parent->mountTop();
        sought.dirs.insert(top + "/.Trash/" + uid);
        sought.dirs.insert(top + "/.Trash-" + uid);
    }
    return sought;
}

RunUndo::Found RunUndo::findPlanned(const RunRecord &run)
{
    Found found;
    if (run.ended || run.planned.isEmpty())
        return found;
    const Sought sought = soughtOf(run);
    for (const QByteArray &dir : sought.dirs) {
        const SysResult searched = searchFolder(dir, sought.missing, found.files);
        // A folder that is not there holds nothing; one of someone else's was
        // never trashed into. Any other failure leaves its files unknown.
        const int err = searched.error().code;
        if (!searched && err != ENOENT && err != EPERM && found.searched)
            found.searched = searched;
    }
    if (!found.searched)
        found.unsearched = unfoundMoved(sought.missing, found.files);
    return found;
}

// Adds the planned files that are in the trash folder dir to found.
SysResult RunUndo::searchFolder(const QByteArray &dir, const Planned &missing,
                                QList<RunFile> &found)
{
    Folder *f = folder(dir);
    if (f->error != 0)
        return unreachable(dir, f->error);
    const int fd = ::open((dir + "/files").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    UniqueDir listing(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!listing) {
        const SysError failed = unreachable(dir, errno);
        if (fd >= 0)
            ::close(fd);
        return failed;
    }
    for (errno = 0; const dirent *e = ::readdir(listing.get()); errno = 0) {
        const auto it = missing.constFind({f->device, quint64(e->d_ino)});
        if (it == missing.cend())
            continue;
        struct stat st;
        const QByteArray name(e->d_name);
        if (::fstatat(f->files.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(*it)->matches(st))
            continue;
        RunFile file = RunFile::ofStat((*it)->hostPath, dir, name, st);
        if (infoNamesOriginal(*f, file))
            found << file;
    }
    if (errno != 0) // the listing ended early; 0 is its end
        return unreachable(dir, errno);
    return {};
}

// The planned files neither found in the trash nor still at their place.
qsizetype RunUndo::unfoundMoved(const Planned &planned, const QList<RunFile> &found)
{
    QSet<QPair<quint64, quint64>> seen;
    for (const RunFile &f : found)
        seen.insert({f.device, f.inode});
    qsizetype count = 0;
    for (auto it = planned.cbegin(); it != planned.cend(); ++it) {
        struct stat st;
        if (seen.contains(it.key()))
            continue;
        if (::lstat((*it)->hostPath.constData(), &st) == 0 && (*it)->matches(st))
            continue;
        ++count;
    }
    return count;
}

RunUndo::Found RunUndo::filesOf(const RunRecord &run)
{
    Found found = findPlanned(run);
    found.files = run.files + found.files;
    return found;
}
