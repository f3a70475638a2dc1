#include "PadClient.h"

#include <boost/asio/ip/address_v4.hpp>

#include <cstdint>
#include <limits>
#include <optional>

bool parseIpv4Address(const char* text, std::uint32_t* out) {
    if (text == nullptr)
        return false;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address_v4(text, ec);
    if (ec)
        return false;
    if (out != nullptr)
        *out = address.to_uint();
    return true;
}

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool hasHexPrefix(const char* text) {
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Reads like the C library's strtol with a 32-bit long: white space, one sign, digits of the base
// (base 16 may repeat the 0x prefix), saturating at the 32-bit limits. nullopt when no digit.
std::optional<std::int64_t> readLong(const char* text, int base) {
    while (isSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (base == 16 && hasHexPrefix(text) && digitValue(text[2]) < 16)
        text += 2;
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    bool anyDigit = false;
    for (int digit = digitValue(*text); digit < base; digit = digitValue(*++text)) {
        anyDigit = true;
        magnitude = std::min(magnitude * base + digit, limit + 1);
    }
    if (!anyDigit)
        return std::nullopt;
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
    const auto value = readLong(text, base);
    if (!value || *value < 1 || *value > 65535)
        return false;
    if (out != nullptr)
        *out = static_cast<std::uint16_t>(*value);
    return true;
}
