#pragma once

#include <QByteArray>

namespace pefile {

// Lays out the smallest PE32 file that carries `versionBlock` as its version
// resource (name 1, the given resource language) in a ".rsrc" section. It
// holds no code; it is what the tests and the fuzzing corpus read.
QByteArray buildImage(const QByteArray &versionBlock, quint16 language = 2057);

} // namespace pefile
