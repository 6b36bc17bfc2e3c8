#include "platform/deletion/safeunlink.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QCoreApplication>
#include <QList>
#include <QRandomGenerator>
#include <unistd.h>

DeleteOutcome DeleteOutcome::failedErrno(int err)
{
    return failed(QString::fromLocal8Bit(std::strerror(err)));
}

namespace deletereason {
QString changed()
{
    return QCoreApplication::translate("Delete", "changed since the scan");
}
QString pathChanged()
{
    return QCoreApplication::translate("Delete", "a folder on its path changed since the scan");
}
QString isFolder()
{
    return QCoreApplication::translate("Delete", "is a folder");
}
QString readOnly()
{
    return QCoreApplication::translate("Delete", "is read-only");
}
QString notAbsolute()
{
    return QCoreApplication::translate("Delete", "not an absolute path");
}
} // namespace deletereason

namespace {

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Splits "/a//b/c" into a, b, c. Empty names are skipped; "." and ".." are
// refused, since a listed path never holds them and ".." could climb out of a
// folder that was already checked.
std::optional<QList<QByteArray>> components(const QByteArray &path)
{
    if (!path.startsWith('/') || path.endsWith('/'))
        return std::nullopt;
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty())
            continue;
        if (part == "." || part == "..")
            return std::nullopt;
        parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

DeleteOutcome chainFailure(int err)
{
    if (err == ENOENT)
        return DeleteOutcome::gone();
    if (err == ENOTDIR || err == ELOOP)
        return DeleteOutcome::changedSinceScan(deletereason::pathChanged());
    return DeleteOutcome::failedErrno(err);
}

quint64 deviceOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? quint64(st.st_dev) : 0;
}

// A private name in the listed file's folder. The base is drawn once per
// program run; a counter makes each name of the run new, without asking the
// kernel for randomness per file.
void asideName(char (&out)[40])
{
    static const quint64 base = QRandomGenerator::system()->generate64();
    static std::atomic<quint64> counter{0};
    std::snprintf(out, sizeof out, ".purlox-delete-%016llx",
                  static_cast<unsigned long long>(base + counter.fetch_add(1)));
}

bool readOnly(const struct stat &st)
{
    return !S_ISLNK(st.st_mode) && (st.st_mode & 0222) == 0;
}

// What was moved aside is not to be removed: it goes back under its name.
// A stranger found there is reported as a change since the scan, so the
// caller keeps its row instead of taking the file for gone.
DeleteOutcome putBack(const SafeParent &parent, const char *aside, const QString &reason,
                      bool stranger = false)
{
    QString why = reason;
    if (::renameat2(parent.fd(), aside, parent.fd(), parent.leaf().constData(), RENAME_NOREPLACE) !=
        0)
        why += QStringLiteral(" (kept as ") + QString::fromLocal8Bit(aside) + QLatin1Char(')');
    return stranger ? DeleteOutcome::changedSinceScan(why) : DeleteOutcome::failed(why);
}

// For a file system without exchange-free renames, or one too full for a new
// name (where a clean-up matters most): check, then the plain unlink, which
// loses only a name someone swaps in between the two calls.
DeleteOutcome unlinkInPlace(const SafeParent &parent, const FileIdentity &target)
{
    struct stat st;
    if (auto refused = parent.checkLeaf(target, &st))
        return *refused;
    if (readOnly(st))
        return DeleteOutcome::failed(deletereason::readOnly());
    if (::unlinkat(parent.fd(), parent.leaf().constData(), 0) != 0)
        return errno == ENOENT ? DeleteOutcome::gone() : DeleteOutcome::failedErrno(errno);
    return DeleteOutcome::deleted();
}

