#pragma once
// The sentences of the motion-axes verdict, so that the guide, the window and the monitor all say
// the same thing the same way.

#include "SignedPermutation.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace nem {

// "accel X", "gyro yaw"
std::string fieldLabel(AxisKind kind, int reportedAxis);
// "+X", "-roll": a physical axis with its sign, as the rows show it.
std::string signedAxisLabel(AxisKind kind, const SignedAxis& axis);

// What is wrong with a mapping of which some entries may be unknown, e.g. "gyro yaw and roll are
// swapped", "accel Z has the wrong sign"; empty when every known entry is right.
std::vector<std::string> describeMapping(AxisKind kind,
                                         const std::array<std::optional<SignedAxis>, 3>& carried);

// "gyro reads 57.3 times too much: ..."; empty when the scale is within tolerance of 1.
std::string describeGyroScale(double scale, double tolerance);
// "accel reads 9.81 g at rest; 1 g expected: ..."; empty when within tolerance of 1 g.
std::string describeAccelMagnitude(double magnitude, double tolerance);

// "timestamps count milliseconds; microseconds expected" for 1e3 timestamp units per second
// (snapped); empty for 1e6.
std::string describeTimestampTicks(double ticksPerSecond);
// What an accelerometer's magnitude at rest suggests the server sent: "metres per second squared
// sent as g?", "raw sensor counts?", or empty.
std::string accelUnitHint(double magnitude);

std::string formatted(const char* format, double value);
// "(+0.01, -1.00, +0.00)"
std::string vectorText(const std::array<double, 3>& v);

} // namespace nem
