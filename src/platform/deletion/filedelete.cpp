#include "platform/deletion/filedelete.h"

#include "platform/deletion/safeunlink.h"
#include "platform/deletion/trash.h"

#include <QSet>

namespace {

// The same entry listed twice (same name and same inode) is deleted once;
// hard links listed under different names are separate entries to remove.
struct EntryKey
{
    QByteArray path;
    quint64 device;
    quint64 inode;
    friend bool operator==(const EntryKey &, const EntryKey &) = default;
};

size_t qHash(const EntryKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.device, key.inode);
}

void count(DeleteBatchResult &result, const DeleteOutcome &outcome)
{
    switch (outcome.status) {
    case DeleteOutcome::Deleted:
        ++result.deleted;
        break;
    case DeleteOutcome::Gone:
        ++result.gone;
        break;
    case DeleteOutcome::Failed:
        ++result.failed;
        break;
    case DeleteOutcome::Skipped:
        ++result.skipped;
        break;
    }
}

SafeParent::Options parentOptions(FileDeleter::Method method)
{
    // The trash to use depends on the file system's top folder.
    return method == FileDeleter::MoveToTrash ? SafeParent::FindMountTop : SafeParent::Plain;
}

} // namespace

FileDeleter::FileDeleter(Method method) : m_method(method), m_parents(parentOptions(method))
{
    if (method == MoveToTrash) {
        m_ownTrash = std::make_unique<Trash>();
        m_trash = m_ownTrash.get();
    }
}

FileDeleter::FileDeleter(Method method, Trash *trash)
    : m_method(method), m_parents(parentOptions(method)), m_trash(trash)
{
}

FileDeleter::~FileDeleter() = default;

DeleteOutcome FileDeleter::deleteOne(const FileIdentity &target)
{
    DeleteOutcome failure;
    const SafeParent *parent = m_parents.open(target.hostPath, &failure);
    if (!parent)
        return failure;
    if (m_method == DeleteForGood)
        return safeUnlink(*parent, target);
    return m_trash->moveToTrash(*parent, target);
}

DeleteBatchResult FileDeleter::run(const QList<FileIdentity> &targets)
{
    DeleteBatchResult result;
    result.outcomes.resize(targets.size());
    QSet<EntryKey> done;
    const qsizetype total = targets.size();
    for (qsizetype i = 0; i < total; ++i) {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            for (qsizetype j = i; j < total; ++j)
                count(result, result.outcomes[j]); // stay Skipped
            break;
        }
        const FileIdentity &target = targets[i];
        if (m_progress)
            m_progress(i, total, target);
        const EntryKey key{target.hostPath, target.device, target.inode};
        DeleteOutcome outcome;
        if (done.contains(key)) {
            outcome = DeleteOutcome::gone();
        } else {
            outcome = deleteOne(target);
            if (outcome.status == DeleteOutcome::Deleted)
                done.insert(key);
        }
        result.outcomes[i] = outcome;
        count(result, outcome);
    }
    if (m_progress && !result.cancelled && total > 0)
        m_progress(total, total, targets.last());
    return result;
}
