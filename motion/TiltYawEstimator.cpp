#include "TiltYawEstimator.h"

#include "MotionConstants.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::uint32_t kGyro = 3;

// Wraps an angle difference into [-pi, pi] with one turn at most.
float wrapOnce(float angle) {
    if (angle < -kPiF)
        return angle + kTwoPiF;
    if (angle > kPiF)
        return angle - kTwoPiF;
    return angle;
}

// Degrees into [0, 360). Within one turn of that range this gives exactly what one add or
// subtract of 360 gives; fmod also covers a second-long period at full gyro scale.
double wrapDegrees(double degrees) {
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return wrapped;
}

struct TiltPair {
    float first;
    float second;
};

// Two tilt angles of a direction that stay well defined when it points nearly straight up.
TiltPair tiltCandidates(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    const float nx = x / length;
    const float ny = y / length;
    const float nz = z / length;
    const float sign = nz > 0.0f ? 1.0f : (nz < 0.0f ? -1.0f : 0.0f);
    TiltPair pair{};
    pair.first = -std::atan2(ny, sign * std::sqrt(0.001f * (nx * nx) + nz * nz));
    pair.second = std::atan2(-nx, std::sqrt(ny * ny + nz * nz));
    return pair;
}

// The candidate nearer to the previous angle; a tie takes b.
float nearerCandidate(float a, float b, float previous) {
    const float da = wrapOnce(a - previous);
    const float db = wrapOnce(b - previous);
    return wrapOnce(std::fabs(db) > std::fabs(da) ? a : b);
}

} // namespace

TiltYawEstimator::TiltYawEstimator() {
    reset();
}

void TiltYawEstimator::reset() {
    for (auto& ring : rawRing)
        for (auto& entry : ring)
            entry = 512;
    for (auto& ring : tiltRing)
        for (auto& entry : ring)
            entry = 512.0f;
    rawIndex = 0;
    tiltIndex = 0;
    lastGyroRaw = 512.0;
    rollRad = 0.0f;
    pitchRad = 0.0f;
    headingDeg = 180.0f;
    gyroZeroRaw = 512.0f;
    still = false;
}

void TiltYawEstimator::addSample(double dt, std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                 std::uint16_t gyro) {
    rawRing[0][rawIndex] = x;
    rawRing[1][rawIndex] = y;
    rawRing[2][rawIndex] = z;
    rawRing[kGyro][rawIndex] = gyro;
    rawIndex = (rawIndex + 1) % kRawLength;

    updateCalibration();

    tiltRing[0][tiltIndex] = static_cast<float>(x);
    tiltRing[1][tiltIndex] = static_cast<float>(y);
    tiltRing[2][tiltIndex] = static_cast<float>(z);
    tiltIndex = (tiltIndex + 1) % kTiltLength;

    lastGyroRaw = gyro;
    updateTilt();
    updateHeading(dt);
}

void TiltYawEstimator::updateCalibration() {
    // Still when none of the 8 newest samples moved more than 4 counts from the one before it.
    const std::uint32_t newest = (rawIndex + kRawLength - 1) % kRawLength;
    bool moving = false;
    for (std::uint32_t age = 0; age < 8 && !moving; ++age) {
        const std::uint32_t current = (newest + kRawLength - age) % kRawLength;
        const std::uint32_t before = (current + kRawLength - 1) % kRawLength;
        for (const auto& ring : rawRing) {
            const long difference =
                std::labs(static_cast<long>(ring[current]) - static_cast<long>(ring[before]));
            if (difference > 4) {
                moving = true;
                break;
            }
        }
    }
    if (moving) {
        still = false;
        return;
    }
    // The first still check only arms the zero update, so a pause in a movement is not taken.
    if (!still) {
        still = true;
        return;
    }
    const std::uint32_t* gyroRing = rawRing[kGyro];
    std::uint32_t sum = gyroRing[0];
    for (std::uint32_t i = 1; i < kRawLength; ++i) {
        const long difference =
            std::labs(static_cast<long>(gyroRing[i]) - static_cast<long>(gyroRing[0]));
        if (difference > 2)
            return;
        sum += gyroRing[i];
    }
    const std::uint32_t mean = (sum + kRawLength / 2) / kRawLength;
    if (mean >= 480 && mean <= 540)
        gyroZeroRaw = static_cast<float>(mean);
}

void TiltYawEstimator::updateTilt() {
    float mean[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Whole counts: the float sum of 16 of them is exact in any order.
        float sum = 0.0f;
        for (const float entry : tiltRing[axis])
            sum += entry;
        mean[axis] = static_cast<float>((static_cast<double>(sum) * 0.0625 - 512.0) / 113.0);
    }
    const float mx = mean[0], my = mean[1], mz = mean[2];
    // No gravity direction at all (an all-zero accelerometer): keep the last tilt.
    if (mx == 0.0f && my == 0.0f && mz == 0.0f)
        return;

    const float length = std::sqrt(mx * mx + my * my + mz * mz);
    const float ax = mx / length;
    const float ay = my / length;
    const float az = mz / length;
    // Cosine of the angle between gravity and the reference direction (0, -1, 0).
    const float k = -ay;
    if (k > 0.999)
        return;
    if (k < -0.9) {
        // Nearly upside down: the direct rotation degenerates, take the nearer of two solutions.
        const TiltPair fromRoll = tiltCandidates(-mz, mx, -my);
        const TiltPair fromPitch = tiltCandidates(mx, -mz, -my);
        rollRad = nearerCandidate(fromRoll.first, fromPitch.second, rollRad);
        pitchRad = nearerCandidate(fromRoll.second, fromPitch.first, pitchRad);
        return;
    }
    // Rotation turning the measured direction onto the reference, about (0, -1, 0) x a.
    const float f = (1.0f + ay) / (ax * ax + az * az);
    pitchRad = -std::atan2(-az, 1.0f - f * (az * az));
    rollRad = -std::atan2(ax, 1.0f - f * (ax * ax));
}

void TiltYawEstimator::updateHeading(double dt) {
    const double rate = lastGyroRaw - static_cast<double>(gyroZeroRaw); // raw counts
    if (std::fabs(rate) > 2.0) {
        const double heading =
            wrapDegrees(static_cast<double>(headingDeg) + rate / 123.0 * 90.0 * dt);
        headingDeg = static_cast<float>(heading);
        // A heading a hair under 360 can round up to it as a float.
        if (headingDeg >= 360.0f)
            headingDeg = 0.0f;
    }
}

void TiltYawEstimator::setYaw(double angle) {
    if (!std::isfinite(angle))
        return;
    headingDeg = static_cast<float>(wrapDegrees(angle * 57.29577951308232));
    if (headingDeg >= 360.0f)
        headingDeg = 0.0f;
}

void TiltYawEstimator::angles(double& pitch, double& yaw, double& roll) const {
    pitch = pitchRad;
    yaw = static_cast<double>(headingDeg - 180.0f) * 0.017453292519943295;
    roll = -rollRad;
}
