#include "MotionPlot.h"

#include <algorithm>

namespace nem {

MotionPlot::Rings MotionPlot::makeRings(std::size_t capacity) {
    return {MotionPlotRing(0, capacity), MotionPlotRing(1, capacity), MotionPlotRing(2, capacity),
            MotionPlotRing(3, capacity)};
}

MotionPlot::MotionPlot(std::size_t capacity) : rings(makeRings(capacity)) {}

void MotionPlot::add(const PadReportData& report, std::int64_t arrival) {
    if (report.slot < rings.size())
        rings[report.slot].add(report, arrival);
}

void MotionPlot::noteLinkCounts(std::size_t slot, std::uint64_t lost, std::uint64_t restarts,
                                std::int64_t time) {
    if (slot < rings.size())
        rings[slot].noteLinkCounts(lost, restarts, time);
}

void MotionPlot::pause(std::int64_t now) {
    // A copy, not a position in the live rings: the moment stays however long the pause lasts.
    frozen = std::make_unique<Rings>(rings);
    pauseTime = now;
}

void MotionPlot::resume() {
    frozen.reset();
}

void MotionPlot::clear() {
    frozen.reset();
    for (MotionPlotRing& ring : rings)
        ring.clear();
}

PlotView MotionPlot::view(std::size_t slotChoice, std::int64_t span, std::int64_t now) const {
    const std::int64_t to = frozen ? pauseTime : now;
    return viewBetween(slotChoice, to - std::clamp(span, kPlotShortestSpan, kPlotLongestSpan), to);
}

PlotView MotionPlot::viewBetween(std::size_t slotChoice, std::int64_t from, std::int64_t to) const {
    const Rings& shown = frozen ? *frozen : rings;
    PlotView view;
    view.from = from;
    view.to = to;
    const std::size_t first = slotChoice < shown.size() ? slotChoice : 0;
    const std::size_t last = slotChoice < shown.size() ? slotChoice + 1 : shown.size();
    for (std::size_t slot = first; slot < last; ++slot) {
        const MotionPlotRing& ring = shown[slot];
        view.slots.push_back({static_cast<std::uint8_t>(slot), ring.between(view.from, view.to)});
        for (const PlotMark& mark : ring.marks())
            if (mark.time >= view.from && mark.time <= view.to)
                view.marks.push_back(mark);
    }
    std::stable_sort(view.marks.begin(), view.marks.end(),
                     [](const PlotMark& a, const PlotMark& b) { return a.time < b.time; });
    return view;
}

} // namespace nem
