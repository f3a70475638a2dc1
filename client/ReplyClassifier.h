#pragma once
// Judges a received datagram: only well-formed server replies of the two known types pass.

#include <cstddef>
#include <cstdint>

enum class ReplyKind { Rejected, PortInfo, PadData, Ignored };

struct ClassifiedReply {
    ReplyKind kind;
    const std::uint8_t* record; // byte 20 of the datagram for PortInfo and PadData, else null
};

// Never reads past byteCount and never writes to the datagram.
ClassifiedReply classifyReply(const std::uint8_t* datagram, std::size_t byteCount);
