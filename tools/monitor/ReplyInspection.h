#pragma once
// Everything the monitor asks of a received datagram: is it a well-formed reply, and if not, what
// is the first thing wrong with it. Stricter than the client's classification, which lets a wrong
// version or trailing bytes pass.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class ReplyDefect {
    None,
    TooShort,       // fewer bytes than a header and message type
    WrongMagic,     // not "NEMS"
    WrongVersion,   // protocolVersion is not 1001
    LengthMismatch, // 16 + payloadLength differs from the datagram's size
    BadCrc,         // stored CRC-32 differs from the computed one
    UnknownType,    // neither port information nor pad data
    WrongPayload,   // payloadLength does not fit the message type
};

// The first defect, in the order above.
ReplyDefect inspectReply(std::span<const std::uint8_t> datagram);
// "too short", "wrong magic", "wrong version", ...
std::string_view replyDefectName(ReplyDefect defect);
// Lower-case hex bytes without separators, cut after maxBytes with a trailing "...".
std::string hexOf(std::span<const std::uint8_t> bytes, std::size_t maxBytes = 128);
