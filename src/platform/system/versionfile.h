#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the version-information block of an executable file: a Windows PE
// file's version resource, or the version section of an ELF file such as
// this program's own. Only regular files are read (a FIFO or a device is
// refused without blocking), and only the headers and the block itself,
// never more than a megabyte of them. nullopt when the file has no block.
namespace versionfile {

std::optional<QByteArray> readVersionBlock(const QString &path);
// The running program's own file.
QString ownExecutablePath();

} // namespace versionfile
