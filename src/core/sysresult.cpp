/*
 * Factories fill in code and message; on() then adds the operation and path.
 */
#include "core/sysresult.h"

#include <cstring>

SysError SysError::of(int err, const QString &what)
{
    return {err, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)))};
}

SysError SysError::said(const QString &message)
{
    return {0, message};
}

SysError &&SysError::on(const QString &operationName, const QByteArray &target) &&
{
    operation = operationName;
    path = target;
    // Still the same object, not a copy: a temporary must be consumed within the full expression.
    return std::move(*this);
}
