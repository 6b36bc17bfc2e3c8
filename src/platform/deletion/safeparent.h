#pragma once

#include "platform/deletion/deleteoutcome.h"
#include "platform/deletion/fileidentity.h"
#include "platform/posix/uniquefd.h"

#include <optional>
#include <QByteArray>
#include <sys/stat.h>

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

    // Returns nothing and fills *failure when the chain cannot be opened (Gone
    // when a folder on the way no longer exists).
    static std::optional<SafeParent> open(const QByteArray &hostPath, DeleteOutcome *failure,
                                          Options options = Plain);

    int fd() const { return m_fd.get(); }
    const QByteArray &leaf() const { return m_leaf; }
    const QByteArray &folderPath() const { return m_folder; }
    quint64 device() const { return m_device; }
    // The shallowest folder of the path that is on the same file system as
    // the parent: the top of its mount (only with FindMountTop).
    const QByteArray &mountTop() const { return m_mountTop; }

    // Looks at the last name without following it. Returns nothing when it is
    // still the entry that was listed, else why it must not be touched.
    std::optional<DeleteOutcome> checkLeaf(const FileIdentity &target, struct stat *st) const;

private:
    friend class ParentCache;
    SafeParent() = default;

    UniqueFd m_fd;
    QByteArray m_leaf;
    QByteArray m_folder;
    QByteArray m_mountTop;
    quint64 m_device = 0;
};

// The parent of the last file asked for, kept open for the next one: a batch
// lists the files of one folder one after another, and opening the chain of
// folders again for each of them would cost more than the delete itself. The
// folder stays the one that was reached when it was opened (its descriptor
// does not follow a later rename or swap of a folder on its path); each
// file's own identity is still checked against it.
class ParentCache
{
public:
    explicit ParentCache(SafeParent::Options options = SafeParent::Plain) : m_options(options) {}

    // The parent of hostPath with its last name set, or nothing with
    // *failure filled (as SafeParent::open). Valid until the next call.
    const SafeParent *open(const QByteArray &hostPath, DeleteOutcome *failure);

private:
    SafeParent::Options m_options;
    QByteArray m_folderText; // hostPath up to its last '/', as given
    std::optional<SafeParent> m_parent;
};
