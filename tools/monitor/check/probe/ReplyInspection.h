#pragma once
// Everything the monitor asks of a received datagram: is it a well-formed reply, and if not, what
// is the first thing wrong with it. The checks are the protocol's validator at conformance
// strictness, stricter than the client's, which lets a wrong version or trailing bytes pass.

#include "DiscardReason.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nem {

// The first defect in the order of nem::kConformanceCheckOrder; nullopt for a well-formed reply.
std::optional<nem::DiscardReason> inspectReply(std::span<const std::uint8_t> datagram);
// The defect with the value found and the value expected, e.g. "version 1000, expected 1001" or
// "CRC 0x1234abcd, computed 0x89abcdef": what a server author needs to find the fault.
std::string describeDefect(std::span<const std::uint8_t> datagram, nem::DiscardReason defect);
// Which usual mistake made the defect, where the bytes give it exactly, e.g. "the CRC covers the
// payload only; expected the whole message with the CRC field zeroed"; empty when none does.
std::string likelyMistake(std::span<const std::uint8_t> datagram, nem::DiscardReason defect);
// Lower-case hex bytes without separators, cut after maxBytes with a trailing "...".
std::string hexOf(std::span<const std::uint8_t> bytes, std::size_t maxBytes = 128);

} // namespace nem
