#pragma once

#include <cstdint>

// The attribute bits a scan run skips files by; rebuilt from the ignore
// settings at the start of every run.
namespace attrmask {

inline constexpr std::uint32_t ReadOnly = 1;
inline constexpr std::uint32_t Hidden = 2;
inline constexpr std::uint32_t System = 4;

} // namespace attrmask

std::uint32_t buildAttrMask(bool ignoreReadOnly, bool ignoreSystem, bool ignoreHidden);
