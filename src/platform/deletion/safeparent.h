#pragma once

#include "core/sysresult.h"
#include "platform/deletion/deleteoutcome.h"
#include "platform/deletion/fileidentity.h"
#include "platform/posix/uniquefd.h"

#include <optional>
#include <QByteArray>
#include <sys/stat.h>
#include <vector>

// The folder that holds a listed file, opened from "/" one component at a time
// with O_NOFOLLOW, so a folder on the way that was swapped for a symbolic link
// is refused instead of followed somewhere else. Everything done to the file
// afterwards goes through this descriptor and the file's last name.
class SafeParent
{
public:
    enum Options
    {
        Plain = 0,
        FindMountTop = 1
    };

    // Fails when the chain cannot be opened: the errno of the folder that
    // could not be opened (its path in the error), or, with no errno, a path
    // that is not an absolute file path. DeleteOutcome::ofParentError gives
    // the delete's verdict on it.
    static Result<SafeParent> open(const QByteArray &hostPath, Options options = Plain);

    int fd() const { return m_fd; }
    const QByteArray &leaf() const { return m_leaf; }
    const QByteArray &folderPath() const { return m_folder; }
    quint64 device() const { return m_device; }
    // The mount the parent is on (its mount ID; only with FindMountTop): a
    // bind mount shares the device of the mount it shows, but a rename never
    // crosses from one to the other.
    quint64 mountId() const { return m_mount; }
    // The shallowest folder of the path that is on the same mount as the
    // parent: the top of its mount (only with FindMountTop).
    const QByteArray &mountTop() const { return m_mountTop; }

    // Looks at the last name without following it. Returns nothing when it is
    // still the entry that was listed, else why it must not be touched.
    std::optional<DeleteOutcome> checkLeaf(const FileIdentity &target, struct stat *st) const;

private:
    friend class ParentCache;
    SafeParent() = default;

    UniqueFd m_owned; // empty when the descriptor is a ParentCache's
    int m_fd = -1;
    QByteArray m_leaf;
    QByteArray m_folder;
    QByteArray m_mountTop;
    quint64 m_device = 0;
    quint64 m_mount = 0;
};

// The folders on the way to the last file asked for, kept open for the next
// one: a batch lists the files of a folder one after another and the folders
// of a tree in walk order, so the next file's chain mostly starts the same,
// and opening it again from "/" for each file would cost more than the
// delete itself. Only the names past the shared part are opened. A kept
// folder stays the one that was reached when it was opened (its descriptor
// does not follow a later rename or swap of a folder on its path); each
// file's own identity is still checked against it.
class ParentCache
{
public:
    explicit ParentCache(SafeParent::Options options = SafeParent::Plain) : m_options(options) {}

    // The parent of hostPath with its last name set, or the error
    // SafeParent::open gives. Valid until the next call.
    Result<const SafeParent *> open(const QByteArray &hostPath);

    // Folders kept open at most: a path deeper than this is walked on from
    // the deepest kept folder each time, so a deep tree cannot use up the
    // process's descriptors.
    static constexpr qsizetype kMaxKept = 64;

private:
    friend class SafeParent;
    // The parent last opened, owning its descriptor; the cache is empty after.
    SafeParent takeParent();

    struct Level
    {
        QByteArray name;
        UniqueFd fd;
        quint64 device = 0;
        quint64 mount = 0;
    };
    SysResult openRoot();
    SysResult openChain(const QList<QByteArray> &folders);

    SafeParent::Options m_options;
    std::vector<Level> m_chain; // "/" first, then one level per folder name
    QByteArray m_folderText;    // hostPath up to its last '/', as given
    SafeParent m_parent;
    bool m_valid = false;
};
