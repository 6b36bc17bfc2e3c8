#include "platform/deletion/safeparent.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QList>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// O_PATH needs no read permission on the folder. With O_NOFOLLOW alone it would open a symbolic
// link itself; O_DIRECTORY makes that fail with ENOTDIR.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Splits "/a//b/c" into a, b, c. Empty names are skipped; "." and ".." are
// refused, since a listed path never holds them and ".." could climb out of a
// folder that was already checked.
std::optional<QList<QByteArray>> components(const QByteArray &path)
{
    // A trailing slash leaves no file name to act on.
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

SysError openFailed(int err, const QByteArray &folder)
{
    return SysError(err, QString::fromLocal8Bit(std::strerror(err)))
        .on(QStringLiteral("open"), folder);
}

// The device and mount of an open folder (mount 0 when the kernel does not
// tell), or the errno of the look that failed (the caller names the folder).
struct Place
{
    quint64 device = 0;
    quint64 mount = 0;
};

Result<Place> placeOf(int fd)
{
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0)
        return SysError(errno, {});
    return Place{quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                 (sx.stx_mask & STATX_MNT_ID) ? quint64(sx.stx_mnt_id) : 0};
}

} // namespace

Result<SafeParent> SafeParent::open(const QByteArray &hostPath, Options options)
{
    // The one walk of the chain is the cache's; a cache of its own hands the
    // parent's descriptor over.
    ParentCache cache(options);
    if (const Result<const SafeParent *> opened = cache.open(hostPath); !opened)
        return opened.error();
    return cache.takeParent();
}

std::optional<DeleteOutcome> SafeParent::checkLeaf(const FileIdentity &target,
                                                   struct stat *st) const
{
    if (::fstatat(fd(), m_leaf.constData(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DeleteOutcome::gone() : DeleteOutcome::failedErrno(errno);
    if (!target.matches(*st) || !target.sameLife(fd(), m_leaf.constData()))
        return DeleteOutcome::changedSinceScan(deletereason::changed());
    if (S_ISDIR(st->st_mode))
        return DeleteOutcome::failed(deletereason::isFolder());
    return std::nullopt;
}

Result<const SafeParent *> ParentCache::open(const QByteArray &hostPath)
{
    const qsizetype slash = hostPath.lastIndexOf('/');
    const QByteArray leaf = slash >= 0 ? hostPath.mid(slash + 1) : QByteArray();
    const bool sameFolder = m_valid && slash >= 0 && leaf != "." && leaf != ".." &&
                            !leaf.isEmpty() &&
                            QByteArrayView(hostPath).first(slash) == m_folderText;
    if (sameFolder) {
        m_parent.m_leaf = leaf;
        return static_cast<const SafeParent *>(&m_parent);
    }
    m_valid = false;
    m_folderText.clear();
    const auto parts = components(hostPath);
    if (!parts)
        return SysError::said(deletereason::notAbsolute()).on(QStringLiteral("open"), hostPath);
    if (SysResult chain = openChain(parts->first(parts->size() - 1)); !chain)
        return chain.error();
    m_parent.m_leaf = parts->last();
    m_folderText = hostPath.first(slash);
    m_valid = true;
    return static_cast<const SafeParent *>(&m_parent);
}

SafeParent ParentCache::takeParent()
{
    // Moving a descriptor keeps its number, so m_fd stays right whichever owner it came from.
    SafeParent parent = std::move(m_parent);
    // Not walked on past the kept folders: the parent is the deepest of them.
    if (!parent.m_owned.valid())
        parent.m_owned = std::move(m_chain.back().fd);
    m_chain.clear();
    m_folderText.clear();
    m_valid = false;
    return parent;
}

// The chain starts at "/", opened once per cache.
SysResult ParentCache::openRoot()
{
    Level root;
    root.fd.reset(::open("/", kDirFlags));
    if (!root.fd.valid())
        return openFailed(errno, "/");
    if (m_options & SafeParent::FindMountTop) {
        const Result<Place> at = placeOf(root.fd.get());
        if (!at)
            return openFailed(at.error().code, "/");
        root.device = at->device;
        root.mount = at->mount;
    }
    m_chain.push_back(std::move(root));
    return {};
}

SysResult ParentCache::openChain(const QList<QByteArray> &folders)
{
    const bool wantTop = m_options & SafeParent::FindMountTop;
    m_parent.m_owned.reset();
    if (m_chain.empty()) {
        if (SysResult root = openRoot(); !root)
            return root;
    }
    qsizetype shared = 0;
    while (shared < folders.size() && shared + 1 < qsizetype(m_chain.size()) &&
           m_chain[size_t(shared) + 1].name == folders[shared])
        ++shared;
    m_chain.erase(m_chain.begin() + shared + 1, m_chain.end());

    // Kept levels first, then (past the cap) one descriptor walked on.
    qsizetype top = 0; // the folder count of the mount's top
    for (qsizetype i = 1; i < qsizetype(m_chain.size()); ++i) {
        const Level &here = m_chain[size_t(i)];
        const Level &up = m_chain[size_t(i) - 1];
        if (here.device != up.device || here.mount != up.mount)
            top = i;
    }
    int fd = m_chain.back().fd.get();
    quint64 device = m_chain.back().device;
    quint64 mount = m_chain.back().mount;
    for (qsizetype i = qsizetype(m_chain.size()) - 1; i < folders.size(); ++i) {
        const int next = ::openat(fd, folders[i].constData(), kDirFlags);
        if (next < 0) {
            const int err = errno;
            m_parent.m_owned.reset();
            return openFailed(err, '/' + folders.first(i + 1).join('/'));
        }
        const Result<Place> at = wantTop ? placeOf(next) : Place{};
        if (!at) {
            ::close(next);
            m_parent.m_owned.reset();
            return openFailed(at.error().code, '/' + folders.first(i + 1).join('/'));
        }
        if (at->device != device || at->mount != mount)
            top = i + 1;
        device = at->device;
        mount = at->mount;
        fd = next;
        if (qsizetype(m_chain.size()) <= kMaxKept && i + 1 == qsizetype(m_chain.size()))
            m_chain.push_back({folders[i], UniqueFd(next), device, mount});
        else
            m_parent.m_owned.reset(next);
    }
    m_parent.m_fd = fd;
    m_parent.m_device = device;
    m_parent.m_mount = mount;
    m_parent.m_folder = '/' + folders.join('/');
    m_parent.m_mountTop = top == 0 ? QByteArray("/") : '/' + folders.first(top).join('/');
    return {};
}
