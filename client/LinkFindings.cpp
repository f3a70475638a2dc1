#include "LinkFindings.h"

#include "ReportRates.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace nem {

namespace {

constexpr std::array<LinkFindingRow, 12> kTable{{
    {LinkFindingKind::ArrivalRate, "link.arrival-rate", LinkSeverity::Fault,
     "the server sends more or fewer reports a second than such a controller makes"},
    {LinkFindingKind::TimestampRate, "link.timestamp-rate", LinkSeverity::Fault,
     "the timestamps step by more or less than such a controller's report period (one step per "
     "sample, in microseconds)"},
    {LinkFindingKind::UnsteadyArrival, "link.jitter", LinkSeverity::Warning,
     "reports leave or travel unevenly although their timestamps are even, in the server's sending "
     "loop or on the network"},
    {LinkFindingKind::Silence, "link.silence", LinkSeverity::Warning,
     "the server stopped sending for this slot, or nothing gets through"},
    {LinkFindingKind::Loss, "link.loss", LinkSeverity::Fault,
     "reports never arrived (their packet numbers were skipped), more than a network loses"},
    {LinkFindingKind::LossWithinTolerance, "link.loss-tolerable", LinkSeverity::Warning,
     "reports never arrived (their packet numbers were skipped), no more than a network may lose"},
    {LinkFindingKind::Duplicates, "link.duplicates", LinkSeverity::Fault,
     "reports arrived again, their packet numbers repeated"},
    {LinkFindingKind::Reordering, "link.reordering", LinkSeverity::Fault,
     "reports arrived after a later one"},
    {LinkFindingKind::Restarts, "link.restarts", LinkSeverity::Warning,
     "the server's packet count started again, as when it restarts"},
    {LinkFindingKind::StreamTaken, "link.stream-taken", LinkSeverity::Warning,
     "the server answers for this slot but sends this client no reports although it asks: likely "
     "another client took the stream (a server that serves one client at a time); stop the other "
     "client, or make the server keep every client's subscription"},
    {LinkFindingKind::TimestampFaults, "link.timestamp-faults", LinkSeverity::Fault,
     "the motion timestamps do not step on with the samples as the arrival clock does"},
    {LinkFindingKind::Outliers, "link.outliers", LinkSeverity::Fault,
     "reports whose packet number or timestamp neither the report before nor the one after "
     "agreed with; left out of the other counts"},
}};

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The figures, then what they mean.
LinkFinding found(LinkFindingKind kind, std::string words, const std::string& figures,
                  std::string expected, std::string actual) {
    std::string told = figures.empty() ? words : figures + ", " + words;
    told += ": ";
    told += linkFindingRow(kind).meaning;
    return {kind, std::move(words), std::move(told), std::move(expected), std::move(actual)};
}

LinkFinding countFinding(LinkFindingKind kind, std::uint64_t count, const std::string& what,
                         std::string expected) {
    const std::string number = std::to_string(count);
    return found(kind, number + ' ' + what, {}, std::move(expected), number);
}

// A time in a cell's few characters: "4 s", "5 min", "2 h". Whole seconds, at least 1: a slot
// is silent, and port information last seen, only after more than half a second.
std::string roundedAge(std::int64_t since /* microseconds */) {
    const std::int64_t seconds = std::max<std::int64_t>(1, (since + 500'000) / 1'000'000);
    if (seconds < 100)
        return std::to_string(seconds) + " s";
    if (seconds < 100 * 60)
        return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds / 3600) + " h";
}

} // namespace

std::span<const LinkFindingRow> linkFindingTable() {
    return kTable;
}

const LinkFindingRow& linkFindingRow(LinkFindingKind kind) {
    return kTable[static_cast<std::size_t>(kind)];
}

std::optional<LinkFinding> rateFinding(double perSecond, LinkFindingKind kind, DeviceModel model,
                                       ConnectionType connection) {
    const ReportRateRange range = plausibleReportRate(model, connection);
    if (isPlausibleReportRate(perSecond, range))
        return std::nullopt;
    const std::string expected = fixed(range.low, 0) + "-" + fixed(range.high, 0) + " Hz";
    const std::string actual = fixed(perSecond, 1) + " Hz";
    const char* clock = kind == LinkFindingKind::TimestampRate ? "timestamps" : "arrival clock";
    return found(kind, "outside the " + expected + " such a controller reports at",
                 actual + " by the " + clock, expected, actual);
}

double steadyArrivalLimit(double reportRate) {
    return std::max(kSteadyArrivalFloor, 0.25e6 / reportRate);
}

bool isSteadyArrival(double jitter, double reportRate) {
    return reportRate <= 0.0 || jitter <= steadyArrivalLimit(reportRate);
}

LinkFinding unsteadyArrivalFinding(double jitter, double reportRate) {
    const std::string expected =
        "within " + fixed(steadyArrivalLimit(reportRate) * 1e-3, 1) + " ms";
    const std::string actual = fixed(jitter * 1e-3, 2) + " ms";
    return found(LinkFindingKind::UnsteadyArrival,
                 "unsteady against the timestamps (steady is " + expected + ")", "jitter " + actual,
                 expected, actual);
}

std::vector<LinkFinding> sequenceFindings(const SlotLinkSnapshot& counts) {
    std::vector<LinkFinding> findings;
    if (counts.lost > 0) {
        const double expected = static_cast<double>(counts.received + counts.lost);
        const double share = static_cast<double>(counts.lost) / expected;
        const std::string limit = "at most " + fixed(100.0 * kTolerableLoss, 1) + "%";
        const std::string actual = fixed(100.0 * share, 1) + "%";
        findings.push_back(found(
            share > kTolerableLoss ? LinkFindingKind::Loss : LinkFindingKind::LossWithinTolerance,
            std::to_string(counts.lost) + " lost (" + actual + ", expected " + limit + ")", {},
            limit, actual));
    }
    if (counts.duplicated > 0)
        findings.push_back(countFinding(LinkFindingKind::Duplicates, counts.duplicated,
                                        "duplicated (expected none)", "none"));
    if (counts.reordered > 0)
        findings.push_back(countFinding(LinkFindingKind::Reordering, counts.reordered,
                                        "reordered (expected none)", "none"));
    if (counts.restarts > 0)
        findings.push_back(
            countFinding(LinkFindingKind::Restarts, counts.restarts,
                         counts.restarts == 1 ? "counter restart" : "counter restarts", "none"));
    if (counts.outliers > 0)
        findings.push_back(countFinding(
            LinkFindingKind::Outliers, counts.outliers,
            counts.outliers == 1 ? "outlier (expected none)" : "outliers (expected none)", "none"));
    return findings;
}

std::optional<LinkFinding> timestampFinding(const SlotLinkSnapshot& counts) {
    const std::uint64_t total = counts.timestampNotIncreasing + counts.timestampClockDisagreement;
    if (total == 0)
        return std::nullopt;
    std::string words;
    if (counts.timestampNotIncreasing > 0)
        words = std::to_string(counts.timestampNotIncreasing) +
                " reports stamped no later than the one before";
    if (counts.timestampClockDisagreement > 0) {
        if (!words.empty())
            words += "; ";
        words += std::to_string(counts.timestampClockDisagreement) +
                 " times the timestamps ran more than " +
                 std::to_string(kClockDisagreementBound / 1000) + " ms away from the arrival clock";
    }
    return found(LinkFindingKind::TimestampFaults, std::move(words), {}, "none",
                 std::to_string(total));
}

std::string silenceLabel(std::int64_t sinceLastReport) {
    const std::string age = roundedAge(sinceLastReport);
    return age.ends_with(" s") ? "silent for " + age : "silent " + age;
}

LinkFinding silenceFinding(std::int64_t sinceLastReport) {
    const std::string actual = fixed(static_cast<double>(sinceLastReport) * 1e-6, 1) + " s";
    return found(LinkFindingKind::Silence, "no report for " + actual, {},
                 "a report within " + fixed(static_cast<double>(kSilenceAfter) * 1e-6, 1) + " s",
                 actual);
}

bool isPortInfoLastSeen(std::int64_t sincePortInfo) {
    return sincePortInfo >= kPortInfoLastSeenAfter;
}

bool isPortInfoLastSeen(std::int64_t sincePortInfo, const SlotLinkSnapshot& link) {
    return isPortInfoLastSeen(sincePortInfo) ||
           (link.silent && sincePortInfo >= link.sinceLastReport);
}

std::string lastSeenLabel(std::int64_t sincePortInfo) {
    return "last seen " + roundedAge(sincePortInfo) + " ago";
}

std::optional<LinkFinding> streamTakenFinding(const SlotLinkSnapshot& link,
                                              const std::optional<PadPortInfo>& port,
                                              const SlotRequestEvidence& evidence) {
    const bool answering =
        evidence.sincePortInfo && !isPortInfoLastSeen(*evidence.sincePortInfo, link);
    const bool stopped = link.silent || link.interruptions >= kTakenInterruptions;
    if (link.received == 0 || !evidence.requested || !answering || !stopped || !port ||
        port->slotState != SlotState::Connected)
        return std::nullopt;
    const std::string answered = "port information " +
                                 fixed(static_cast<double>(*evidence.sincePortInfo) * 1e-6, 1) +
                                 " s ago";
    std::string words =
        link.silent
            ? "no report for " + fixed(static_cast<double>(link.sinceLastReport) * 1e-6, 1) + " s"
            : "";
    if (link.interruptions > 0) {
        if (!words.empty())
            words += ", ";
        words += "the stream stopped and came back " +
                 (link.interruptions == 1 ? std::string("once")
                                          : std::to_string(link.interruptions) + " times") +
                 ", " + std::to_string(link.lostInInterruptions) + " packet numbers on";
    }
    words += ", while the server still answers (" + answered + ")";
    return found(LinkFindingKind::StreamTaken, std::move(words), {},
                 "reports while the server answers", link.silent ? "none" : "interrupted");
}

std::vector<LinkFinding> slotLinkFindings(const SlotLinkSnapshot& link,
                                          const std::optional<PadPortInfo>& port) {
    return slotLinkFindings(link, port, SlotRequestEvidence{});
}

std::vector<LinkFinding> slotLinkFindings(const SlotLinkSnapshot& link,
                                          const std::optional<PadPortInfo>& port,
                                          const SlotRequestEvidence& evidence) {
    std::vector<LinkFinding> findings;
    if (link.received == 0)
        return findings;
    std::optional<LinkFinding> taken = streamTakenFinding(link, port, evidence);
    if (taken)
        findings.push_back(std::move(*taken));
    else if (link.silent && evidence.requested)
        findings.push_back(silenceFinding(link.sinceLastReport));
    // A stream that comes and goes says nothing of the rates and steadiness the server sends at.
    const bool judged = !link.silent && !taken && link.rateWindowReports >= kJudgedIntervals;
    bool timestampsOff = false; // their steps are no measure of arrival then
    if (judged && port && port->slotState == SlotState::Connected) {
        for (const auto& [rate, kind] :
             {std::pair{link.arrivalRate, LinkFindingKind::ArrivalRate},
              std::pair{link.timestampRate, LinkFindingKind::TimestampRate}}) {
            if (auto finding = rateFinding(rate, kind, port->deviceModel, port->connectionType)) {
                timestampsOff = timestampsOff || kind == LinkFindingKind::TimestampRate;
                findings.push_back(std::move(*finding));
            }
        }
    }
    if (judged && !timestampsOff &&
        !isSteadyArrival(link.jitterAgainstTimestamps, link.timestampRate))
        findings.push_back(
            unsteadyArrivalFinding(link.jitterAgainstTimestamps, link.timestampRate));
    // The numbers lost while the stream was away are the taken stream's, not the network's.
    SlotLinkSnapshot counts = link;
    if (taken)
        counts.lost -= std::min(counts.lost, counts.lostInInterruptions);
    for (LinkFinding& finding : sequenceFindings(counts))
        findings.push_back(std::move(finding));
    if (auto stamps = timestampFinding(link))
        findings.push_back(std::move(*stamps));
    return findings;
}

} // namespace nem
