#include "ReplyInspection.h"

#include "ReplyClassifier.h"

#include <algorithm>

namespace nem {

std::optional<nem::DiscardReason> inspectReply(std::span<const std::uint8_t> datagram) {
    return nem::validateReply(datagram.data(), datagram.size(), nem::Strictness::Conformance)
        .reason;
}

std::string hexOf(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    const std::size_t shown = std::min(bytes.size(), maxBytes);
    // Two digits for each byte shown and room for the three dots.
    text.reserve(shown * 2 + 3);
    for (std::size_t i = 0; i < shown; ++i) {
        // High half first, so 0xA5 becomes "a5". With a limit of two, the bytes 01 02 03 give
        // "0102...", the dots marking that something was left out.
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    if (shown < bytes.size())
        text += "...";
    return text;
}

} // namespace nem
