/*
 * Converts a six-octet MAC address to text and back. Each octet takes three characters, two digits
 * and a separator, so octet n starts at 3 * n in both directions.
 */
#include "MacAddressText.h"

#include <charconv>
#include <system_error>

namespace nem {

std::array<char, kMacTextLength + 1> macAddressChars(std::span<const std::uint8_t, 6> mac) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Zero-filled, so text[17] is already the terminator that formatMacAddress relies on.
    std::array<char, kMacTextLength + 1> text{};
    for (std::size_t octet = 0; octet < mac.size(); ++octet) {
        const std::size_t at = octet * 3;
        text[at] = kDigits[mac[octet] >> 4];
        text[at + 1] = kDigits[mac[octet] & 0x0F];
        if (octet + 1 < mac.size())
            text[at + 2] = ':';
    }
    return text;
}

std::string formatMacAddress(std::span<const std::uint8_t, 6> mac) {
    return macAddressChars(mac).data();
}

std::optional<std::array<std::uint8_t, 6>> parseMacAddress(std::string_view text) {
    // The exact length keeps every read below inside the text.
    if (text.size() != kMacTextLength)
        return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t octet = 0; octet < mac.size(); ++octet) {
        const std::size_t at = octet * 3;
        const char* const digits = text.data() + at;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits, digits + 2, value, 16);
        // Both characters must be digits: "A:" parses as 10 but stops one character early and is
        // refused.
        if (error != std::errc{} || end != digits + 2)
            return std::nullopt;
        if (octet + 1 < mac.size() && text[at + 2] != ':' && text[at + 2] != '-')
            return std::nullopt;
        mac[octet] = static_cast<std::uint8_t>(value);
    }
    return mac;
}

} // namespace nem
