#pragma once

#include <QByteArray>

// Whole reads and writes on a descriptor: short transfers are continued and
// interrupted calls retried, so a caller sees only success or a real failure
// (errno tells which).
bool writeAll(int fd, const QByteArray &bytes);
bool readAll(int fd, QByteArray *out);
