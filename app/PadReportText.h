#pragma once
// The text report of one controller slot, as the window shows it on every report timer tick.
// Plain C++ on top of the motion analysis: no widgets, so it can be checked and timed alone.

#include "MotionState.h"
#include "PadRecords.h"
#include "ProtocolNames.h"
#include "TouchTracker.h" // TrackedTouches

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace nem {

// Names of the enumerated report bytes, as the report spells them.

// A stick byte as a deflection: 0 is -1, 127 is 0, 254 and 255 are +1.
float stickDeflection(std::uint8_t value);

// Builds the whole text of slot `slot` from its latest report. The statistics view takes the
// motion state's averages, which restarts its averaging window.
std::string padReportText(std::size_t slot, const PadReportData& report, MotionState& motion,
                          bool showMotionStats, const TrackedTouches& tracked);

} // namespace nem
