#include "platform/deletion/safeunlink.h"

#include "platform/posix/asidename.h"
#include "platform/posix/entrystat.h"
#include "platform/posix/norename.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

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
    if (renameNoReplace(parent.fd(), aside, parent.fd(), parent.leaf().constData()) != 0)
        why += QStringLiteral(" (kept as ") + QString::fromLocal8Bit(aside) + QLatin1Char(')');
    return stranger ? DeleteOutcome::changedSinceScan(why) : DeleteOutcome::failed(why);
}

// For a file system too full for a new name (where a clean-up matters most):
// check, then the plain unlink, which loses only a name someone swaps in
// between the two calls. A file system without RENAME_NOREPLACE takes the
// private name all the same (renameNoReplace).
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
// entry is removed; anything else is put back under its name. The move sets
// the entry's change time, so when the scan saw one (and no birth time) it
// is compared by a look before the move: a new file on the freed inode, of
// the listed size and time, differs from the listed one in nothing else. The private name holds the
// file's own (asidename.h): a file left under it by a kill in between is put back by the next walk
// that meets it.
DeleteOutcome unlinkChecked(const SafeParent &parent, const FileIdentity &target)
{
    if (target.kind == S_IFDIR)
        return DeleteOutcome::failed(deletereason::isFolder());
    struct stat before;
    if (target.lifeTag != 0 && !isBirthTag(target.lifeTag))
        if (auto refused = parent.checkLeaf(target, &before))
            return *refused;
    const QByteArray &leafName = parent.leaf();
    std::string asideText;
    // A name too long to keep inside a private one is checked and unlinked
    // where it is.
    if (!makeAsideName(leafName.constData(), std::size_t(leafName.size()), asideText))
        return unlinkInPlace(parent, target);
    const char *aside = asideText.c_str();
    const char *leaf = leafName.constData();
    if (renameNoReplace(parent.fd(), leaf, parent.fd(), aside) != 0) {
        const int err = errno;
        if (err == ENOENT)
            return DeleteOutcome::gone();
        if (err == ENOSPC || err == EDQUOT)
            return unlinkInPlace(parent, target);
        // Refused (a sticky folder, a read-only mount): a stranger at the
        // name is the likelier cause, so say so when it is one.
        struct stat st;
        if (auto refused = parent.checkLeaf(target, &st))
            return *refused;
        return DeleteOutcome::failedErrno(err);
    }
    struct stat moved;
    if (::fstatat(parent.fd(), aside, &moved, AT_SYMLINK_NOFOLLOW) != 0) {
        // What was moved cannot be looked at: it is not removed unseen.
        const int err = errno;
        if (err != ENOENT)
            return putBack(parent, aside, QString::fromLocal8Bit(std::strerror(err)));
        return putBack(parent, aside, deletereason::changed(), true);
    }
    if (!target.matchesRenamed(moved) || !target.sameLife(parent.fd(), aside))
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

DeleteOutcome safeUnlink(const SafeParent &parent, const FileIdentity &target)
{
    return unlinkChecked(parent, target);
}

DeleteOutcome safeUnlink(const FileIdentity &target)
{
    const Result<SafeParent> parent = SafeParent::open(target.hostPath);
    if (!parent)
        return DeleteOutcome::ofParentError(parent.error());
    return unlinkChecked(*parent, target);
}

DeleteOutcome safeUnlink(ParentCache &parents, const FileIdentity &target)
{
    const Result<const SafeParent *> parent = parents.open(target.hostPath);
    if (!parent)
        return DeleteOutcome::ofParentError(parent.error());
    return unlinkChecked(**parent, target);
}
