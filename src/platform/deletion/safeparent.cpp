#include "platform/deletion/safeparent.h"

#include <cerrno>
#include <fcntl.h>
#include <QList>
#include <unistd.h>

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
    DeleteOutcome outcome = DeleteOutcome::failedErrno(err);
    if (err == ENOENT)
        outcome = DeleteOutcome::gone();
    else if (err == ENOTDIR || err == ELOOP)
        outcome = DeleteOutcome::changedSinceScan(deletereason::pathChanged());
    outcome.errorCode = err;
    return outcome;
}

quint64 deviceOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? quint64(st.st_dev) : 0;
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
