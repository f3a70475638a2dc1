// The judges of each slot's stream of reports: packet numbers, timestamps, rate, and agreement
// with the slot's port information.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "LinkStatistics.h"
#include "MacAddressText.h"
#include "ProtocolNames.h"
#include "ReportRates.h"

#include <algorithm>
#include <cmath>

namespace nem {

namespace {

// Loss up to this share of a slot's reports is what a real network may do; above it, the server
// loses reports itself.
constexpr double kTolerableLoss = 0.002;
// Timestamps and arrival may drift apart by this share of the time that passed.
constexpr double kClockTolerance = 0.05;
// Jitter is the median of |arrival step - timestamp step| between consecutive reports, in
// microseconds. The median, and steps rather than offsets, so that a server stalled now and then by
// a loaded machine, which then catches up in a burst, is not taken for one that jitters every
// report. Beyond a quarter period, or 1 ms if that is more, a stream is not steady.
constexpr double kJitterFloor = 1000.0;

std::string describeController(const PadReportData& report) {
    return std::string(nem::modelName(report.deviceModel)) + ' ' +
           std::string(nem::connectionName(report.connectionType));
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

MacAddress macOf(const std::uint8_t (&bytes)[6]) {
    MacAddress mac;
    std::copy(std::begin(bytes), std::end(bytes), mac.begin());
    return mac;
}

bool anyReports(const std::array<std::vector<ArrivedReport>, nem::kSlotCount>& bySlot) {
    return std::any_of(bySlot.begin(), bySlot.end(), [](const auto& r) { return !r.empty(); });
}

} // namespace

CheckResult judgeSequence(const CheckEvidence& evidence) {
    const std::vector<ArrivedReport> reports = reportsIn(*evidence.stream);
    // The same accounting the client keeps, fed in arrival order.
    LinkStatistics statistics;
    for (const ArrivedReport& arrived : reports)
        statistics.recordReport(arrived.report.slot, arrived.report.packetNumber,
                                arrived.report.motionTimestamp, arrived.arrival);
    const LinkSnapshot snapshot = statistics.snapshot();
    Verdict worst = Verdict::Pass;
    std::vector<std::string> problems;
    std::uint64_t total = 0;
    int slots = 0;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const SlotLinkSnapshot& tally = snapshot.perSlot[slot];
        if (tally.received == 0)
            continue;
        total += tally.received;
        ++slots;
        if (tally.lost + tally.duplicated + tally.reordered + tally.restarts == 0)
            continue;
        const double expected = static_cast<double>(tally.received + tally.lost);
        const bool serious = tally.duplicated > 0 || tally.reordered > 0 ||
                             static_cast<double>(tally.lost) > kTolerableLoss * expected;
        worst = serious ? Verdict::Fail : std::max(worst, Verdict::Warn);
        // Only the figures that are not zero, so the reason names what went wrong.
        std::vector<std::string> figures;
        const auto figure = [&figures](std::uint64_t count, const char* what) {
            if (count > 0)
                figures.push_back(std::to_string(count) + ' ' + what);
        };
        figure(tally.lost, "lost");
        figure(tally.duplicated, "duplicated");
        figure(tally.reordered, "reordered");
        figure(tally.restarts, "counter restarts");
        std::string text = slotText(slot) + ": ";
        for (std::size_t i = 0; i < figures.size(); ++i)
            text += (i == 0 ? "" : ", ") + figures[i];
        text += " of " + std::to_string(tally.received) + " reports";
        problems.push_back(text);
    }
    if (slots == 0)
        return verdict(Verdict::Skipped, "no reports arrived");
    if (problems.empty())
        return verdict(Verdict::Pass, std::to_string(total) + " reports in " +
                                          std::to_string(slots) +
                                          " slots, packet numbers consecutive");
    return verdict(worst, joined(problems));
}

CheckResult judgeTimestamps(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    std::vector<std::string> problems;
    std::string figures;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const std::vector<ArrivedReport> ordered = inPacketOrder(bySlot[slot]);
        if (ordered.size() < 2)
            continue;
        std::uint64_t backwards = 0;
        std::string first;
        for (std::size_t i = 1; i < ordered.size(); ++i) {
            const PadReportData& before = ordered[i - 1].report;
            const PadReportData& now = ordered[i].report;
            if (now.motionTimestamp > before.motionTimestamp)
                continue;
            if (backwards++ == 0)
                first = "packet " + std::to_string(now.packetNumber) + " stamped " +
                        std::to_string(now.motionTimestamp) + " us after packet " +
                        std::to_string(before.packetNumber) + " stamped " +
                        std::to_string(before.motionTimestamp) + " us";
        }
        if (backwards > 0) {
            problems.push_back(slotText(slot) + ": " + std::to_string(backwards) + " of " +
                               std::to_string(ordered.size()) +
                               " timestamps not above the one before (first: " + first + ")");
            continue;
        }
        const double stampSpan = static_cast<double>(ordered.back().report.motionTimestamp -
                                                     ordered.front().report.motionTimestamp);
        const double arrivalSpan =
            static_cast<double>(ordered.back().arrival - ordered.front().arrival);
        // Too short a stretch says nothing about the clocks.
        if (arrivalSpan < 500'000.0)
            continue;
        const double ratio = stampSpan / arrivalSpan;
        figures += (figures.empty() ? "" : ", ") + slotText(slot) + ' ' + fixed(ratio, 3);
        if (std::abs(ratio - 1.0) > kClockTolerance)
            problems.push_back(slotText(slot) + ": timestamps advanced " +
                               fixed(stampSpan * 1e-6, 2) + " s while " +
                               fixed(arrivalSpan * 1e-6, 2) + " s passed at the receiver");
    }
    if (!problems.empty())
        return verdict(Verdict::Fail, joined(problems));
    return verdict(Verdict::Pass,
                   "strictly increasing; timestamp time per arrival time: " +
                       (figures.empty() ? std::string("too short to tell") : figures));
}

CheckResult judgeRate(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    Verdict worst = Verdict::Pass;
    std::vector<std::string> notes;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const std::vector<ArrivedReport> ordered = inPacketOrder(bySlot[slot]);
        if (ordered.size() < 3)
            continue;
        const ArrivedReport& first = ordered.front();
        const ArrivedReport& last = ordered.back();
        const double reports =
            static_cast<double>(last.report.packetNumber - first.report.packetNumber);
        const double stampSpan =
            static_cast<double>(last.report.motionTimestamp - first.report.motionTimestamp) * 1e-6;
        const double arrivalSpan = static_cast<double>(last.arrival - first.arrival) * 1e-6;
        if (stampSpan <= 0.0 || arrivalSpan <= 0.0)
            continue;
        const double stampRate = reports / stampSpan;
        const double arrivalRate = reports / arrivalSpan;

        std::vector<double> steps; // microseconds
        steps.reserve(ordered.size());
        for (std::size_t i = 1; i < ordered.size(); ++i) {
            if (ordered[i].report.packetNumber != ordered[i - 1].report.packetNumber + 1)
                continue;
            const double arrivalStep =
                static_cast<double>(ordered[i].arrival - ordered[i - 1].arrival);
            const double stampStep = static_cast<double>(ordered[i].report.motionTimestamp) -
                                     static_cast<double>(ordered[i - 1].report.motionTimestamp);
            steps.push_back(std::abs(arrivalStep - stampStep));
        }
        const double jitter = percentile(steps, 0.5);

        const ReportRateRange range =
            plausibleReportRate(first.report.deviceModel, first.report.connectionType);
        std::string text = slotText(slot) + ' ' + describeController(first.report) + ' ' +
                           fixed(arrivalRate, 1) + " Hz arrival, " + fixed(stampRate, 1) +
                           " Hz timestamps, jitter " + fixed(jitter * 1e-3, 2) + " ms";
        if (!isPlausibleReportRate(arrivalRate, range)) {
            worst = Verdict::Fail;
            text += ", outside the " + fixed(range.low, 0) + "-" + fixed(range.high, 0) +
                    " Hz such a controller reports at";
        } else if (const double limit = std::max(kJitterFloor, 0.25e6 / stampRate);
                   jitter > limit) {
            worst = Verdict::Fail;
            text += ", unsteady: arrival varies by more than " + fixed(limit * 1e-3, 1) +
                    " ms against the timestamps";
        } else if (std::abs(arrivalRate / stampRate - 1.0) > kClockTolerance) {
            worst = std::max(worst, Verdict::Warn);
            text += ", arrival and timestamp rates disagree";
        }
        notes.push_back(text);
    }
    if (notes.empty())
        return verdict(Verdict::Skipped, "too few reports to measure a rate");
    return verdict(worst, joined(notes));
}

