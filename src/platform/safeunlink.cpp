#include "platform/safeunlink.h"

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

// Unlinking by name removes whatever sits at the name at that instant, and a
// name can be swapped between the check and the unlink. So the name is first
// moved to a private one in the same folder (atomically, never over an
// existing entry), what was moved is checked again, and only the listed entry
// is removed; anything else is put back under its name.
DeleteOutcome unlinkChecked(const SafeParent &parent, const FileIdentity &target)
{
    char aside[40];
    std::snprintf(aside, sizeof aside, ".purlox-delete-%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    const char *leaf = parent.leaf().constData();
    if (::renameat2(parent.fd(), leaf, parent.fd(), aside, RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSPC && errno != EDQUOT)
            return errno == ENOENT ? DeleteOutcome::gone() : DeleteOutcome::failedErrno(errno);
        // A file system without exchange-free renames, or one too full for
        // the new name (where a clean-up matters most): the plain unlink,
        // which loses only the name someone swapped in at this instant.
        if (::unlinkat(parent.fd(), leaf, 0) != 0)
            return errno == ENOENT ? DeleteOutcome::gone() : DeleteOutcome::failedErrno(errno);
        return DeleteOutcome::deleted();
    }
    struct stat moved;
    if (::fstatat(parent.fd(), aside, &moved, AT_SYMLINK_NOFOLLOW) == 0 && target.matches(moved) &&
        !S_ISDIR(moved.st_mode)) {
        if (::unlinkat(parent.fd(), aside, 0) == 0)
            return DeleteOutcome::deleted();
        const int err = errno;
        ::renameat2(parent.fd(), aside, parent.fd(), leaf, RENAME_NOREPLACE);
        return DeleteOutcome::failedErrno(err);
    }
    if (::renameat2(parent.fd(), aside, parent.fd(), leaf, RENAME_NOREPLACE) != 0) {
        return DeleteOutcome::changedSinceScan(deletereason::changed() +
                                               QStringLiteral(" (kept as ") +
                                               QString::fromLocal8Bit(aside) + QLatin1Char(')'));
    }
    return DeleteOutcome::changedSinceScan(deletereason::changed());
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

DeleteOutcome safeUnlink(const FileIdentity &target)
{
    DeleteOutcome failure;
    const auto parent = SafeParent::open(target.hostPath, &failure);
    if (!parent)
        return failure;
    struct stat st;
    if (auto refused = parent->checkLeaf(target, &st))
        return *refused;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & 0222) == 0)
        return DeleteOutcome::failed(deletereason::readOnly());
    return unlinkChecked(*parent, target);
}
