#include "MotionPlotRing.h"

#include <algorithm>
#include <limits>

namespace nem {

MotionPlotRing::MotionPlotRing(std::uint8_t ringSlot, std::size_t capacity)
    : slot(ringSlot), samples(std::max<std::size_t>(capacity, 1)) {}

void MotionPlotRing::add(const PadReportData& report, std::int64_t arrival) {
    const std::size_t next = (oldest + count) % samples.size();
    samples[next] = plotSample(report, arrival, previousArrival);
    samples[next].sequence = taken++;
    previousArrival = arrival;
    if (count < samples.size())
        ++count;
    else
        oldest = (oldest + 1) % samples.size();
}

void MotionPlotRing::noteLinkCounts(std::uint64_t lost, std::uint64_t restarts, std::int64_t time) {
    if (countsKnown && lost >= lastLost && restarts >= lastRestarts) {
        if (restarts > lastRestarts)
            addMark(PlotMarkKind::Restart, restarts - lastRestarts, time);
        if (lost > lastLost)
            addMark(PlotMarkKind::Loss, lost - lastLost, time);
    }
    countsKnown = true;
    lastLost = lost;
    lastRestarts = restarts;
}

void MotionPlotRing::clear() {
    *this = MotionPlotRing(slot, samples.size());
}

const PlotSample& MotionPlotRing::at(std::size_t age) const {
    return samples[(oldest + age) % samples.size()];
}

std::size_t MotionPlotRing::countBefore(std::int64_t time) const {
    // Arrivals only grow along the ring, so a binary search over the ages finds the edge.
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (at(middle).arrival < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::array<std::span<const PlotSample>, 2> MotionPlotRing::between(std::int64_t from,
                                                                   std::int64_t to) const {
    const std::size_t first = countBefore(from);
    const std::size_t last = std::max(
        first, to == std::numeric_limits<std::int64_t>::max() ? count : countBefore(to + 1));
    const std::size_t begin = (oldest + first) % samples.size();
    const std::size_t length = last - first;
    const std::size_t untilEnd = std::min(length, samples.size() - begin);
    return {std::span<const PlotSample>(samples.data() + begin, untilEnd),
            std::span<const PlotSample>(samples.data(), length - untilEnd)};
}

void MotionPlotRing::addMark(PlotMarkKind kind, std::uint64_t amount, std::int64_t time) {
    if (markList.size() == kMarkCapacity)
        markList.pop_front();
    markList.push_back(PlotMark{time, kind, slot, amount});
    ++marksLeft;
}

} // namespace nem
