// The judges of each slot's stream of reports: packet numbers, timestamps, rate, and agreement
// with the slot's port information.

#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "LinkFindings.h"
#include "LinkStatistics.h"
#include "MacAddressText.h"
#include "ProtocolNames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace nem {

namespace {

// Timestamps and arrival may drift apart by this share of the time that passed.
constexpr double kClockTolerance = 0.05;

std::string describeController(const PadReportData& report) {
    return std::string(nem::cliName(report.deviceModel)) + ' ' +
           std::string(nem::cliName(report.connectionType));
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// Arrival time per timestamp time: the slope of the line that lies under every report's lateness
// (arrival minus timestamp, over the timestamp) and runs closest to them all, which is the edge of
// their lower convex hull above the mean timestamp. Lateness has a floor, the quickest way from
// the server's clock to the receiver's; a server held back or paused by a busy machine, a sender
// catching up in a burst and a network that queues only ever add to it. So the line rests on the
// reports sent on time between the stalls, however long the stalls were, and a clock that runs at
// the wrong pace tilts it in a run of any length.
constexpr std::size_t kClockReports = 16; // fewer say nothing about the clocks

std::optional<double> arrivalPerTimestamp(const std::vector<ArrivedReport>& ordered) {
    if (ordered.size() < kClockReports)
        return std::nullopt;
    struct Point {
        double stamp;    // microseconds from the first report's timestamp
        double lateness; // microseconds, arrival minus timestamp, from the first report's
    };
    const double stamp0 = static_cast<double>(ordered.front().report.motionTimestamp);
    const double arrival0 = static_cast<double>(ordered.front().arrival);
    std::vector<Point> points;
    points.reserve(ordered.size());
    double stampSum = 0.0;
    for (const ArrivedReport& arrived : ordered) {
        const double stamp = static_cast<double>(arrived.report.motionTimestamp) - stamp0;
        points.push_back({stamp, static_cast<double>(arrived.arrival) - arrival0 - stamp});
        stampSum += stamp;
    }
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.stamp < b.stamp || (a.stamp == b.stamp && a.lateness < b.lateness);
    });
    // The lower hull, left to right (Andrew's monotone chain).
    std::vector<Point> hull;
    for (const Point& p : points) {
        while (hull.size() >= 2) {
            const Point& o = hull[hull.size() - 2];
            const Point& a = hull.back();
            const double turn = (a.stamp - o.stamp) * (p.lateness - o.lateness) -
                                (a.lateness - o.lateness) * (p.stamp - o.stamp);
            if (turn > 0.0)
                break;
            hull.pop_back();
        }
        hull.push_back(p);
    }
    const double meanStamp = stampSum / static_cast<double>(points.size());
    for (std::size_t i = 1; i < hull.size(); ++i) {
        if (hull[i].stamp < meanStamp && i + 1 < hull.size())
            continue;
        const double span = hull[i].stamp - hull[i - 1].stamp;
        if (span <= 0.0)
            return std::nullopt;
        return 1.0 + (hull[i].lateness - hull[i - 1].lateness) / span;
    }
    return std::nullopt; // every timestamp the same
}

// Timestamp time per arrival time; 1 when the stream is too short to tell.
double clockRatio(const std::vector<ArrivedReport>& ordered) {
    const std::optional<double> arrival = arrivalPerTimestamp(ordered);
    return arrival && *arrival > 0.0 ? 1.0 / *arrival : 1.0;
}

// The median of |arrival step - timestamp step| between consecutive reports, in microseconds.
double stepJitter(const std::vector<ArrivedReport>& ordered) {
    std::vector<double> steps; // microseconds
    steps.reserve(ordered.size());
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        if (ordered[i].report.packetNumber != ordered[i - 1].report.packetNumber + 1)
            continue;
        const double arrivalStep = static_cast<double>(ordered[i].arrival - ordered[i - 1].arrival);
        const double stampStep = static_cast<double>(ordered[i].report.motionTimestamp) -
                                 static_cast<double>(ordered[i - 1].report.motionTimestamp);
        steps.push_back(std::abs(arrivalStep - stampStep));
    }
    return percentile(steps, 0.5);
}

