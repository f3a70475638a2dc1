#pragma once
// One slot's reports as they arrived, split into the runs of the server's counter: what the report
// and motion judges read, so that none of them orders reports by their packet numbers or judges
// across a restart.

#include "CaptureReading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nem {

struct SlotStream {
    // Arrival order, within each run and from run to run. Where the numbers were sent big-endian,
    // the reports carry them byte-reversed back, as the server counted them.
    std::vector<std::vector<ArrivedReport>> runs;
    // Most steps between consecutive reports count by one only with the bytes reversed.
    bool bigEndianNumbers = false;
    std::size_t bigEndianSteps = 0; // steps by one, bytes reversed
    std::size_t steps = 0;          // consecutive pairs of reports
    // The timestamps rise from report to report only with their bytes reversed; the runs carry
    // them reversed back.
    bool bigEndianTimestamps = false;
    std::size_t bigEndianRises = 0; // steps whose timestamp rises, bytes reversed
};

// One slot's reports (arrival order) as the slot's stream.
SlotStream slotStream(const std::vector<ArrivedReport>& arrived);
// Each chosen slot's stream, from the reports a client accepts.
std::array<SlotStream, nem::kSlotCount> slotStreams(const Capture& capture,
                                                    const SlotFlags& chosen);

// The reports of a run that moved its count on, in arrival order: a report that came late (behind
// a number already seen) or again is left out, so the network's reordering and repeating does not
// read as the server's.
std::vector<ArrivedReport> aheadInArrivalOrder(const std::vector<ArrivedReport>& run);
// The run with the most reports; the stream must have one.
const std::vector<ArrivedReport>& longestRun(const SlotStream& stream);

// Steps from report to report, over every run's reports that moved its count on, whose timestamp
// did not rise: what reports.timestamps fails, and what the gyroscope cannot be judged over.
struct StandingTimestamps {
    std::uint64_t count = 0;
    std::size_t reports = 0;     // the reports the steps were taken over
    PadReportData firstBefore{}; // the first such step's two reports, where count > 0
    PadReportData firstNow{};
};
StandingTimestamps standingTimestamps(const SlotStream& stream);

std::uint32_t byteReversed(std::uint32_t value);
std::uint64_t byteReversed(std::uint64_t value);

} // namespace nem
