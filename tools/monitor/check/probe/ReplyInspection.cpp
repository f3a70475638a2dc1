#include "ReplyInspection.h"

#include "MessageCrc.h"
#include "Messages.h"
#include "ReplyClassifier.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace nem {

std::optional<nem::DiscardReason> inspectReply(std::span<const std::uint8_t> datagram) {
    return nem::validateReply(datagram.data(), datagram.size(), nem::Strictness::Conformance)
        .reason;
}

namespace {

// A CRC in all its eight digits; a message type as the protocol writes it, 0x100002.
std::string crcText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string typeText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The four magic bytes as text where they are printable, else as hex.
std::string magicText(std::span<const std::uint8_t> datagram) {
    std::string text = "'";
    for (std::size_t i = 0; i < kServerMagic.size(); ++i) {
        const std::uint8_t byte = datagram[i];
        if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text + "'";
}

// The payloadLength a reply of this type has.
std::optional<std::size_t> payloadLengthOfType(std::uint32_t type) {
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo))
        return kPortInfoReplySize - kHeaderSize;
    if (type == static_cast<std::uint32_t>(MessageType::PadData))
        return kPadDataReplySize - kHeaderSize;
    return std::nullopt;
}

} // namespace

std::string describeDefect(std::span<const std::uint8_t> datagram, nem::DiscardReason defect) {
    const std::uint8_t* bytes = datagram.data();
    const std::size_t size = datagram.size();
    // Every defect past the first is only found in a datagram that holds a header and a type.
    if (defect != nem::DiscardReason::BadSize && size < kRecordOffset)
        return std::to_string(size) + " bytes";
    switch (defect) {
    case nem::DiscardReason::BadSize:
        return std::to_string(size) + " bytes, expected at least " + std::to_string(kRecordOffset);
    case nem::DiscardReason::WrongMagic:
        return "magic " + magicText(datagram) + ", expected 'NEMS'";
    case nem::DiscardReason::WrongVersion:
        return "version " + std::to_string(readProtocolVersion(bytes)) + ", expected " +
               std::to_string(ProtocolVersion);
    case nem::DiscardReason::WrongLength:
        return "payloadLength " + std::to_string(readPayloadLength(bytes)) + ", expected " +
               std::to_string(size - kHeaderSize) + " for a " + std::to_string(size) +
               "-byte datagram";
    case nem::DiscardReason::BadCrc: {
        std::uint32_t stored;
        std::memcpy(&stored, bytes + kCrcOffset, sizeof stored);
        const std::size_t covered = std::min(size, kHeaderSize + readPayloadLength(bytes));
        return "CRC " + crcText(stored) + ", computed " +
               crcText(computeMessageCrc(bytes, covered));
    }
    case nem::DiscardReason::UnknownType:
        return "type " + typeText(readMessageType(bytes)) + ", expected " +
               typeText(static_cast<std::uint32_t>(MessageType::PortInfo)) + " or " +
               typeText(static_cast<std::uint32_t>(MessageType::PadData));
    case nem::DiscardReason::WrongPayload: {
        const std::uint32_t type = readMessageType(bytes);
        const auto expected = payloadLengthOfType(type);
        return "payloadLength " + std::to_string(readPayloadLength(bytes)) +
               (expected ? ", expected " + std::to_string(*expected) + " for type " + typeText(type)
                         : std::string());
    }
    case nem::DiscardReason::ForeignSender:
    case nem::DiscardReason::SlotNotRequested:
        break;
    }
    return std::string(nem::discardReasonPhrase(defect));
}

std::string likelyMistake(std::span<const std::uint8_t> datagram, nem::DiscardReason defect) {
    if (datagram.size() < kRecordOffset)
        return {};
    const std::size_t claimed = readPayloadLength(datagram.data());
    if (defect == nem::DiscardReason::WrongLength && claimed == datagram.size())
        return "payloadLength counts the 16-byte header too; expected the bytes after it";
    if (defect != nem::DiscardReason::BadCrc)
        return {};
    std::uint32_t stored;
    std::memcpy(&stored, datagram.data() + kCrcOffset, sizeof stored);
    const std::size_t payload = std::min(claimed, datagram.size() - kHeaderSize);
    if (stored == crc32Of(datagram.subspan(kHeaderSize, payload)))
        return "the CRC covers the payload only; expected the whole message with the CRC field "
               "zeroed";
    const std::uint32_t computed = computeMessageCrc(datagram.data(), kHeaderSize + payload);
    const std::uint32_t reversed =
        (stored >> 24) | ((stored >> 8) & 0xFF00u) | ((stored << 8) & 0xFF0000u) | (stored << 24);
    if (reversed == computed)
        return "the right CRC stored big-endian; expected little-endian";
    // Sealed again over a message that already held its CRC.
    std::vector<std::uint8_t> resealed(
        datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + payload));
    std::memcpy(resealed.data() + kCrcOffset, &computed, sizeof computed);
    if (stored == crc32Of(resealed))
        return "the CRC computed with the CRC field not zeroed (it held the message's CRC); "
               "expected it taken as zero";
    return {};
}

std::string hexOf(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    const std::size_t shown = std::min(bytes.size(), maxBytes);
    text.reserve(shown * 2 + 3);
    for (std::size_t i = 0; i < shown; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    if (shown < bytes.size())
        text += "...";
    return text;
}

} // namespace nem