// How uneven arrival is against the timestamps, told in the shape a server author can act on.
struct DeliveryPattern {
    // Reports leave together: most arrive in groups of this size, one group every groupSpacing.
    std::optional<std::size_t> groupSize;
    double groupSpacing = 0.0; // microseconds
    // How far the lateness of arrival against the timestamps spreads: the 1st to the 99th
    // percentile, after taking out any drift between the two clocks.
    double variation = 0.0; // microseconds
};

// Reports closer together than this share of a period arrived in one group; half a period, so
// that a sender preempted between the reports of a group still reads as one.
constexpr double kGroupGap = 0.5;
// A grouping is the pattern when at least this share of the reports arrive in groups of one size,
// so that the bursts of a sender catching up after a stall do not hide it.
constexpr double kGroupShare = 0.5;

DeliveryPattern deliveryPattern(const std::vector<ArrivedReport>& ordered, double periodUs) {
    DeliveryPattern pattern;
    // Lateness of each arrival against its timestamp, relative to the first report.
    const double stamp0 = static_cast<double>(ordered.front().report.motionTimestamp);
    const double arrival0 = static_cast<double>(ordered.front().arrival);
    std::vector<double> stamps;
    std::vector<double> lateness;
    for (const ArrivedReport& arrived : ordered) {
        stamps.push_back(static_cast<double>(arrived.report.motionTimestamp) - stamp0);
        lateness.push_back(static_cast<double>(arrived.arrival) - arrival0 - stamps.back());
    }
    // A least-squares line through the lateness takes out a drift between the clocks.
    const double n = static_cast<double>(stamps.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        sx += stamps[i];
        sy += lateness[i];
        sxx += stamps[i] * stamps[i];
        sxy += stamps[i] * lateness[i];
    }
    const double denominator = n * sxx - sx * sx;
    const double slope = denominator > 0.0 ? (n * sxy - sx * sy) / denominator : 0.0;
    const double intercept = (sy - slope * sx) / n;
    std::vector<double> residuals;
    for (std::size_t i = 0; i < stamps.size(); ++i)
        residuals.push_back(lateness[i] - (intercept + slope * stamps[i]));
    pattern.variation = percentile(residuals, 0.99) - percentile(residuals, 0.01);

    // Groups in arrival order.
    std::vector<std::int64_t> arrivals;
    for (const ArrivedReport& arrived : ordered)
        arrivals.push_back(arrived.arrival);
    std::sort(arrivals.begin(), arrivals.end());
    std::vector<std::size_t> sizes;
    std::vector<double> starts;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (i == 0 || static_cast<double>(arrivals[i] - arrivals[i - 1]) >= kGroupGap * periodUs) {
            sizes.push_back(0);
            starts.push_back(static_cast<double>(arrivals[i]));
        }
        ++sizes.back();
    }
    std::map<std::size_t, std::size_t> reportsInGroupsOf; // group size -> reports
    for (const std::size_t size : sizes)
        reportsInGroupsOf[size] += size;
    const auto modal =
        std::max_element(reportsInGroupsOf.begin(), reportsInGroupsOf.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (modal->first >= 2 &&
        static_cast<double>(modal->second) >= kGroupShare * static_cast<double>(arrivals.size())) {
        std::vector<double> spacings;
        for (std::size_t i = 1; i < starts.size(); ++i)
            spacings.push_back(starts[i] - starts[i - 1]);
        pattern.groupSize = modal->first;
        pattern.groupSpacing = percentile(spacings, 0.5);
    }
    return pattern;
}

// "reports arrive in groups of 2 every 8.0 ms", or "arrival varies by up to 6.0 ms: ...".
std::string describePattern(const DeliveryPattern& pattern) {
    if (pattern.groupSize)
        return "reports arrive in groups of " + std::to_string(*pattern.groupSize) + " every " +
               fixed(pattern.groupSpacing * 1e-3, 1) + " ms";
    return "arrival varies by up to " + fixed(pattern.variation * 1e-3, 1) +
           " ms: the network or the server's sending loop";
}

// The run of the server's counter with the most reports.
const std::vector<ArrivedReport>& longestRun(const std::vector<std::vector<ArrivedReport>>& runs) {
    return *std::max_element(runs.begin(), runs.end(),
                             [](const auto& a, const auto& b) { return a.size() < b.size(); });
}

