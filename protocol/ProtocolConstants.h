#pragma once
// Protocol facts every room needs, written once.

#include <cstddef>
#include <cstdint>

namespace nem {

inline constexpr std::uint16_t kDefaultServerPort = 26760; // UDP
inline constexpr std::size_t kSlotCount = 4;               // slots 0..3

} // namespace nem
