#pragma once
// Per slot, how long each report took from its arrival to the first presented frame of the slot's
// preview that shows it. A report shows from the first frame whose drawing began after the report
// was handed to the preview; reports wait here, in arrival order, until that frame is presented.
//
// Threading: GUI thread only, where reports are handed to the previews and frames are presented.

#include "LatencyHistogram.h"
#include "ProtocolConstants.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace nem {

class PresentLatency {
public:
    // Reports waiting for a frame, per slot. Beyond this (a preview that presents nothing, or a
    // flood between two frames) the oldest waiting report is let go unmeasured.
    static constexpr std::size_t kWaitingCapacity = 1024; // reports

    // A report of `slot` (0..3; others are ignored) that the slot's preview draws from its next
    // frame on; arrival in microseconds on linkClockNow's clock.
    void handedOver(std::size_t slot, std::int64_t arrival);
    // The slot's preview begins drawing a frame: it shows every report handed over so far.
    void frameBegun(std::size_t slot);
    // The slot's preview presented the frame it drew last, at `now` (microseconds, same clock).
    void framePresented(std::size_t slot, std::int64_t now);
    // Forgets every figure and waiting report (at each start of the client).
    void reset();
    LatencySummary summary(std::size_t slot) const;
    // Reports let go unmeasured because too many waited.
    std::uint64_t unmeasured(std::size_t slot) const;

private:
    struct Slot {
        std::array<std::int64_t, kWaitingCapacity> waiting{}; // arrivals, microseconds
        std::size_t first = 0;                                // index of the oldest waiting report
        std::size_t size = 0;                                 // reports waiting
        std::size_t inFrame = 0; // the oldest this many are in the frame being drawn
        std::uint64_t unmeasured = 0;
        LatencyHistogram latencies;
    };
    std::array<Slot, kSlotCount> slots;
};

} // namespace nem
