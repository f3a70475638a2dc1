#pragma once
// Judges a received datagram: only well-formed server replies of the two known types pass.

#include "LinkStatistics.h"

#include <cstddef>
#include <cstdint>
#include <optional>

enum class ReplyKind { Rejected, PortInfo, PadData, Ignored };

struct ClassifiedReply {
    ReplyKind kind;
    const std::uint8_t* record; // byte 20 of the datagram for PortInfo and PadData, else null
};

// Never reads past byteCount and never writes to the datagram.
ClassifiedReply classifyReply(const std::uint8_t* datagram, std::size_t byteCount);

// Why classifyReply did not accept a datagram: the first check it fails, or UnknownType for an
// ignored one; nullopt for an accepted reply. Repeats the checks, so keep it off the hot path.
std::optional<DiscardReason> discardReason(const std::uint8_t* datagram, std::size_t byteCount);
