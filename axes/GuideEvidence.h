#pragma once
// What the guide has gathered: the usable reports, the rests it found, and which rests began and
// ended each step. The judge reads a verdict from it; the guide reads turn sizes during the run.

#include "AxisSample.h"
#include "GuideSteps.h"
#include "RestDetector.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nem {

struct GuideEvidence {
    std::vector<AxisSample> samples; // finite reports of one controller, in arrival order
    std::vector<RestStatistics> rests;
    std::array<std::optional<std::size_t>, kGuideStepCount> startRest; // index into rests
    std::array<std::optional<std::size_t>, kGuideStepCount> endRest;
    std::size_t completedSteps = 0;
    std::size_t reportCount = 0;            // every report fed, finite or not
    std::array<std::size_t, 6> nonFinite{}; // accel x, y, z, gyro pitch, yaw, roll
    std::size_t nonFiniteReports = 0;
    std::uint8_t model = 0;
    std::string stopReason; // why the guide stopped early, e.g. another controller appeared
};

// "accelX", "gyroRoll": the report's field names.
std::string_view motionFieldName(std::size_t field);

// How many timestamp units pass per second of arrival time, snapped to 1e3, 1e6 or 1e9 when
// within 5 % of one; nullopt when the reports span too little time to say.
std::optional<double> timestampTicksPerSecond(const std::vector<AxisSample>& samples);
// A measured count of timestamp units per second, snapped to 1e3, 1e6 or 1e9 when within 5 % of
// one, else as measured: the rule the guide and the checker both read the unit by.
double snappedTicksPerSecond(double ticksPerSecond);

// The gyroscope's resting reading, pooled over every rest so far: a hand's tremor averages out
// over several rests where one rest alone would leave some of it in.
std::array<double, 3> restingGyroBias(const GuideEvidence& evidence);

// The gyroscope's turn from one rest to another, in reported units times seconds: the mean of the
// integrated angle over the later rest minus its mean over the earlier one, as the accelerometer's
// means over the same rests see the attitude. Each report's rate holds until the next report's
// timestamp; ticksPerSecond converts timestamps to seconds.
std::array<double, 3> integratedTurn(const GuideEvidence& evidence, std::size_t fromRest,
                                     std::size_t toRest, double ticksPerSecond);

// The reported axis a reading lies along most, with its sign, and how much of the reading's length
// lies on it; a reading with less than kAxisShare there lies along no single axis.
struct AxisReading {
    int axis = 0;
    int sign = 1;
    double share = 0.0; // of the vector's length on that axis
};
inline constexpr double kAxisShare = 0.8;
AxisReading dominantAxis(const std::array<double, 3>& v);

// Angle between two vectors, degrees; 0 when either is zero.
double angleBetweenDegrees(const std::array<double, 3>& a, const std::array<double, 3>& b);
double magnitude(const std::array<double, 3>& v);

} // namespace nem
