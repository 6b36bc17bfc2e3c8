#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace elffile {

// Lays out a small ELF file (64 or 32-bit, either byte order) that holds no
// code, only `data` in a section of the given name (and the section names);
// what the tests and the fuzzing corpus read.
QByteArray buildImage(QByteArrayView name, const QByteArray &data, bool wide = true,
                      bool bigEndian = false);

} // namespace elffile
