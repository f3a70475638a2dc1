#include "TiltYawEstimator.h"

#include "MotionConstants.h"

#include <algorithm>
#include <cmath>

namespace nem {

namespace {

constexpr std::uint32_t kGyro = 3;

std::uint32_t countsApart(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

// Wraps an angle difference into [-pi, pi] with one turn at most.
float wrapOnce(float angle) {
    if (angle < -kPiF)
        return angle + kTwoPiF;
    if (angle > kPiF)
        return angle - kTwoPiF;
    return angle;
}

// Degrees into [0, 360): one add or subtract of 360, which is all an ordinary step needs; fmod
// covers a second-long period at full gyro scale.
double wrapDegrees(double degrees) {
    if (degrees >= 360.0)
        degrees -= 360.0;
    else if (degrees < 0.0)
        degrees += 360.0;
    if (degrees >= 0.0 && degrees < 360.0)
        return degrees;
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return wrapped < 360.0 ? wrapped : 0.0;
}

struct TiltPair {
    float first;
    float second;
};

// Two tilt solutions for a gravity direction, usable when the controller is nearly upside down.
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
    for (auto& sum : tiltSum)
        sum = 512.0f * kTiltLength;
    // The reset history is perfectly still and flat.
    quietRun = kRawLength;
    gyroSum = 512 * kRawLength;
    gyroNearFirst = kRawLength;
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
    writeGyro(gyro);
    rawIndex = (rawIndex + 1) % kRawLength;

    updateCalibration();

    const std::uint16_t accel[3] = {x, y, z};
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        const auto value = static_cast<float>(accel[axis]);
        tiltSum[axis] += value - tiltRing[axis][tiltIndex];
        tiltRing[axis][tiltIndex] = value;
    }
    tiltIndex = (tiltIndex + 1) % kTiltLength;

    lastGyroRaw = gyro;
    updateTilt();
    updateHeading(dt);
}

void TiltYawEstimator::writeGyro(std::uint16_t gyro) {
    std::uint32_t* gyroRing = rawRing[kGyro];
    const std::uint32_t old = gyroRing[rawIndex];
    gyroRing[rawIndex] = gyro;
    gyroSum = gyroSum - old + gyro;
    if (rawIndex == 0) {
        // The reference entry itself changed: count again.
        gyroNearFirst = 0;
        for (std::uint32_t i = 0; i < kRawLength; ++i)
            gyroNearFirst += countsApart(gyroRing[i], gyro) <= 2 ? 1u : 0u;
        return;
    }
    gyroNearFirst -= countsApart(old, gyroRing[0]) <= 2 ? 1u : 0u;
    gyroNearFirst += countsApart(gyro, gyroRing[0]) <= 2 ? 1u : 0u;
}

void TiltYawEstimator::updateCalibration() {
    // Still when none of the 8 newest samples moved more than 4 counts from the one before it on
    // any channel. Each sample is compared once, as it arrives, and the quiet ones are counted.
    const std::uint32_t newest = (rawIndex + kRawLength - 1) % kRawLength;
    const std::uint32_t before = (newest + kRawLength - 1) % kRawLength;
    bool quiet = true;
    for (const auto& ring : rawRing)
        quiet = quiet && countsApart(ring[newest], ring[before]) <= 4;
    quietRun = quiet ? std::min(quietRun + 1, kRawLength) : 0;
    if (quietRun < 8) {
        still = false;
        return;
    }
    // The first still check only arms the zero update, so a pause in a movement is not taken.
    if (!still) {
        still = true;
        return;
    }
    // The zero is learned only from a flat gyro history: every entry within 2 counts of the first.
    if (gyroNearFirst != kRawLength)
        return;
    const std::uint32_t mean = (gyroSum + kRawLength / 2) / kRawLength;
    if (mean >= 480 && mean <= 540)
        gyroZeroRaw = static_cast<float>(mean);
}

void TiltYawEstimator::updateTilt() {
    float mean[3];
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        mean[axis] =
            static_cast<float>((static_cast<double>(tiltSum[axis]) * 0.0625 - 512.0) / 113.0);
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

} // namespace nem
