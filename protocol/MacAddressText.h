#pragma once
// A controller MAC as text: "AA:BB:CC:DD:EE:FF", first octet first, upper-case hex.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nem {

inline constexpr std::size_t kMacTextLength = 17; // six octets, five separators

// The text in a fixed buffer, NUL-terminated, so that hot report text needs no allocation.
std::array<char, kMacTextLength + 1> macAddressChars(std::span<const std::uint8_t, 6> mac);
std::string formatMacAddress(std::span<const std::uint8_t, 6> mac);

// Hex digits of either case, ':' or '-' between octets.
std::optional<std::array<std::uint8_t, 6>> parseMacAddress(std::string_view text);

} // namespace nem