MacAddress macOf(const std::uint8_t (&bytes)[6]) {
    MacAddress mac;
    std::copy(std::begin(bytes), std::end(bytes), mac.begin());
    return mac;
}

bool anyReports(const std::array<std::vector<ArrivedReport>, nem::kSlotCount>& bySlot) {
    return std::any_of(bySlot.begin(), bySlot.end(), [](const auto& r) { return !r.empty(); });
}

// The first packet number, in arrival order, that did not follow the one before, e.g. "packet 104
// after packet 101, expected 102"; empty when every number followed.
std::string firstOutOfStep(const std::vector<std::uint32_t>& numbers) {
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] + 1)
            return "packet " + std::to_string(numbers[i]) + " after packet " +
                   std::to_string(numbers[i - 1]) + ", expected " +
                   std::to_string(numbers[i - 1] + 1);
    return {};
}

} // namespace

CheckResult judgeSequence(const CheckEvidence& evidence) {
    // Reports that arrived malformed were sent all the same: fed with the others, their numbers
    // are not taken for losses, and reply.well-formed tells what was wrong with them.
    std::vector<ArrivedReport> reports = reportsIn(*evidence.stream);
    const std::vector<ArrivedReport> malformed = malformedReportsIn(*evidence.stream);
    std::array<std::uint64_t, nem::kSlotCount> discarded{};
    for (const ArrivedReport& arrived : malformed)
        if (arrived.report.slot < nem::kSlotCount)
            ++discarded[arrived.report.slot];
    reports.insert(reports.end(), malformed.begin(), malformed.end());
    std::stable_sort(
        reports.begin(), reports.end(),
        [](const ArrivedReport& a, const ArrivedReport& b) { return a.arrival < b.arrival; });
    // The same accounting the client keeps, fed in arrival order.
    LinkStatistics statistics;
    std::array<std::vector<std::uint32_t>, nem::kSlotCount> numbers;
    for (const ArrivedReport& arrived : reports) {
        const std::uint8_t slot = arrived.report.slot;
        if (slot >= nem::kSlotCount || !evidence.slots[slot])
            continue;
        statistics.recordReport(slot, arrived.report.packetNumber, arrived.report.motionTimestamp,
                                arrived.arrival);
        numbers[slot].push_back(arrived.report.packetNumber);
    }
    const LinkSnapshot snapshot = statistics.snapshot();
    Verdict worst = Verdict::Pass;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    std::uint64_t total = 0;
    int slots = 0;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const SlotLinkSnapshot& tally = snapshot.perSlot[slot];
        if (tally.received == 0)
            continue;
        total += tally.received;
        ++slots;
        if (discarded[slot] > 0)
            notes.push_back(slotText(slot) + ": " + std::to_string(discarded[slot]) +
                            " reports discarded as malformed (see reply.well-formed)");
        // Only the figures that are not zero, so the reason names what went wrong.
        std::vector<std::string> figures;
        for (const LinkFinding& finding : sequenceFindings(tally)) {
            const bool fault = linkFindingRow(finding.kind).severity == LinkSeverity::Fault;
            worst = std::max(worst, fault ? Verdict::Fail : Verdict::Warn);
            figures.push_back(finding.words);
        }
        if (figures.empty())
            continue;
        std::string text = slotText(slot) + ": ";
        for (std::size_t i = 0; i < figures.size(); ++i)
            text += (i == 0 ? "" : ", ") + figures[i];
        text += " of " + std::to_string(tally.received) + " reports";
        if (const std::string first = firstOutOfStep(numbers[slot]); !first.empty())
            text += "; first: " + first;
        problems.push_back(text);
    }
    if (slots == 0)
        return verdict(Verdict::Skipped, "no reports arrived");
    problems.insert(problems.end(), notes.begin(), notes.end());
    if (worst == Verdict::Pass) {
        const std::string consecutive = std::to_string(total) + " reports in " +
                                        std::to_string(slots) +
                                        " slots, packet numbers consecutive";
        return verdict(Verdict::Pass,
                       problems.empty() ? consecutive : consecutive + "; " + joined(problems));
    }
    return verdict(worst, joined(problems));
}

