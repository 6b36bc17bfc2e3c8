#pragma once

#include "platform/system/bytesource.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Reads one named section of an ELF file (32 or 64-bit, either byte order)
// from its section headers. The program keeps its version block in such a
// section of its own executable.
namespace elffile {

// The section that carries the program's version block.
inline constexpr char kVersionSection[] = ".purlox_version";
inline constexpr qsizetype kMaxSectionSize = 1 << 20;
inline constexpr quint32 kMaxSections = 1 << 16;

bool looksLikeElf(const ByteSource &source);
// The section's bytes; nullopt when the file is not ELF, has no such
// section, the section holds no file data or is larger than the cap.
std::optional<QByteArray> section(const ByteSource &source, QByteArrayView name,
                                  qsizetype maxSize = kMaxSectionSize);

} // namespace elffile
