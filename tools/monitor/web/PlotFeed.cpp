#include "PlotFeed.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <span>

namespace nem {

PlotFeed::PlotFeed(std::uint8_t slot) : recent(slot, kBatchLimit) {}

void PlotFeed::take(const PadReportData& report, std::int64_t arrival) {
    recent.add(report, arrival);
}

void PlotFeed::noteLinkCounts(std::uint64_t lost, std::uint64_t restarts, std::int64_t time) {
    recent.noteLinkCounts(lost, restarts, time);
}

PlotBatch PlotFeed::batch() {
    PlotBatch out;
    constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
    for (const std::span<const PlotSample> piece : recent.between(-kAll, kAll))
        for (const PlotSample& sample : piece)
            if (sample.sequence >= nextSequence) {
                if (out.samples.empty())
                    out.skipped = sample.sequence - nextSequence;
                out.samples.push_back(sample);
            }
    if (!out.samples.empty())
        nextSequence = out.samples.back().sequence + 1;

    const std::deque<PlotMark>& marks = recent.marks();
    const std::uint64_t fresh =
        std::min<std::uint64_t>(recent.marksMade() - marksHanded, marks.size());
    out.marks.assign(marks.end() - static_cast<std::ptrdiff_t>(fresh), marks.end());
    marksHanded = recent.marksMade();
    return out;
}

} // namespace nem
