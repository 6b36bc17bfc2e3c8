#pragma once

#include "core/sysresult.h"

#include <QByteArray>

// Whether a call that failed with `error` is made again: always when a
// signal interrupted it, and a few times, a moment apart, when it was short
// of memory or told to try again (tries counts those). Every other failure
// is the caller's to report.
bool retryCall(int error, int &tries);

// Whole reads and writes on a descriptor: short transfers are continued and
// interrupted calls retried (reads short of memory too, a few times), so a
// caller sees only success or a real failure, with its errno (0 when a write
// took nothing and gave no error). The caller names the file.
SysResult writeAll(int fd, const QByteArray &bytes);
Result<QByteArray> readAll(int fd);