CheckResult judgeTimestamps(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream, evidence.slots);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    std::vector<std::string> problems;
    std::string figures;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        // A restarted server's timestamps start again: each run is judged on its own.
        const auto runs = runsInPacketOrder(bySlot[slot]);
        std::size_t reports = 0;
        std::uint64_t backwards = 0;
        std::string first;
        for (const std::vector<ArrivedReport>& run : runs) {
            reports += run.size();
            for (std::size_t i = 1; i < run.size(); ++i) {
                const PadReportData& before = run[i - 1].report;
                const PadReportData& now = run[i].report;
                if (now.motionTimestamp > before.motionTimestamp)
                    continue;
                if (backwards++ == 0)
                    first = "packet " + std::to_string(now.packetNumber) + " stamped " +
                            std::to_string(now.motionTimestamp) + " us after packet " +
                            std::to_string(before.packetNumber) + " stamped " +
                            std::to_string(before.motionTimestamp) + " us";
            }
        }
        if (reports < 2)
            continue;
        if (backwards > 0) {
            problems.push_back(slotText(slot) + ": " + std::to_string(backwards) + " of " +
                               std::to_string(reports) +
                               " timestamps not above the one before (first: " + first + ")");
            continue;
        }
        const std::vector<ArrivedReport>& ordered = longestRun(runs);
        const double stampSpan = static_cast<double>(ordered.back().report.motionTimestamp -
                                                     ordered.front().report.motionTimestamp);
        const std::optional<double> arrivalPerStamp = arrivalPerTimestamp(ordered);
        // Too short a stretch says nothing about the clocks.
        if (stampSpan < 500'000.0 || !arrivalPerStamp || *arrivalPerStamp <= 0.0)
            continue;
        const double arrivalSpan = stampSpan * *arrivalPerStamp;
        const double ratio = 1.0 / *arrivalPerStamp;
        figures += (figures.empty() ? "" : ", ") + slotText(slot) + ' ' + fixed(ratio, 3);
        if (std::abs(ratio - 1.0) > kClockTolerance)
            problems.push_back(
                slotText(slot) + ": timestamps advanced " + fixed(stampSpan * 1e-6, 2) +
                " s while " + fixed(arrivalSpan * 1e-6, 2) +
                " s passed at the receiver, expected the same within " +
                fixed(100.0 * kClockTolerance, 0) + "%: the timestamps' clock runs " +
                fixed(100.0 * std::abs(ratio - 1.0), 1) + (ratio < 1.0 ? "% slow" : "% fast"));
    }
    if (!problems.empty())
        return verdict(Verdict::Fail, joined(problems));
    return verdict(Verdict::Pass,
                   "strictly increasing; timestamp time per arrival time: " +
                       (figures.empty() ? std::string("too short to tell") : figures));
}

CheckResult judgeRate(const CheckEvidence& evidence) {
    const auto bySlot = reportsBySlot(*evidence.stream, evidence.slots);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    Verdict worst = Verdict::Pass;
    std::vector<std::string> notes;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        // A restarted server's rate is measured on its longest run, not across the gap.
        const auto runs = runsInPacketOrder(bySlot[slot]);
        if (runs.empty())
            continue;
        const std::vector<ArrivedReport>& ordered = longestRun(runs);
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
        const double jitter = stepJitter(ordered);

        std::string text = slotText(slot) + ' ' + describeController(first.report) + ' ' +
                           fixed(arrivalRate, 1) + " Hz arrival, " + fixed(stampRate, 1) +
                           " Hz timestamps, jitter " + fixed(jitter * 1e-3, 2) + " ms";
        const DeliveryPattern pattern = deliveryPattern(ordered, 1e6 / stampRate);
        const bool overBound =
            evidence.maxJitterMs && pattern.variation > *evidence.maxJitterMs * 1000.0;
        if (const auto outside =
                rateFinding(arrivalRate, LinkFindingKind::ArrivalRate, first.report.deviceModel,
                            first.report.connectionType)) {
            worst = Verdict::Fail;
            text += ", " + outside->words;
        } else if (!isSteadyArrival(jitter, stampRate) || overBound) {
            // Right timestamps at a right rate that arrive unevenly: the way there or the
            // server's sending loop, worth knowing but no fault of the reports themselves,
            // unless the user set a bound.
            worst = std::max(worst, overBound ? Verdict::Fail : Verdict::Warn);
            text += ", " + unsteadyArrivalFinding(jitter, stampRate).words + ": " +
                    describePattern(pattern);
            if (overBound)
                text += ", more than the " + fixed(*evidence.maxJitterMs, 1) +
                        " ms --max-jitter allows";
        } else if (std::abs(clockRatio(ordered) - 1.0) > kClockTolerance) {
            worst = std::max(worst, Verdict::Warn);
            text += ", arrival and timestamp rates disagree by more than " +
                    fixed(100.0 * kClockTolerance, 0) + "%";
        }
        notes.push_back(text);
    }
    if (notes.empty())
        return verdict(Verdict::Skipped, "too few reports to measure a rate");
    return verdict(worst, joined(notes));
}

