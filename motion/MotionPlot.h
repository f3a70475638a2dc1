#pragma once
// The motion plot's data: every slot's ring, the pause that freezes what is shown while the rings
// record on, and the view of a chosen slot (or all) over a span ending now or at the pause.
//
// Threading: one thread at a time; the window feeds and reads it on the GUI thread.

#include "MotionPlotRing.h"
#include "MotionPlotSample.h"
#include "ProtocolConstants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace nem {

inline constexpr std::size_t kPlotAllSlots = kSlotCount;     // the slot choice of every slot
inline constexpr std::int64_t kPlotShortestSpan = 2'000'000; // microseconds
inline constexpr std::int64_t kPlotLongestSpan = 30'000'000; // microseconds

// What one drawing or export shows; it points into the plot's rings and holds until the plot is
// next fed, paused or resumed.
struct PlotView {
    std::int64_t from = 0; // microseconds, the arrival clock: the left edge
    std::int64_t to = 0;   // microseconds: the right edge
    struct SlotSamples {
        std::uint8_t slot;
        std::array<std::span<const PlotSample>, 2> samples; // oldest first, in two pieces
    };
    std::vector<SlotSamples> slots; // the chosen slots in order, with or without samples
    std::vector<PlotMark> marks;    // of the chosen slots, within [from, to], oldest first
};

class MotionPlot {
public:
    explicit MotionPlot(std::size_t capacity = MotionPlotRing::kDefaultCapacity); // per slot

    // A report that arrived at `arrival` (microseconds); slots beyond 3 are ignored.
    void add(const PadReportData& report, std::int64_t arrival);
    // The client's counts of lost reports and restarts of the slot as of `time`, its latest
    // report's arrival (see MotionPlotRing::noteLinkCounts).
    void noteLinkCounts(std::size_t slot, std::uint64_t lost, std::uint64_t restarts,
                        std::int64_t time);
    // Keeps what was recorded until `now` (microseconds) for the view, which stops there; the
    // rings go on recording. Pausing again moves the pause to `now`.
    void pause(std::int64_t now);
    // Back to the live view, which shows everything recorded meanwhile.
    void resume();
    bool paused() const { return frozen != nullptr; }
    std::int64_t pausedAt() const { return pauseTime; } // microseconds; while paused
    // Everything forgotten, as for a new run; a pause ends.
    void clear();

    // The live ring of a slot 0..3, recording whether paused or not.
    const MotionPlotRing& recording(std::size_t slot) const { return rings[slot]; }
    // What is shown of `slotChoice` (0..3, or kPlotAllSlots) over the last `span` microseconds
    // (held to kPlotShortestSpan..kPlotLongestSpan) up to `now`, or up to the pause while paused.
    PlotView view(std::size_t slotChoice, std::int64_t span, std::int64_t now) const;
    // The same over [from, to] (microseconds) as given, the pause aside.
    PlotView viewBetween(std::size_t slotChoice, std::int64_t from, std::int64_t to) const;

private:
    using Rings = std::array<MotionPlotRing, kSlotCount>;
    static Rings makeRings(std::size_t capacity);

    Rings rings;
    std::unique_ptr<Rings> frozen; // the rings as they were at the pause; null while live
    std::int64_t pauseTime = 0;    // microseconds
};

} // namespace nem
