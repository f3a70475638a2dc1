// The judges of each slot's stream of reports: packet numbers, timestamps, rate, and agreement
// with the slot's port information.

#include "AxisWording.h"
#include "CaptureReading.h"
#include "CheckCatalogue.h"
#include "CheckText.h"
#include "ClientChecks.h"
#include "LinkFindings.h"
#include "LinkStatistics.h"
#include "MacAddressText.h"
#include "PacketNumbering.h"
#include "ProtocolNames.h"
#include "StepJitter.h"
#include "StreamClock.h"
#include "StreamRuns.h"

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

// Timestamp time per arrival time, timestamps read in microsecondsPerTick; 1 when the stream is
// too short to tell.
double clockRatio(const std::vector<ArrivedReport>& ahead, double microsecondsPerTick) {
    const std::optional<double> arrival = arrivalPerTimestamp(ahead);
    return arrival && *arrival > 0.0 ? microsecondsPerTick / *arrival : 1.0;
}

// The median of |arrival step - timestamp step| between consecutive reports, per packet number
// each step spans (stepStray), in microseconds: of the reports that moved the count on, in
// arrival order.
double stepJitter(const std::vector<ArrivedReport>& ahead, double microsecondsPerTick) {
    std::vector<double> steps; // microseconds
    steps.reserve(ahead.size());
    for (std::size_t i = 1; i < ahead.size(); ++i) {
        const double arrivalStep = static_cast<double>(ahead[i].arrival - ahead[i - 1].arrival);
        const double stampStep = (static_cast<double>(ahead[i].report.motionTimestamp) -
                                  static_cast<double>(ahead[i - 1].report.motionTimestamp)) *
                                 microsecondsPerTick;
        steps.push_back(
            nem::stepStray(arrivalStep, stampStep,
                           ahead[i].report.packetNumber - ahead[i - 1].report.packetNumber));
    }
    return nem::strayAt(steps, 0.5);
}

// The reports of a run, each packet number counted once.
std::size_t distinctReports(const std::vector<ArrivedReport>& run) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(run.size());
    for (const ArrivedReport& arrived : run)
        numbers.push_back(arrived.report.packetNumber);
    std::sort(numbers.begin(), numbers.end());
    return static_cast<std::size_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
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

