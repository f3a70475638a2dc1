#include "SequenceTally.h"

namespace {
// Further back than this is a new counter, not a late report.
constexpr std::uint32_t kRestartDistance = 10000;
} // namespace

void SequenceTally::add(std::uint32_t packetNumber) {
    ++received;
    if (received == 1) {
        highest = packetNumber;
        seen.insert(packetNumber);
        return;
    }
    if (!seen.insert(packetNumber).second) {
        ++duplicated;
        return;
    }
    // Unsigned differences make the comparison hold across the 32-bit wrap.
    const std::uint32_t ahead = packetNumber - highest;
    if (ahead < 0x80000000u) {
        lost += ahead - 1;
        highest = packetNumber;
        return;
    }
    const std::uint32_t behind = highest - packetNumber;
    if (behind > kRestartDistance) {
        ++restarts;
        highest = packetNumber;
        seen.clear();
        seen.insert(packetNumber);
        return;
    }
    ++reordered;
    if (lost > 0)
        --lost;
}
