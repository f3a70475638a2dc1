// Timing and averaging members of MotionState.

#include "MotionConstants.h"
#include "MotionState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nem {

// The reciprocal serves measureSamplePeriod as the period while the ring is empty: a DS3 over USB
// gives 1 / 100 = 0.01 s. A connection that is neither USB nor Bluetooth falls through to 60.
double defaultSampleRate(DeviceModel model, ConnectionType connection) {
    switch (model) {
    case DeviceModel::DS3:
        if (connection == ConnectionType::Usb)
            return 100.0;
        if (connection == ConnectionType::Bluetooth)
            return 50.5;
        return 60.0;
    case DeviceModel::DS4:
        if (connection == ConnectionType::Usb)
            return 250.0;
        if (connection == ConnectionType::Bluetooth)
            return 600.0;
        return 60.0;
    default:
        return 60.0;
    }
}

namespace {

// Radians to turns, in the fixed order of the two float factors.
float radiansToTurns(float radians) {
    return radians * kRadiansToDegrees * kDegreesToTurns;
}

struct Direction {
    float x, y, z;
};

// Unit vector of v: zero for a zero vector, NaN components when the squared length overflows.
Direction normalised(float x, float y, float z) {
    const float lengthSquared = x * x + y * y + z * z;
    // Dividing by an infinite length would turn finite components into zeros, which would pass for
    // a zero vector; NaN in all three keeps the overflow visible.
    if (lengthSquared == std::numeric_limits<float>::infinity()) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    const float length = std::sqrt(lengthSquared);
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {x / length, y / length, z / length};
}

} // namespace

float MotionState::periodMean() const {
    // Resumes from the last current prefix, so the additions run in the same order as a full pass
    // and round the same way. With periodCount 0 the final index would wrap; callers check the
    // count or have just stored a period.
    float sum = periodPrefixValid == 0 ? 0.0f : periodPrefix[periodPrefixValid - 1];
    for (std::uint32_t i = periodPrefixValid; i < periodCount; ++i) {
        sum += periodRing[i];
        periodPrefix[i] = sum;
    }
    periodPrefixValid = periodCount;
    return periodPrefix[periodCount - 1] / static_cast<float>(periodCount);
}

MotionState::SamplePeriod MotionState::measureSamplePeriod(const PadReportData& report) {
    // The comparison comes before the unsigned subtraction, which would wrap to a huge step if the
    // timestamp ran backwards. An equal timestamp passes and stores a period of 0.
    if (lastTimestamp != 0 && report.motionTimestamp >= lastTimestamp) {
        const double dt = static_cast<double>(report.motionTimestamp - lastTimestamp) * 0.000001;
        if (dt < 1.0) {
            periodRing[periodIndex] = static_cast<float>(dt);
            // Overwriting a position outdates its prefix and those after it, so this must use
            // periodIndex before it advances. In a full ring, a write at position 10 leaves 10
            // prefixes valid and the next mean adds positions 10 to 63.
            periodPrefixValid = std::min(periodPrefixValid, periodIndex);
            periodIndex = (periodIndex + 1) % kPeriodRingLength;
            periodCount = std::min(periodCount + 1, kPeriodRingLength);
            return {dt, false};
        }
    }
    // The long or backward step itself is not stored, so it cannot distort later means; the ring's
    // earlier periods stand in for it.
    if (periodCount > 0)
        return {periodMean(), true};
    return {1.0 / defaultSampleRate(report.deviceModel, report.connectionType), true};
}

void MotionState::accumulate(const PadReportData& report, const Rates& rates, bool gap) {
    const std::lock_guard lock(statsLock);
    // After takeAverages the sums hold means, not totals, so they must be cleared before the next
    // report is added. A gap also discards the reports gathered before it.
    if (sampleCount == 0 || gap) {
        accelSum = {};
        rateSum = {};
        sampleCount = 0;
    }
    accelSum[0] += static_cast<double>(report.accelX);
    accelSum[1] += static_cast<double>(report.accelY);
    accelSum[2] += static_cast<double>(report.accelZ);
    rateSum[0] += rates.pitch;
    rateSum[1] += rates.yaw;
    rateSum[2] += rates.roll;
    ++sampleCount;

    const Direction n = normalised(-report.accelX, report.accelY, -report.accelZ);
    const float horizontal = std::sqrt(n.x * n.x + n.y * n.y);
    tiltHorizontal = horizontal;
    // For a unit vector this equals -n.z: an acceleration of (0, 0, 1) g gives n.z = -1,
    // horizontal 0, an angle of -pi/2 and a result of 1. A zero vector gives zero for both tilts.
    tiltVertical = -std::sin(std::atan2(n.z, horizontal));
}

