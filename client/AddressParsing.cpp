#include "PadClient.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

namespace nem {

// Read here rather than by the system's inet_pton: Windows' own parser also takes the short
// forms ("127.1") that Linux refuses, and every platform should accept the same addresses.
bool parseIpv4Address(const char* text, std::uint32_t* out) {
    if (text == nullptr)
        return false;
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != '.')
            return false;
        unsigned value = 0;
        int digits = 0;
        for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
            // A leading zero would read as octal elsewhere: refused, as inet_pton refuses it.
            if (digits == 1 && value == 0)
                return false;
            value = value * 10 + static_cast<unsigned>(*text - '0');
            if (value > 255)
                return false;
        }
        if (digits == 0)
            return false;
        address = address << 8 | value;
    }
    if (*text != '\0')
        return false;
    if (out != nullptr)
        *out = address;
    return true;
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hasHexPrefix(const char* text) {
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Reads like the C library's strtol with a 32-bit long: white space, one sign, digits of the base
// (base 16 may repeat the 0x prefix), saturating at the 32-bit limits. nullopt when no digit.
std::optional<std::int64_t> readNumber(const char* text, int base) {
    while (isSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (base == 16 && hasHexPrefix(text) && isHexDigit(text[2]))
        text += 2;
    // Unsigned, so that a second sign is refused as strtol refuses it.
    std::uint64_t digits = 0;
    const char* end = text + std::strlen(text);
    const std::errc error = std::from_chars(text, end, digits, base).ec;
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    const std::int64_t magnitude =
        error == std::errc::result_out_of_range || digits > std::uint64_t{limit}
            ? limit + 1
            : static_cast<std::int64_t>(digits);
    return negative ? -magnitude : std::min(magnitude, limit);
}

} // namespace

bool parsePortNumber(const char* text, std::uint16_t* out) {
    if (text == nullptr)
        return false;
    int base = 10;
    if (hasHexPrefix(text)) {
        text += 2;
        base = 16;
    }
    const auto value = readNumber(text, base);
    if (!value || *value < 1 || *value > 65535)
        return false;
    if (out != nullptr)
        *out = static_cast<std::uint16_t>(*value);
    return true;
}

} // namespace nem