CheckResult judgePortInfoConsistency(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    const auto bySlot = reportsBySlot(capture);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    std::array<std::optional<PadPortInfo>, nem::kSlotCount> latest = evidence.view.ports;
    for (const ArrivedPortInfo& arrived : portInfosIn(capture))
        if (arrived.info.slot < nem::kSlotCount)
            latest[arrived.info.slot] = arrived.info;

    std::vector<std::string> problems;
    std::uint64_t compared = 0;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        if (!latest[slot]) {
            problems.push_back(slotText(slot) + ": reports but no port information");
            continue;
        }
        const PadPortInfo& info = *latest[slot];
        std::uint64_t mismatches = 0;
        std::string first;
        for (const ArrivedReport& arrived : bySlot[slot]) {
            ++compared;
            const PadReportData& r = arrived.report;
            std::string field;
            if (r.slotState != info.slotState)
                field = "state " + std::to_string(static_cast<int>(r.slotState)) + " vs " +
                        std::to_string(static_cast<int>(info.slotState));
            else if (r.deviceModel != info.deviceModel)
                field = "model " + std::string(nem::modelName(r.deviceModel)) + " vs " +
                        std::string(nem::modelName(info.deviceModel));
            else if (r.connectionType != info.connectionType)
                field = "connection " + std::string(nem::connectionName(r.connectionType)) +
                        " vs " + std::string(nem::connectionName(info.connectionType));
            else if (macOf(r.macAddress) != macOf(info.macAddress))
                field = "MAC " + nem::formatMacAddress(macOf(r.macAddress)) + " vs " +
                        nem::formatMacAddress(macOf(info.macAddress));
            if (field.empty())
                continue;
            if (mismatches++ == 0)
                first = field;
        }
        if (mismatches > 0)
            problems.push_back(slotText(slot) + ": " + std::to_string(mismatches) + " of " +
                               std::to_string(bySlot[slot].size()) +
                               " reports disagree with the port information (first: " + first +
                               " in the port information)");
    }
    if (!problems.empty())
        return verdict(Verdict::Fail, joined(problems));
    return verdict(Verdict::Pass,
                   std::to_string(compared) + " reports agree with their slot's port information");
}

} // namespace nem
