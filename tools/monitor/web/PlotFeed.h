#pragma once
// One slot's plot samples for the page: every report since the slot's message before, as the
// window's motion plot keeps it, and the marks the client's own counts of lost reports and
// restarts left; handed over once a message and bounded, so that a page never gets a backlog.
//
// Threading: the web I/O thread alone, as the slot's picture.

#include "MotionPlotRing.h"
#include "MotionPlotSample.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nem {

struct PlotBatch {
    std::vector<PlotSample> samples; // oldest first
    std::vector<PlotMark> marks;     // oldest first
    std::uint64_t skipped = 0;       // samples since the batch before that did not fit in this one
};

class PlotFeed {
public:
    // At 30 messages a second this carries 7,680 reports a second, several times what a server
    // sends; a web thread held up longer loses the oldest, and says how many.
    static constexpr std::size_t kBatchLimit = 256; // samples per batch

    explicit PlotFeed(std::uint8_t slot); // 0..3

    // A report of the slot, in arrival order (microseconds, the arrival clock).
    void take(const PadReportData& report, std::int64_t arrival);
    // The client's counts for the slot as of `time`, its latest report's arrival: a rise leaves
    // a mark (MotionPlotRing::noteLinkCounts).
    void noteLinkCounts(std::uint64_t lost, std::uint64_t restarts, std::int64_t time);
    // What came since the batch before, which it no longer holds.
    PlotBatch batch();

private:
    MotionPlotRing recent;          // the samples of the latest reports, at most kBatchLimit
    std::uint64_t nextSequence = 0; // the sequence of the first sample not yet handed over
    std::uint64_t marksHanded = 0;
};

} // namespace nem