// Unlinking by name removes whatever sits at the name at that instant, and a
// name can be swapped between a check and the unlink. So the name is first
// moved to a private one in the same folder (atomically, never over an
// existing entry), what was moved is looked at once, and only the listed
// entry is removed; anything else is put back under its name. The look after
// the move is the only one: a look before it would tell nothing the second
// cannot.
DeleteOutcome unlinkChecked(const SafeParent &parent, const FileIdentity &target)
{
    if (target.kind == S_IFDIR)
        return DeleteOutcome::failed(deletereason::isFolder());
    char aside[40];
    asideName(aside);
    const char *leaf = parent.leaf().constData();
    if (::renameat2(parent.fd(), leaf, parent.fd(), aside, RENAME_NOREPLACE) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return DeleteOutcome::gone();
        if (err == EINVAL || err == ENOSPC || err == EDQUOT)
            return unlinkInPlace(parent, target);
        // Refused (a sticky folder, a read-only mount): a stranger at the
        // name is the likelier cause, so say so when it is one.
        struct stat st;
        if (auto refused = parent.checkLeaf(target, &st))
            return *refused;
        return DeleteOutcome::failedErrno(err);
    }
    struct stat moved;
    if (::fstatat(parent.fd(), aside, &moved, AT_SYMLINK_NOFOLLOW) != 0 || !target.matches(moved))
        return putBack(parent, aside, deletereason::changed(), true);
    if (S_ISDIR(moved.st_mode))
        return putBack(parent, aside, deletereason::isFolder());
    if (readOnly(moved))
        return putBack(parent, aside, deletereason::readOnly());
    if (::unlinkat(parent.fd(), aside, 0) == 0)
        return DeleteOutcome::deleted();
    return putBack(parent, aside, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::optional<SafeParent> SafeParent::open(const QByteArray &hostPath, DeleteOutcome *failure,
                                           Options options)
{
    const auto parts = components(hostPath);
    if (!parts) {
        *failure = DeleteOutcome::failed(deletereason::notAbsolute());
        return std::nullopt;
    }
    SafeParent parent;
    parent.m_fd.reset(::open("/", kDirFlags));
    if (!parent.m_fd.valid()) {
        *failure = DeleteOutcome::failedErrno(errno);
        return std::nullopt;
    }
    const bool wantTop = options & FindMountTop;
    QByteArray top = "/";
    quint64 dev = wantTop ? deviceOf(parent.fd()) : 0;
    for (qsizetype i = 0; i + 1 < parts->size(); ++i) {
        const int next = ::openat(parent.fd(), parts->at(i).constData(), kDirFlags);
        if (next < 0) {
            *failure = chainFailure(errno);
            return std::nullopt;
        }
        parent.m_fd.reset(next);
        parent.m_folder += '/' + parts->at(i);
        if (wantTop) {
            const quint64 d = deviceOf(next);
            if (d != dev)
                top = parent.m_folder;
            dev = d;
        }
    }
    if (parent.m_folder.isEmpty())
        parent.m_folder = "/";
    parent.m_leaf = parts->last();
    parent.m_mountTop = top;
    parent.m_device = dev;
    return parent;
}

std::optional<DeleteOutcome> SafeParent::checkLeaf(const FileIdentity &target,
                                                   struct stat *st) const
{
    if (::fstatat(fd(), m_leaf.constData(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DeleteOutcome::gone() : DeleteOutcome::failedErrno(errno);
    if (!target.matches(*st))
        return DeleteOutcome::changedSinceScan(deletereason::changed());
    if (S_ISDIR(st->st_mode))
        return DeleteOutcome::failed(deletereason::isFolder());
    return std::nullopt;
}

const SafeParent *ParentCache::open(const QByteArray &hostPath, DeleteOutcome *failure)
{
    const qsizetype slash = hostPath.lastIndexOf('/');
    const QByteArray leaf = slash >= 0 ? hostPath.mid(slash + 1) : QByteArray();
    const bool sameFolder = m_parent && slash >= 0 && leaf != "." && leaf != ".." &&
                            !leaf.isEmpty() &&
                            QByteArrayView(hostPath).first(slash) == m_folderText;
    if (sameFolder) {
        m_parent->m_leaf = leaf;
        return &*m_parent;
    }
    m_parent.reset();
    m_folderText.clear();
    m_parent = SafeParent::open(hostPath, failure, m_options);
    if (!m_parent)
        return nullptr;
    m_folderText = hostPath.first(slash);
    return &*m_parent;
}

DeleteOutcome safeUnlink(const SafeParent &parent, const FileIdentity &target)
{
    return unlinkChecked(parent, target);
}

DeleteOutcome safeUnlink(const FileIdentity &target)
{
    DeleteOutcome failure;
    const auto parent = SafeParent::open(target.hostPath, &failure);
    if (!parent)
        return failure;
    return unlinkChecked(*parent, target);
}
