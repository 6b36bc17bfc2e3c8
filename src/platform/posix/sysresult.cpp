/*
 * Builds an error whose message pairs the caller's words with strerror's.
 */
#include "platform/posix/sysresult.h"

#include <cstring>

SysError SysError::of(int err, const QString &what)
{
    return {err, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)))};
}
