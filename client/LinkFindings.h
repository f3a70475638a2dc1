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
    Outliers,            // reports that neither the one before nor the one after agreed with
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

// How a silent slot's link reads in a cell: "silent for 4 s", "silent 5 min", "silent 2 h".
std::string silenceLabel(std::int64_t sinceLastReport /* microseconds */);
LinkFinding silenceFinding(std::int64_t sinceLastReport /* microseconds */);

// Every finding of one slot's link figures as the window and the live table judge them, aged to
// the moment (ageLinkSnapshot): rates only for a connected slot, rates and jitter only after
// kJudgedIntervals and while the slot reports, jitter only against timestamps whose rate is right
// (one cause, one finding).
std::vector<LinkFinding> slotLinkFindings(const SlotLinkSnapshot& link,
                                          const std::optional<PadPortInfo>& port);

} // namespace nem
