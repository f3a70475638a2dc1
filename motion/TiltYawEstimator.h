#pragma once
// Orientation of a controller with a three-axis accelerometer and a single yaw gyroscope: pitch
// and roll from the direction of gravity in a 16-sample average, the heading from the integrated
// yaw gyro, whose zero point is learned again whenever the controller lies still.
//
// Samples are raw-style integers: 0..1023 with 512 for zero, 113 counts per g on the
// accelerometer, 123 counts per 90 degrees per second on the gyro.

#include <cstdint>

namespace nem {

class alignas(16) TiltYawEstimator {
public:
    TiltYawEstimator(); // starts in the reset state

    // All rings back to the zero reading, heading 180 degrees, gyro zero 512, stillness unarmed.
    void reset();
    // One sample; dt in seconds, the four values raw (0..1023).
    void addSample(double dt, std::uint16_t x, std::uint16_t y, std::uint16_t z,
                   std::uint16_t gyro);
    // Sets the heading from yaw in radians; pi is the heading of 180 degrees (reported yaw 0).
    void setYaw(double angle);
    // Pitch, yaw and roll in radians.
    void angles(double& pitch, double& yaw, double& roll) const;

    float gyroZero() const { return gyroZeroRaw; } // raw gyro value that means no rotation
    bool atRest() const { return still; }          // the last stillness check found no motion

private:
    static constexpr std::uint32_t kRawLength = 64;
    static constexpr std::uint32_t kTiltLength = 16;

    void writeGyro(std::uint16_t gyro);
    void updateCalibration();
    void updateTilt();
    void updateHeading(double dt);

    std::uint32_t rawRing[4][kRawLength]; // x, y, z, gyro
    float tiltRing[3][kTiltLength];       // x, y, z
    std::uint32_t rawIndex = 0;           // next position in rawRing
    std::uint32_t tiltIndex = 0;          // next position in tiltRing
    double lastGyroRaw = 512.0;           // gyro value of the latest sample
    float rollRad = 0.0f;                 // radians; the reported roll is its negation
    float pitchRad = 0.0f;                // radians
    float headingDeg = 180.0f;            // degrees, in [0, 360)
    float gyroZeroRaw = 512.0f;           // raw gyro value that means no rotation
    bool still = false;                   // the previous stillness check found no motion

    // Kept alongside the rings so a sample costs no full pass over them.
    float tiltSum[3];            // sum of each tiltRing; whole counts, so the running sum is exact
    std::uint32_t quietRun;      // newest samples in a row within 4 counts of the one before
    std::uint32_t gyroSum;       // sum of the gyro ring
    std::uint32_t gyroNearFirst; // gyro ring entries within 2 counts of its position 0
};

} // namespace nem
