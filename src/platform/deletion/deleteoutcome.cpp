/*
 * Turns errno values and folder-opening errors into outcomes, and supplies the translated refusal
 * reasons. A caller can tell from the outcome whether the file went, its path changed or the call
 * failed.
 */
#include "platform/deletion/deleteoutcome.h"

#include <cerrno>
#include <cstring>
#include <QCoreApplication>

DeleteOutcome DeleteOutcome::failedErrno(int err)
{
    DeleteOutcome outcome = failed(QString::fromLocal8Bit(std::strerror(err)));
    outcome.errorCode = err;
    return outcome;
}

DeleteOutcome DeleteOutcome::ofParentError(const SysError &error)
{
    DeleteOutcome outcome;
    // Code 0 means no errno came with the error, so its message is the only reason to give.
    if (error.code == 0)
        return failed(error.message);
    if (error.code == ENOENT)
        outcome = gone();
    else if (error.code == ENOTDIR || error.code == ELOOP)
        outcome = changedSinceScan(deletereason::pathChanged());
    else
        outcome = failedErrno(error.code);
    // Set last because gone() and changedSinceScan() return outcomes with errorCode 0; ENOTDIR
    // would otherwise be lost.
    outcome.errorCode = error.code;
    return outcome;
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
