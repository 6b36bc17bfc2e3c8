#pragma once

#include "core/sysresult.h"

#include <QString>

// What became of one file handed to the deletion engine.
struct DeleteOutcome
{
    enum Status
    {
        Deleted, // removed for good, or moved to the trash
        Gone,    // nothing of that name was there any more: the row can go quietly
        Failed,  // still there (or never touched); reason says why
        Skipped, // not tried: the batch was cancelled first
    };

    Status status = Skipped;
    QString reason;
    // A Failed outcome of its own kind: an entry is at the path, but it is not
    // the one the scan saw (replaced, rewritten, or reached through a folder
    // that changed). Nothing was touched; the file's row stays, and the user
    // is asked for a new scan rather than told of a lock or a write
    // protection. Counted with the other failures.
    bool changed = false;
    // The errno of the host call behind the outcome, when one failed (ENOENT
    // for Gone, ENOTDIR or ELOOP for a folder on the path that changed).
    int errorCode = 0;

    static DeleteOutcome deleted() { return {Deleted, {}}; }
    static DeleteOutcome gone() { return {Gone, {}}; }
    static DeleteOutcome failed(const QString &why) { return {Failed, why}; }
    // Failed with the error's sentence and errno.
    static DeleteOutcome failed(const SysError &error)
    {
        return {Failed, error.message, false, error.code};
    }
    static DeleteOutcome failedErrno(int err);
    static DeleteOutcome changedSinceScan(const QString &why) { return {Failed, why, true}; }
    // The verdict on a file whose folder could not be opened (SafeParent):
    // Gone when a folder on the way went, changed when one is no folder any
    // more or became a link, else Failed with the error's reason.
    static DeleteOutcome ofParentError(const SysError &error);

    // True when the caller should drop the file's row.
    bool fileIsGone() const { return status == Deleted || status == Gone; }
    bool isChanged() const { return status == Failed && changed; }
};

// The reasons a file is refused, in the words of a report line.
namespace deletereason {
QString changed();
QString pathChanged();
QString isFolder();
QString readOnly();
QString notAbsolute();
} // namespace deletereason
