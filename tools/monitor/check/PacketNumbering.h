#pragma once
// How a server counted each slot's packet numbers, where the stream shows a usual mistake: the
// numbers sent big-endian, one counter shared by several slots, or a counter that advances per
// datagram sent (per subscriber) rather than per report of the slot.

#include "StreamRuns.h"

#include <array>
#include <optional>
#include <string>

namespace nem {

struct NumberingMistake {
    std::string text;     // "packet numbers sent big-endian: ..."
    std::string expected; // "packetNumber little-endian"
    std::string actual;   // "packetNumber big-endian"
};

std::array<std::optional<NumberingMistake>, nem::kSlotCount>
numberingMistakes(const std::array<SlotStream, nem::kSlotCount>& streams);

} // namespace nem
