#pragma once
// Why a datagram was not taken as a reply: one enumeration for the client, which counts what it
// drops, and for the monitor, which names what makes a reply malformed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nem {

// The client's reasons come first, in the order of its checks, so that they index its counters.
// The monitor's stricter checks add the last two.
enum class DiscardReason : std::uint8_t {
    BadSize,       // shorter than a header and message type, or longer than the receive buffer
    WrongMagic,    // not "NEMS"
    WrongLength,   // payloadLength disagrees with the datagram's size (or, for the client, is too
                   // small for the message type)
    BadCrc,        // stored CRC-32 differs from the computed one
    UnknownType,   // a reply of a type neither side knows
    ForeignSender, // from an address or port other than the server's
    SlotNotRequested, // a valid report that passed neither the slot nor the MAC filter
    WrongVersion,     // conformance only: protocolVersion is not 1001
    WrongPayload,     // conformance only: payloadLength does not fit the message type
};
// The reasons the client counts: BadSize to SlotNotRequested.
inline constexpr std::size_t kClientDiscardReasonCount = 7;

// The order in which the conformance validator checks a reply, first to last.
inline constexpr std::array<DiscardReason, 7> kConformanceCheckOrder{
    DiscardReason::BadSize,     DiscardReason::WrongMagic, DiscardReason::WrongVersion,
    DiscardReason::WrongLength, DiscardReason::BadCrc,     DiscardReason::UnknownType,
    DiscardReason::WrongPayload};

// Stable machine key, e.g. "bad-crc", for tables, JSON and check reports.
std::string_view discardReasonName(DiscardReason reason);
// The words a conformance report uses, e.g. "bad CRC" or "too short".
std::string_view discardReasonPhrase(DiscardReason reason);

} // namespace nem
