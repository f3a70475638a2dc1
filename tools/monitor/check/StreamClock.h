#pragma once
// The server's clock as a run of reports shows it against their arrival: how fast the timestamps
// advance, and in which unit they count.

#include "CaptureReading.h"

#include <optional>
#include <vector>

namespace nem {

// Fewer reports than this say nothing about the clocks.
inline constexpr std::size_t kClockReports = 16;

// Arrival time per timestamp time: the slope of the line under every report's lateness (arrival
// minus timestamp); nullopt when the run is too short or every timestamp the same. `ahead`: the
// reports of one run that moved its count on, in arrival order.
std::optional<double> arrivalPerTimestamp(const std::vector<ArrivedReport>& ahead);
// Timestamp units per second of arrival time, snapped by the guide's rule to 1e3, 1e6 or 1e9;
// nullopt when the run spans less than half a second of arrival or says nothing.
std::optional<double> timestampTicksPerSecond(const std::vector<ArrivedReport>& ahead);
// The unit to read the run's timestamps in, per second: 1e3 or 1e9 where the run shows the server
// counts milliseconds or nanoseconds (reports.timestamps names it), else 1e6.
double timestampUnitOf(const std::vector<ArrivedReport>& ahead);

} // namespace nem
