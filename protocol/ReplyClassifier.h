#pragma once
// Judges a received datagram. One validator with two strictnesses: what the client accepts, and
// what a conformance check calls a well-formed reply (which also refuses a wrong version, trailing
// bytes and a payload longer than its type).

#include "DiscardReason.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace nem {

enum class ReplyKind { Rejected, PortInfo, PadData, Ignored };

struct ClassifiedReply {
    ReplyKind kind;
    const std::uint8_t* record; // byte 20 of the datagram for PortInfo and PadData, else null
};

// The client's judgement, on the receive path. Never reads past byteCount and never writes to the
// datagram.
ClassifiedReply classifyReply(const std::uint8_t* datagram, std::size_t byteCount);

// Why classifyReply did not accept a datagram: the first check it fails, or UnknownType for an
// ignored one; nullopt for an accepted reply. Runs the checks again, so keep it off the hot path.
std::optional<nem::DiscardReason> discardReason(const std::uint8_t* datagram,
                                                std::size_t byteCount);

enum class Strictness {
    Client,      // what the client takes: any version, bytes past the claimed length, a payload
                 // longer than its type
    Conformance, // a well-formed reply: version 1001, exactly as long as it claims, exactly the
                 // size of its type
};

struct ReplyVerdict {
    ReplyKind kind;
    const std::uint8_t* record;          // byte 20 for PortInfo and PadData, else null
    std::optional<DiscardReason> reason; // the first failed check; UnknownType when Ignored
};

// The client strictness gives exactly classifyReply's kind and record with discardReason's reason.
ReplyVerdict validateReply(const std::uint8_t* datagram, std::size_t byteCount,
                           Strictness strictness);

} // namespace nem
