#pragma once
// One slot's recent motion for the plot: the samples of its latest reports, oldest overwritten,
// and the marks where the client's own counts of lost reports and counter restarts rose.
//
// Threading: one thread at a time; the window feeds and reads it on the GUI thread.

#include "MotionPlotSample.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace nem {

class MotionPlotRing {
public:
    // 30 s of reports at 1000 a second with room to spare, about 1.8 MB; a faster stream keeps
    // a shorter time.
    static constexpr std::size_t kDefaultCapacity = 32768; // samples
    static constexpr std::size_t kMarkCapacity = 512;      // marks, the oldest dropped

    // The ring of one slot (0..3), whose number its marks carry.
    explicit MotionPlotRing(std::uint8_t slot, std::size_t capacity = kDefaultCapacity);

    // A report of the slot that arrived at `arrival` (microseconds, the arrival clock, not before
    // the last).
    void add(const PadReportData& report, std::int64_t arrival);
    // The client's counts for the slot as of `time` (microseconds: its latest report's arrival).
    // A rise since the call before leaves a mark at `time`; the first call, and counts that fell
    // (the client started a new run), only set where counting starts.
    void noteLinkCounts(std::uint64_t lost, std::uint64_t restarts, std::int64_t time);
    // Everything forgotten, as for a new run.
    void clear();

    std::size_t size() const { return count; }
    std::size_t capacity() const { return samples.size(); }
    // The samples that arrived within [from, to] (microseconds), oldest first, in at most two
    // pieces as they lie in the ring.
    std::array<std::span<const PlotSample>, 2> between(std::int64_t from, std::int64_t to) const;
    const std::deque<PlotMark>& marks() const { return markList; }
    // Marks left since the ring was made or cleared, the dropped ones included.
    std::uint64_t marksMade() const { return marksLeft; }

private:
    // The sample `age` places after the oldest.
    const PlotSample& at(std::size_t age) const;
    // How many of the oldest samples arrived before `time`.
    std::size_t countBefore(std::int64_t time) const;
    void addMark(PlotMarkKind kind, std::uint64_t amount, std::int64_t time);

    std::uint8_t slot;
    std::vector<PlotSample> samples;
    std::size_t oldest = 0;            // index of the oldest sample
    std::size_t count = 0;             // samples held
    std::int64_t previousArrival = -1; // microseconds; negative before the first report
    std::uint64_t taken = 0;           // reports added since the ring was made or cleared
    std::deque<PlotMark> markList;     // oldest first
    std::uint64_t marksLeft = 0;
    bool countsKnown = false;
    std::uint64_t lastLost = 0;
    std::uint64_t lastRestarts = 0;
};

} // namespace nem
