#pragma once
// What the live mode shows at one moment, and the two ways it is shown: a table of one row per
// slot for people, one JSON object per interval for scripts. Slots are numbered 1 to 4 in both,
// as the window labels them.

#include "LinkStatistics.h"
#include "PadRecords.h"
#include "ServerAddress.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nem {

struct LiveSlot {
    std::uint8_t slot = 0; // 0..3 as the protocol numbers it
    std::optional<PadPortInfo> portInfo;
    bool reporting = false;                           // at least one report arrived
    double accelMagnitude = 0.0;                      // g, of the latest report
    std::optional<std::array<double, 3>> orientation; // pitch, yaw, roll in degrees
    SlotLinkSnapshot link;
};

struct LiveFrame {
    double elapsed = 0.0; // seconds since the monitor started
    std::vector<LiveSlot> slots;
    std::array<std::uint64_t, kDiscardReasonCount> discarded{}; // index = DiscardReason
    std::uint64_t unexpectedVersion = 0;
};

// The table's column heads, one line.
std::string liveTableHeader();
// One line per slot of the frame, then one line of discarded datagrams.
std::vector<std::string> liveTableLines(const LiveFrame& frame);
// One JSON object, one line without its line break.
std::string liveJsonLine(const LiveFrame& frame, const ServerAddress& server);

// Pitch, yaw, roll in degrees of a rotation given as a row-vector matrix (p' = p M), with yaw
// about the vertical y axis, pitch about x and roll about z, applied roll first.
std::array<double, 3> anglesOfRowMatrix(const float (&m)[4][4]);

} // namespace nem
