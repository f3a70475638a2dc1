#include "StreamRuns.h"

#include "LinkStatistics.h"

#include <algorithm>
#include <memory>

namespace nem {

std::uint32_t byteReversed(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

namespace {

// Split where the client's link statistics count a restart, so that a restarted server's numbers
// and timestamps are not taken for the continuation of the run before.
std::vector<std::vector<ArrivedReport>> runsOf(const std::vector<ArrivedReport>& arrived) {
    const auto statistics = std::make_unique<LinkStatistics>();
    std::vector<std::vector<ArrivedReport>> runs(1);
    for (const ArrivedReport& report : arrived) {
        const std::uint32_t began = statistics->recordReport(
            0, report.report.packetNumber, report.report.motionTimestamp, report.arrival);
        if (began > 0 && !runs.back().empty()) {
            // The reports before this one that the new run began with move over to it.
            std::vector<ArrivedReport>& run = runs.back();
            const auto moved = std::min<std::size_t>(began - 1, run.size());
            std::vector<ArrivedReport> next(run.end() - static_cast<std::ptrdiff_t>(moved),
                                            run.end());
            run.resize(run.size() - moved);
            runs.push_back(std::move(next));
        }
        runs.back().push_back(report);
    }
    std::erase_if(runs, [](const std::vector<ArrivedReport>& run) { return run.empty(); });
    return runs;
}

} // namespace

SlotStream slotStream(const std::vector<ArrivedReport>& arrived) {
    SlotStream stream;
    std::size_t asRead = 0;
    for (std::size_t i = 1; i < arrived.size(); ++i) {
        const std::uint32_t before = arrived[i - 1].report.packetNumber;
        const std::uint32_t now = arrived[i].report.packetNumber;
        ++stream.steps;
        asRead += now - before == 1;
        stream.bigEndianSteps += byteReversed(now) - byteReversed(before) == 1;
    }
    // Half the steps, so that loss and reordering on the way do not hide the byte order.
    stream.bigEndianNumbers =
        stream.bigEndianSteps > asRead && 2 * stream.bigEndianSteps >= stream.steps;
    if (!stream.bigEndianNumbers) {
        stream.runs = runsOf(arrived);
        return stream;
    }
    std::vector<ArrivedReport> reversed = arrived;
    for (ArrivedReport& report : reversed)
        report.report.packetNumber = byteReversed(report.report.packetNumber);
    stream.runs = runsOf(reversed);
    return stream;
}

std::array<SlotStream, nem::kSlotCount> slotStreams(const Capture& capture,
                                                    const SlotFlags& chosen) {
    const auto bySlot = reportsBySlot(capture, chosen);
    std::array<SlotStream, nem::kSlotCount> streams;
    for (std::size_t slot = 0; slot < streams.size(); ++slot)
        streams[slot] = slotStream(bySlot[slot]);
    return streams;
}

std::vector<ArrivedReport> aheadInArrivalOrder(const std::vector<ArrivedReport>& run) {
    std::vector<ArrivedReport> ahead;
    ahead.reserve(run.size());
    for (const ArrivedReport& report : run)
        // By 32-bit serial arithmetic, so a counter that wraps carries on.
        if (ahead.empty() || static_cast<std::int32_t>(report.report.packetNumber -
                                                       ahead.back().report.packetNumber) > 0)
            ahead.push_back(report);
    return ahead;
}

const std::vector<ArrivedReport>& longestRun(const SlotStream& stream) {
    return *std::max_element(stream.runs.begin(), stream.runs.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

} // namespace nem
