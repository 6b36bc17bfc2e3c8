#pragma once

#include "platform/system/bytesource.h"

#include <QByteArray>

#include <optional>

// Finds the version resource of a Windows PE executable (32 or 64-bit):
// DOS header -> PE header -> section table -> resource directory -> type 16
// (RT_VERSION) -> its first name -> that name's first language -> the data.
// Every offset and count is checked against what the file holds; nullopt for
// anything that is not a PE file with such a resource.
namespace pefile {

// No version resource is this large; the cap keeps a forged size from
// making the reader allocate the whole file.
inline constexpr qsizetype kMaxResourceSize = 1 << 20;

bool looksLikePe(const ByteSource &source);
std::optional<QByteArray> versionResource(const ByteSource &source);

} // namespace pefile
