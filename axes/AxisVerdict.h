#pragma once
// The outcome of the motion-axes check: one row per reported field with what was expected and
// what the controller showed, the findings in words a server author acts on, and the measured
// mappings and scales for programs. Plain values throughout, so it converts to JSON directly.

#include "SignedPermutation.h"

#include <optional>
#include <string>
#include <vector>

namespace nem {

enum class AxisOutcome {
    AllRight,  // every judged axis, scale and unit as expected
    Findings,  // at least one thing is wrong; see findings
    NoVerdict, // too little evidence, or evidence that cannot be trusted; see findings
};

enum class TimestampUnit { Unknown, Microseconds, Milliseconds, Nanoseconds, Other };

struct AxisRow {
    std::string field;    // "accel X", "gyro yaw", "gyro scale", "timestamps"
    std::string expected; // "+X", "1.00", "microseconds"
    std::string actual;   // "-Z", "57.3", "milliseconds"; empty when not judged
    bool judged = false;  // false: not enough evidence, or the controller cannot show it
    bool ok = false;
};

struct AxisVerdict {
    AxisOutcome outcome = AxisOutcome::NoVerdict;
    std::vector<AxisRow> rows;
    std::vector<std::string> findings; // "gyro yaw and roll are swapped", or "all axes right"
    std::vector<std::string> evidence; // what was measured, step by step

    // Measured; nullopt where not judged.
    std::optional<SignedPermutation> accelMapping;
    std::optional<SignedPermutation> gyroMapping;
    std::optional<double> accelMagnitude; // g at rest; 1 expected
    std::optional<double> gyroScale;      // reported over turned; 1 expected
    TimestampUnit timestampUnit = TimestampUnit::Unknown;
    std::optional<double> timestampTicksPerSecond; // 1000000 expected
    std::optional<double> reportRate;              // reports per second
};

std::string_view outcomeName(AxisOutcome outcome); // "all axes right", "findings", "no verdict"
std::string_view timestampUnitName(TimestampUnit unit);

// A plain-text table of the rows followed by the findings, one per line.
std::string renderVerdictText(const AxisVerdict& verdict);

} // namespace nem
