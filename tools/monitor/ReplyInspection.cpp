#include "ReplyInspection.h"

#include "MessageCrc.h"
#include "Messages.h"

#include <algorithm>
#include <cstring>

ReplyDefect inspectReply(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kRecordOffset)
        return ReplyDefect::TooShort;
    if (!std::equal(kServerMagic.begin(), kServerMagic.end(), datagram.begin()))
        return ReplyDefect::WrongMagic;
    std::uint16_t version;
    std::memcpy(&version, datagram.data() + 4, sizeof version);
    if (version != ProtocolVersion)
        return ReplyDefect::WrongVersion;
    const std::size_t payloadLength = readPayloadLength(datagram.data());
    if (kHeaderSize + payloadLength != datagram.size())
        return ReplyDefect::LengthMismatch;
    std::uint32_t storedCrc;
    std::memcpy(&storedCrc, datagram.data() + kCrcOffset, sizeof storedCrc);
    if (computeMessageCrc(datagram.data(), datagram.size()) != storedCrc)
        return ReplyDefect::BadCrc;
    const std::uint32_t type = readMessageType(datagram.data());
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo))
        return datagram.size() == kPortInfoReplySize ? ReplyDefect::None
                                                     : ReplyDefect::WrongPayload;
    if (type == static_cast<std::uint32_t>(MessageType::PadData))
        return datagram.size() == kPadDataReplySize ? ReplyDefect::None : ReplyDefect::WrongPayload;
    return ReplyDefect::UnknownType;
}

std::string_view replyDefectName(ReplyDefect defect) {
    switch (defect) {
    case ReplyDefect::None:
        return "well-formed";
    case ReplyDefect::TooShort:
        return "too short";
    case ReplyDefect::WrongMagic:
        return "wrong magic";
    case ReplyDefect::WrongVersion:
        return "wrong version";
    case ReplyDefect::LengthMismatch:
        return "length mismatch";
    case ReplyDefect::BadCrc:
        return "bad CRC";
    case ReplyDefect::UnknownType:
        return "unknown type";
    case ReplyDefect::WrongPayload:
        return "wrong payload length for its type";
    }
    return "?";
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
