#pragma once
// Link findings: what a slot's link figures say is wrong (rate, jitter, silence, loss,
// duplicates, reordering, restarts). Each finding is declared once in a table, with a stable
// name, a severity and what it means; its rule, thresholds and words are written here alone. The
// Link health window, the live table and the checker all take them from here.

#include "LinkStatistics.h"
#include "PadRecords.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nem {

enum class LinkFindingKind : std::uint8_t {
    ArrivalRate,         // the rate by the arrival clock is outside the controller's range
    TimestampRate,       // the rate by the timestamps is outside the controller's range
    UnsteadyArrival,     // arrival steps stray from the timestamps' steps
    Silence,             // no report for a while
    Loss,                // more reports lost than a network loses
    LossWithinTolerance, // a few reports lost, as a network may
    Duplicates,          // a packet number seen again
    Reordering,          // a report after a later one
    Restarts,            // the server's packet count started again
    StreamTaken,     // reports stop while the server answers: likely another client took the stream
    TimestampFaults, // timestamps not rising, or running away from the arrival clock
    Outliers,        // reports that neither the one before nor the one after agreed with
};

// Warning: worth knowing, not wrong in itself; Fault: the server is wrong (the checker fails it).
enum class LinkSeverity : std::uint8_t { Warning, Fault };

struct LinkFindingRow {
    LinkFindingKind kind;
    std::string_view name; // stable, for scripts: "link.loss"
    LinkSeverity severity;
    std::string_view meaning; // what it tells a server author, after the figures
};

// One finding as judged: its words in a reason's shape, and standing alone with their meaning.
struct LinkFinding {
    LinkFindingKind kind;
    std::string words;    // "5 lost (0.5%, expected at most 0.2%)"
    std::string told;     // a tooltip's or a line's: the figures, then what they mean
    std::string expected; // what the rule asks for, with units: "at most 0.2%"
    std::string actual;   // what came: "0.5%"
};

// Loss up to this share of a slot's reports is what a real network may do; above it, the server
// loses reports itself.
inline constexpr double kTolerableLoss = 0.002;
// Arrival is steady while the median |arrival step - timestamp step| between reports stays
// within a quarter of a report period, or this if that is more. The median, and steps rather than
// offsets, so that a server stalled now and then by a loaded machine, which then catches up in a
// burst, is not taken for one that jitters every report.
inline constexpr double kSteadyArrivalFloor = 1000.0; // microseconds
// The window's rates and jitter are judged once this many intervals are behind them, not on the
// first few.
inline constexpr std::uint32_t kJudgedIntervals = 16; // intervals

// Port information is asked for once a second; one not renewed for this long is shown as last
// seen, no longer as the slot's live state.
inline constexpr std::int64_t kPortInfoLastSeenAfter = 2'500'000; // microseconds
// This many interruptions (SlotLinkSnapshot::interruptions) while the server answers are a
// pattern, not one outage: the stream taken again and again.
inline constexpr std::uint64_t kTakenInterruptions = 2;

// What the client saw of a slot besides its reports.
struct SlotRequestEvidence {
    bool requested = true; // its reports are still asked for
    // Since its latest port information came; empty when none came or the view does not know.
    std::optional<std::int64_t> sincePortInfo; // microseconds
};

// The table: every finding, in LinkFindingKind's order.
std::span<const LinkFindingRow> linkFindingTable();
const LinkFindingRow& linkFindingRow(LinkFindingKind kind);

// --- the rules, on figures however they were measured ------------------------------------------

// A rate outside what the model over its connection reports at; kind: ArrivalRate or
// TimestampRate, the clock the rate was measured by.
std::optional<LinkFinding> rateFinding(double perSecond, LinkFindingKind kind, DeviceModel model,
                                       ConnectionType connection);
// The most the median |arrival step - timestamp step| may be at `reportRate` (Hz).
double steadyArrivalLimit(double reportRate); // microseconds
bool isSteadyArrival(double jitter /* microseconds */, double reportRate /* Hz */);
// The words of unsteady arrival, judged or not (the checker also says them for a bound the user
// set); `jitter` is the median |arrival step - timestamp step|.
LinkFinding unsteadyArrivalFinding(double jitter /* microseconds */, double reportRate /* Hz */);
// The loss, duplicate, reordering, restart and outlier findings of a run's counts, in that order;
// none when every count is 0.
std::vector<LinkFinding> sequenceFindings(const SlotLinkSnapshot& counts);

// The timestamps' faults of a run's counts (timestampNotIncreasing, timestampClockDisagreement);
// none when both are 0.
std::optional<LinkFinding> timestampFinding(const SlotLinkSnapshot& counts);

// How a silent slot's link reads in a cell: "silent for 4 s", "silent 5 min", "silent 2 h".
std::string silenceLabel(std::int64_t sinceLastReport /* microseconds */);
LinkFinding silenceFinding(std::int64_t sinceLastReport /* microseconds */);

// Whether port information this old is last seen rather than live: not renewed for
// kPortInfoLastSeenAfter, or a slot silent (ageLinkSnapshot) with nothing from the server about it
// since its latest report. And how a cell says so: "last seen 4 s ago".
bool isPortInfoLastSeen(std::int64_t sincePortInfo /* microseconds */);
bool isPortInfoLastSeen(std::int64_t sincePortInfo /* microseconds */,
                        const SlotLinkSnapshot& link);
std::string lastSeenLabel(std::int64_t sincePortInfo /* microseconds */);

// A slot whose reports stopped (silent, or kTakenInterruptions interruptions) while it is asked
// for and the server still answers its port information with a connected controller: another
// client likely took the stream. Empty without that evidence.
std::optional<LinkFinding> streamTakenFinding(const SlotLinkSnapshot& link,
                                              const std::optional<PadPortInfo>& port,
                                              const SlotRequestEvidence& evidence);

// Every finding of one slot's link figures as the window and the live table judge them, aged to
// the moment (ageLinkSnapshot): rates only for a connected slot, rates and jitter only after
// kJudgedIntervals and while the slot reports, jitter only against timestamps whose rate is right
// (one cause, one finding).
std::vector<LinkFinding> slotLinkFindings(const SlotLinkSnapshot& link,
                                          const std::optional<PadPortInfo>& port);
// The same with what else was seen of the slot: a slot not asked for is not called silent, and
// a stream taken (streamTakenFinding) stands for the silence, the rates and jitter, and the
// numbers lost over its interruptions: one cause, one finding.
std::vector<LinkFinding> slotLinkFindings(const SlotLinkSnapshot& link,
                                          const std::optional<PadPortInfo>& port,
                                          const SlotRequestEvidence& evidence);

} // namespace nem
