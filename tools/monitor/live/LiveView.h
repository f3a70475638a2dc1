#pragma once
// What the live mode shows at one moment, and the two ways it is shown: a table of one row per
// slot for people, one JSON object per interval for scripts. Slots are numbered 0 to 3 in both,
// as the protocol numbers them.

#include "LatencyHistogram.h"
#include "LinkStatistics.h"
#include "PadRecords.h"
#include "ReceiveBuffer.h"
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
    SlotLinkSnapshot link; // aged to the frame's moment: silence and decayed rates included
    // From each report's arrival (the kernel's stamp where there is one) to its hand-over to the
    // monitor's own handling of it, since the start.
    LatencySummary handOver;
};

struct LiveFrame {
    double elapsed = 0.0; // seconds since the monitor started
    std::vector<LiveSlot> slots;
    std::array<std::uint64_t, kDiscardReasonCount> discarded{}; // index = DiscardReason
    std::uint64_t unexpectedVersion = 0;
    bool serverAnswered = false; // any datagram from the server so far, even a malformed one
    ReceiveBuffer receiveBuffer; // the client socket's, as asked and as the system gave it
};

// Any width: every column, and the discarded datagrams on one line.
inline constexpr std::size_t kUnlimitedWidth = static_cast<std::size_t>(-1);

// How a slot's link reads at the moment: "reporting", "silent for 4 s", "no reports" (the
// server answers, but not for this slot) or "no answer" (nothing from the server at all).
std::string linkActivity(const LiveSlot& slot, bool serverAnswered);

// The table's column heads, one line. Columns are dropped, least needed first, until a line fits
// in `width` characters; the link state, rates and every fault count always stay.
std::string liveTableHeader(std::size_t width = kUnlimitedWidth);
// One line per slot of the frame, then the discarded datagrams (which the client cannot tie to a
// slot), wrapped to `width`. No line is longer than `width`.
std::vector<std::string> liveTableLines(const LiveFrame& frame,
                                        std::size_t width = kUnlimitedWidth);
// One JSON object, one line without its line break.
std::string liveJsonLine(const LiveFrame& frame, const ServerAddress& server);

// Pitch, yaw, roll in degrees of a rotation given as a row-vector matrix (p' = p M), with yaw
// about the vertical y axis, pitch about x and roll about z, applied roll first.
std::array<double, 3> anglesOfRowMatrix(const float (&m)[4][4]);

} // namespace nem