std::uint32_t MotionState::takeAverages(MotionAverages& averages) {
    const std::lock_guard lock(statsLock);
    const std::uint32_t averaged = sampleCount;
    if (sampleCount > 0) {
        const auto count = static_cast<double>(sampleCount);
        // The means replace the sums in place, so a call with no new report skips this block and
        // returns the same values, including the same magnitudeChange.
        for (auto& sum : accelSum)
            sum /= count;
        for (auto& sum : rateSum)
            sum /= count;
        sampleCount = 0;
        const auto mx = static_cast<float>(accelSum[0]);
        const auto my = static_cast<float>(accelSum[1]);
        const auto mz = static_cast<float>(accelSum[2]);
        const float magnitude = std::sqrt(mx * mx + my * my + mz * mz);
        // A magnitude left non-finite by a corrupt report counts as no earlier averaging, so
        // the first clean window after a gap shows a real change instead of nan.
        const float previous = std::isfinite(accelMagnitude) ? accelMagnitude : 0.0f;
        // Must precede the assignment to accelMagnitude. The first averaging after resetAll
        // compares with 0, so the change equals the whole magnitude.
        accelMagnitudeChange = magnitude - previous;
        accelMagnitude = magnitude;
    }
    averages.accelX = static_cast<float>(-accelSum[0]);
    averages.accelY = static_cast<float>(accelSum[1]);
    averages.accelZ = static_cast<float>(-accelSum[2]);
    averages.magnitude = accelMagnitude;
    averages.magnitudeChange = accelMagnitudeChange;
    averages.tiltHorizontal = tiltHorizontal;
    averages.tiltVertical = tiltVertical;
    averages.pitchRate = radiansToTurns(-static_cast<float>(rateSum[0]));
    averages.yawRate = radiansToTurns(-static_cast<float>(rateSum[1]));
    averages.rollRate = radiansToTurns(static_cast<float>(rateSum[2]));
    return averaged;
}

void MotionState::integratedAngles(float& pitch, float& yaw, float& roll, bool withOffsets) const {
    pitch = radiansToTurns(-angleSum[0]);
    yaw = radiansToTurns(-angleSum[1]);
    roll = radiansToTurns(angleSum[2]);
    if (withOffsets) {
        pitch += angleOffset[0];
        yaw += angleOffset[1];
        roll += angleOffset[2];
    }
}

// Only the offsets change; angleSum keeps integrating from where it is. With angleSum[0] at pi the
// raw pitch reads -0.5 turns, so asking for 0 stores 0.5, and integratedAngles then adds -0.5 +
// 0.5.
void MotionState::setDisplayedAngles(float pitch, float yaw, float roll) {
    angleOffset[0] = pitch - radiansToTurns(-angleSum[0]);
    angleOffset[1] = yaw - radiansToTurns(-angleSum[1]);
    angleOffset[2] = roll - radiansToTurns(angleSum[2]);
}

PeriodStatistics MotionState::periodStatistics() const {
    // Returning here also keeps periodMean from running on an empty ring.
    if (periodCount == 0)
        return {0, 0.0f, 0.0f, 0.016666668f};
    PeriodStatistics statistics{periodCount, periodRing[0], periodRing[0], periodMean()};
    for (std::uint32_t i = 1; i < periodCount; ++i) {
        statistics.minimum = std::min(statistics.minimum, periodRing[i]);
        statistics.maximum = std::max(statistics.maximum, periodRing[i]);
    }
    return statistics;
}

} // namespace nem
