#include "LinkFindings.h"

#include "ReportRates.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace nem {

namespace {

constexpr std::array<LinkFindingRow, 10> kTable{{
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

std::string silenceLabel(std::int64_t sinceLastReport) {
    // Whole seconds, at least 1: a slot is silent only after kSilenceAfter.
    const std::int64_t seconds = std::max<std::int64_t>(1, (sinceLastReport + 500'000) / 1'000'000);
    if (seconds < 100)
        return "silent for " + std::to_string(seconds) + " s";
    if (seconds < 100 * 60)
        return "silent " + std::to_string(seconds / 60) + " min";
    return "silent " + std::to_string(seconds / 3600) + " h";
}

LinkFinding silenceFinding(std::int64_t sinceLastReport) {
    const std::string actual = fixed(static_cast<double>(sinceLastReport) * 1e-6, 1) + " s";
    return found(LinkFindingKind::Silence, "no report for " + actual, {},
                 "a report within " + fixed(static_cast<double>(kSilenceAfter) * 1e-6, 1) + " s",
                 actual);
}

std::vector<LinkFinding> slotLinkFindings(const SlotLinkSnapshot& link,
                                          const std::optional<PadPortInfo>& port) {
    std::vector<LinkFinding> findings;
    if (link.received == 0)
        return findings;
    if (link.silent)
        findings.push_back(silenceFinding(link.sinceLastReport));
    const bool judged = !link.silent && link.rateWindowReports >= kJudgedIntervals;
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
    for (LinkFinding& finding : sequenceFindings(link))
        findings.push_back(std::move(finding));
    return findings;
}

} // namespace nem