CheckResult judgePortInfoConsistency(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    const auto bySlot = reportsBySlot(capture, evidence.slots);
    if (!anyReports(bySlot))
        return verdict(Verdict::Skipped, "no reports arrived");
    std::array<std::optional<PadPortInfo>, nem::kSlotCount> latest = evidence.view.ports;
    for (const ArrivedPortInfo& arrived : portInfosIn(capture))
        if (arrived.info.slot < nem::kSlotCount)
            latest[arrived.info.slot] = arrived.info;

    const auto number = [](auto value) {
        return std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(value)));
    };
    std::vector<std::string> problems;
    std::vector<std::string> uncompared;
    std::uint64_t compared = 0;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        if (!latest[slot]) {
            problems.push_back(slotText(slot) + ": " + std::to_string(bySlot[slot].size()) +
                               " reports but no port information, expected it for every slot "
                               "that reports");
            continue;
        }
        const PadPortInfo& info = *latest[slot];
        // A value outside its enumeration is port-info.answered's to report; comparing it too
        // would blame one fault twice.
        const bool stateTold = nem::hasName(info.slotState);
        const bool modelTold = nem::hasName(info.deviceModel);
        const bool connectionTold = nem::hasName(info.connectionType);
        if (!stateTold || !modelTold || !connectionTold)
            uncompared.push_back(slotText(slot));
        std::uint64_t mismatches = 0;
        std::string first;
        for (const ArrivedReport& arrived : bySlot[slot]) {
            ++compared;
            const PadReportData& r = arrived.report;
            std::string field;
            if (stateTold && r.slotState != info.slotState)
                field =
                    "state " + number(r.slotState) + ", port information " + number(info.slotState);
            else if (modelTold && r.deviceModel != info.deviceModel)
                field = "model " + std::string(nem::cliName(r.deviceModel)) +
                        ", port information " + std::string(nem::cliName(info.deviceModel));
            else if (connectionTold && r.connectionType != info.connectionType)
                field = "connection " + std::string(nem::cliName(r.connectionType)) +
                        ", port information " + std::string(nem::cliName(info.connectionType));
            else if (macOf(r.macAddress) != macOf(info.macAddress))
                field = "MAC " + nem::formatMacAddress(macOf(r.macAddress)) +
                        ", port information " + nem::formatMacAddress(macOf(info.macAddress));
            if (field.empty())
                continue;
            if (mismatches++ == 0)
                first = field;
        }
        if (mismatches > 0)
            problems.push_back(slotText(slot) + ": " + std::to_string(mismatches) + " of " +
                               std::to_string(bySlot[slot].size()) +
                               " reports disagree with the port information (first: report " +
                               first + ")");
    }
    if (!problems.empty())
        return verdict(Verdict::Fail, joined(problems));
    std::string agreed =
        std::to_string(compared) + " reports agree with their slot's port information";
    if (!uncompared.empty()) {
        std::string slots;
        for (const std::string& slot : uncompared)
            slots += (slots.empty() ? "" : ", ") + slot;
        agreed += " (for " + slots +
                  " only on what it tells within its enumerations: see port-info.answered)";
    }
    return verdict(Verdict::Pass, agreed);
}

} // namespace nem
