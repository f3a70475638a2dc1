#include "StreamRuns.h"

#include "LinkStatistics.h"

#include <algorithm>
#include <memory>

namespace nem {

std::uint32_t byteReversed(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

std::uint64_t byteReversed(std::uint64_t value) {
    return (std::uint64_t{byteReversed(static_cast<std::uint32_t>(value))} << 32) |
           byteReversed(static_cast<std::uint32_t>(value >> 32));
}

namespace {

// Steps at least this share of which rise only with the bytes reversed are timestamps sent
// big-endian: as read, their lowest byte leads and they rise about half the time.
constexpr double kReversedRises = 0.9;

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
    std::size_t asRead = 0, risesAsRead = 0;
    for (std::size_t i = 1; i < arrived.size(); ++i) {
        const PadReportData& before = arrived[i - 1].report;
        const PadReportData& now = arrived[i].report;
        ++stream.steps;
        asRead += now.packetNumber - before.packetNumber == 1;
        stream.bigEndianSteps +=
            byteReversed(now.packetNumber) - byteReversed(before.packetNumber) == 1;
        risesAsRead += now.motionTimestamp > before.motionTimestamp;
        stream.bigEndianRises +=
            byteReversed(now.motionTimestamp) > byteReversed(before.motionTimestamp);
    }
    const auto steps = static_cast<double>(stream.steps);
    // Half the steps, so that loss and reordering on the way do not hide the byte order.
    stream.bigEndianNumbers =
        stream.bigEndianSteps > asRead && 2 * stream.bigEndianSteps >= stream.steps;
    stream.bigEndianTimestamps =
        stream.bigEndianRises > risesAsRead &&
        static_cast<double>(stream.bigEndianRises) >= kReversedRises * steps;
    std::vector<ArrivedReport> read = arrived;
    for (ArrivedReport& report : read) {
        if (stream.bigEndianNumbers)
            report.report.packetNumber = byteReversed(report.report.packetNumber);
        if (stream.bigEndianTimestamps)
            report.report.motionTimestamp = byteReversed(report.report.motionTimestamp);
    }
    stream.runs = runsOf(read);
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

StandingTimestamps standingTimestamps(const SlotStream& stream) {
    StandingTimestamps standing;
    for (const std::vector<ArrivedReport>& run : stream.runs) {
        const std::vector<ArrivedReport> ahead = aheadInArrivalOrder(run);
        standing.reports += ahead.size();
        for (std::size_t i = 1; i < ahead.size(); ++i) {
            if (ahead[i].report.motionTimestamp > ahead[i - 1].report.motionTimestamp)
                continue;
            if (standing.count++ == 0) {
                standing.firstBefore = ahead[i - 1].report;
                standing.firstNow = ahead[i].report;
            }
        }
    }
    return standing;
}

const std::vector<ArrivedReport>& longestRun(const SlotStream& stream) {
    return *std::max_element(stream.runs.begin(), stream.runs.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

} // namespace nem