DeliveryPattern deliveryPattern(const std::vector<ArrivedReport>& ordered, double periodUs,
                                double microsecondsPerTick) {
    DeliveryPattern pattern;
    // Lateness of each arrival against its timestamp, relative to the first report.
    const double stamp0 = static_cast<double>(ordered.front().report.motionTimestamp);
    const double arrival0 = static_cast<double>(ordered.front().arrival);
    std::vector<double> stamps;
    std::vector<double> lateness;
    for (const ArrivedReport& arrived : ordered) {
        stamps.push_back((static_cast<double>(arrived.report.motionTimestamp) - stamp0) *
                         microsecondsPerTick);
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

MacAddress macOf(const std::uint8_t (&bytes)[6]) {
    MacAddress mac;
    std::copy(std::begin(bytes), std::end(bytes), mac.begin());
    return mac;
}

bool anyReports(const std::array<SlotStream, nem::kSlotCount>& streams) {
    return std::any_of(streams.begin(), streams.end(),
                       [](const SlotStream& stream) { return !stream.runs.empty(); });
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
    const auto streams = slotStreams(*evidence.stream, evidence.slots);
    const auto mistakes = numberingMistakes(streams);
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
    // The same accounting the client keeps, fed in arrival order, numbers and timestamps sent
    // big-endian read as the server meant them.
    LinkStatistics statistics;
    std::array<std::vector<std::uint32_t>, nem::kSlotCount> numbers;
    for (const ArrivedReport& arrived : reports) {
        const std::uint8_t slot = arrived.report.slot;
        if (slot >= nem::kSlotCount || !evidence.slots[slot])
            continue;
        const std::uint32_t number = streams[slot].bigEndianNumbers
                                         ? byteReversed(arrived.report.packetNumber)
                                         : arrived.report.packetNumber;
        const std::uint64_t stamp = streams[slot].bigEndianTimestamps
                                        ? byteReversed(arrived.report.motionTimestamp)
                                        : arrived.report.motionTimestamp;
        statistics.recordReport(slot, number, stamp, arrived.arrival);
        numbers[slot].push_back(number);
    }
    const LinkSnapshot snapshot = statistics.snapshot();
    Verdict worst = Verdict::Pass;
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    std::string expected, actual;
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
        if (mistakes[slot] && !mistakes[slot]->text.empty()) {
            // How the counter was kept, not what the network did: its skips are no losses.
            worst = Verdict::Fail;
            problems.push_back(mistakes[slot]->text);
            expected = mistakes[slot]->expected;
            actual = mistakes[slot]->actual;
            if (!streams[slot].bigEndianNumbers)
                continue;
        }
        // Only the figures that are not zero, so the reason names what went wrong.
        std::vector<std::string> figures;
        for (const LinkFinding& finding : sequenceFindings(tally)) {
            const bool fault = linkFindingRow(finding.kind).severity == LinkSeverity::Fault;
            worst = std::max(worst, fault ? Verdict::Fail : Verdict::Warn);
            figures.push_back(finding.words);
            // The first serious figure, as the two values it compares.
            if (fault && expected.empty()) {
                expected = finding.expected;
                actual = finding.actual;
            }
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
    return verdict(worst, joined(problems), expected, actual);
}

CheckResult judgeTimestamps(const CheckEvidence& evidence) {
    const auto streams = slotStreams(*evidence.stream, evidence.slots);
    if (!anyReports(streams))
        return verdict(Verdict::Skipped, "no reports arrived");
    std::vector<std::string> problems;
    std::string figures, expected, actual;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        // A restarted server's timestamps start again: each run is judged on its own, in the
        // order its reports arrived, those the network held back or repeated left out.
        const SlotStream& stream = streams[slot];
        if (stream.runs.empty())
            continue;
        const StandingTimestamps standing = standingTimestamps(stream);
        const std::size_t reports = standing.reports;
        const std::uint64_t backwards = standing.count;
        std::string first;
        if (backwards > 0)
            first = "packet " + std::to_string(standing.firstNow.packetNumber) + " stamped " +
                    std::to_string(standing.firstNow.motionTimestamp) + " us after packet " +
                    std::to_string(standing.firstBefore.packetNumber) + " stamped " +
                    std::to_string(standing.firstBefore.motionTimestamp) + " us";
        if (reports < 2)
            continue;
        if (stream.bigEndianTimestamps) {
            problems.push_back(slotText(slot) + ": timestamps sent big-endian: " +
                               std::to_string(stream.bigEndianRises) + " of " +
                               std::to_string(stream.steps) +
                               " steps rise only with the bytes reversed, expected little-endian "
                               "like every field");
            expected = "motionTimestamp little-endian";
            actual = "motionTimestamp big-endian";
            continue;
        }
        const std::vector<ArrivedReport> ahead = aheadInArrivalOrder(longestRun(stream));
        // The unit first: timestamps in another unit may also stand still from report to report,
        // and the one thing to change is the unit.
        const std::optional<double> ticks = timestampTicksPerSecond(ahead);
        if (ticks && (*ticks == 1e3 || *ticks == 1e9)) {
            const double arrivalSpan =
                static_cast<double>(ahead.back().arrival - ahead.front().arrival);
            const double stampSpan = static_cast<double>(ahead.back().report.motionTimestamp -
                                                         ahead.front().report.motionTimestamp);
            problems.push_back(slotText(slot) + ": " + describeTimestampTicks(*ticks) +
                               " (they advanced " + fixed(stampSpan, 0) + " while " +
                               fixed(arrivalSpan * 1e-6, 2) + " s passed at the receiver)");
            expected = "microseconds";
            actual = *ticks == 1e3 ? "milliseconds" : "nanoseconds";
            continue;
        }
        if (backwards > 0) {
            problems.push_back(slotText(slot) + ": " + std::to_string(backwards) + " of " +
                               std::to_string(reports) +
                               " timestamps not above the one before (first: " + first + ")");
            expected = "each timestamp above the one before";
            actual = std::to_string(backwards) + " of " + std::to_string(reports) + " not";
            continue;
        }
        const double stampSpan = static_cast<double>(ahead.back().report.motionTimestamp -
                                                     ahead.front().report.motionTimestamp);
        const std::optional<double> arrivalPerStamp = arrivalPerTimestamp(ahead);
        // Too short a stretch says nothing about the clocks.
        if (stampSpan < 500'000.0 || !arrivalPerStamp || *arrivalPerStamp <= 0.0)
            continue;
        const double arrivalSpan = stampSpan * *arrivalPerStamp;
        const double ratio = 1.0 / *arrivalPerStamp;
        figures += (figures.empty() ? "" : ", ") + slotText(slot) + ' ' + fixed(ratio, 3);
        if (std::abs(ratio - 1.0) > kClockTolerance) {
            problems.push_back(
                slotText(slot) + ": timestamps advanced " + fixed(stampSpan * 1e-6, 2) +
                " s while " + fixed(arrivalSpan * 1e-6, 2) +
                " s passed at the receiver, expected the same within " +
                fixed(100.0 * kClockTolerance, 0) + "%: the timestamps' clock runs " +
                fixed(100.0 * std::abs(ratio - 1.0), 1) + (ratio < 1.0 ? "% slow" : "% fast"));
            expected = "1.000 s of timestamps per second";
            actual = fixed(ratio, 3) + " s per second";
        }
    }
    if (!problems.empty())
        return verdict(Verdict::Fail, joined(problems), expected, actual);
    return verdict(Verdict::Pass,
                   "strictly increasing; timestamp time per arrival time: " +
                       (figures.empty() ? std::string("too short to tell") : figures));
}

CheckResult judgeRate(const CheckEvidence& evidence) {
    const auto streams = slotStreams(*evidence.stream, evidence.slots);
    if (!anyReports(streams))
        return verdict(Verdict::Skipped, "no reports arrived");
    Verdict worst = Verdict::Pass;
    std::vector<std::string> notes;
    std::string expected, actual;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        // A restarted server's rate is measured on its longest run, not across the gap; the
        // reports that arrived are counted, whatever their numbers say.
        if (streams[slot].runs.empty())
            continue;
        const std::vector<ArrivedReport>& run = longestRun(streams[slot]);
        const std::vector<ArrivedReport> ordered = aheadInArrivalOrder(run);
        if (ordered.size() < 3)
            continue;
        const ArrivedReport& first = ordered.front();
        // Timestamps in a unit reports.timestamps names are read in it, so that the unit is not
        // blamed on the sending.
        const double ticks = timestampUnitOf(ordered);
        const double microsecondsPerTick = 1e6 / ticks;
        // Every report of the run that arrived, late ones too, each number once.
        const auto reports = static_cast<double>(distinctReports(run) - 1);
        const auto [earliest, latest] = std::minmax_element(
            run.begin(), run.end(), [](const ArrivedReport& a, const ArrivedReport& b) {
                return a.report.motionTimestamp < b.report.motionTimestamp;
            });
        const double stampSpan =
            static_cast<double>(latest->report.motionTimestamp - earliest->report.motionTimestamp) /
            ticks;
        const double arrivalSpan =
            static_cast<double>(run.back().arrival - run.front().arrival) * 1e-6;
        if (stampSpan <= 0.0 || arrivalSpan <= 0.0)
            continue;
        const double stampRate = reports / stampSpan;
        const double arrivalRate = reports / arrivalSpan;
        const double jitter = stepJitter(ordered, microsecondsPerTick);

        std::string text = slotText(slot) + ' ' + describeController(first.report) + ' ' +
                           fixed(arrivalRate, 1) + " Hz arrival, " + fixed(stampRate, 1) +
                           " Hz timestamps, jitter " + fixed(jitter * 1e-3, 2) + " ms";
        if (ticks != 1e6)
            text += std::string(" (timestamps read as ") +
                    (ticks == 1e3 ? "milliseconds" : "nanoseconds") + ": see reports.timestamps)";
        const DeliveryPattern pattern =
            deliveryPattern(ordered, 1e6 / stampRate, microsecondsPerTick);
        const bool overBound =
            evidence.maxJitterMs && pattern.variation > *evidence.maxJitterMs * 1000.0;
        const bool clockOff =
            std::abs(clockRatio(ordered, microsecondsPerTick) - 1.0) > kClockTolerance;
        if (const auto outside =
                rateFinding(arrivalRate, LinkFindingKind::ArrivalRate, first.report.deviceModel,
                            first.report.connectionType)) {
            worst = Verdict::Fail;
            text += ", " + outside->words;
            expected = outside->expected;
            actual = outside->actual;
        } else if (overBound || (!isSteadyArrival(jitter, stampRate) && !clockOff)) {
            // Right timestamps at a right rate that arrive unevenly: the way there or the
            // server's sending loop, worth knowing but no fault of the reports themselves,
            // unless the user set a bound.
            worst = std::max(worst, overBound ? Verdict::Fail : Verdict::Warn);
            const LinkFinding unsteady = unsteadyArrivalFinding(jitter, stampRate);
            text += ", " + unsteady.words + ": " + describePattern(pattern);
            if (overBound) {
                text += ", more than the " + fixed(*evidence.maxJitterMs, 1) +
                        " ms --max-jitter allows";
                expected = "arrival varying by at most " + fixed(*evidence.maxJitterMs, 1) + " ms";
                actual = fixed(pattern.variation * 1e-3, 1) + " ms";
            } else if (expected.empty()) {
                expected = unsteady.expected;
                actual = unsteady.actual;
            }
        } else if (clockOff) {
            // A clock at the wrong pace makes every step disagree: not the sending's fault.
            worst = std::max(worst, Verdict::Warn);
            text += ", arrival and timestamp rates disagree by more than " +
                    fixed(100.0 * kClockTolerance, 0) + "%: the timestamps' pace (see " +
                    "reports.timestamps)";
        }
        notes.push_back(text);
    }
    if (notes.empty())
        return verdict(Verdict::Skipped, "too few reports to measure a rate");
    return verdict(worst, joined(notes), expected, actual);
}

CheckResult judgePortInfoConsistency(const CheckEvidence& evidence) {
    const Capture& capture = *evidence.stream;
    const auto bySlot = reportsBySlot(capture, evidence.slots);
    if (std::all_of(bySlot.begin(), bySlot.end(), [](const auto& r) { return r.empty(); }))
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
    std::string mislabelledSlots; // "slot 0, slot 1"
    std::string expected, actual;
    std::uint64_t compared = 0;
    const SlotFlags mislabelled = mislabelledPortInfo(evidence);
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        if (bySlot[slot].empty())
            continue;
        if (mislabelled[slot]) {
            mislabelledSlots += (mislabelledSlots.empty() ? "" : ", ") + slotText(slot);
            continue;
        }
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
            // The first field that disagrees: its name, the report's value, the port
            // information's.
            std::array<std::string, 3> field;
            if (stateTold && r.slotState != info.slotState)
                field = {"state", number(r.slotState), number(info.slotState)};
            else if (modelTold && r.deviceModel != info.deviceModel)
                field = {"model", std::string(nem::cliName(r.deviceModel)),
                         std::string(nem::cliName(info.deviceModel))};
            else if (connectionTold && r.connectionType != info.connectionType)
                field = {"connection", std::string(nem::cliName(r.connectionType)),
                         std::string(nem::cliName(info.connectionType))};
            else if (macOf(r.macAddress) != macOf(info.macAddress))
                field = {"MAC", nem::formatMacAddress(macOf(r.macAddress)),
                         nem::formatMacAddress(macOf(info.macAddress))};
            if (field[0].empty() || mismatches++ > 0)
                continue;
            first = field[0] + ' ' + field[1] + ", port information " + field[2];
            if (expected.empty()) {
                expected = field[0] + ' ' + field[2];
                actual = field[0] + ' ' + field[1];
            }
        }
        if (mismatches > 0)
            problems.push_back(slotText(slot) + ": " + std::to_string(mismatches) + " of " +
                               std::to_string(bySlot[slot].size()) +
                               " reports disagree with the port information (first: report " +
                               first + ")");
    }
    // One fault, port-info.answered's: the port information under a slot's number is another's.
    const std::string notJudged =
        mislabelledSlots.empty()
            ? std::string()
            : mislabelledSlots +
                  " not judged: asked for alone, port information came under another slot's "
                  "number, see port-info.answered";
    if (!problems.empty())
        return verdict(Verdict::Fail,
                       joined(problems) + (notJudged.empty() ? "" : "; " + notJudged), expected,
                       actual);
    if (compared == 0 && !notJudged.empty())
        return verdict(Verdict::Skipped, notJudged);
    std::string agreed =
        std::to_string(compared) + " reports agree with their slot's port information";
    if (!uncompared.empty()) {
        std::string slots;
        for (const std::string& slot : uncompared)
            slots += (slots.empty() ? "" : ", ") + slot;
        agreed += " (for " + slots +
                  " only on what it tells within its enumerations: see port-info.answered)";
    }
    if (!notJudged.empty())
        agreed += "; " + notJudged;
    return verdict(Verdict::Pass, agreed);
}

} // namespace nem
