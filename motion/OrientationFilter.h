#pragma once
// Gradient-descent IMU orientation filter: integrates the gyro into a unit quaternion and pulls
// it towards the measured gravity with gain beta.

#include "MotionConstants.h"

namespace nem {

struct Quaternion {
    float w;
    float x;
    float y;
    float z;
};

// A quarter turn about x: the pose of a controller lying flat, as the filter sees it.
inline constexpr Quaternion ReferenceQuaternion{kSqrtHalf, kSqrtHalf, 0.0f, 0.0f};

// The gain of a filter constructed without one.
inline constexpr float kMinimumBeta = 0.1f;
// The floor the gain decays towards. It is the double 0.1, not kMinimumBeta widened: the decay's
// comparison, subtraction and floor all work in double precision with it.
inline constexpr double kBetaFloor = 0.1;

struct OrientationFilter {
    Quaternion q = ReferenceQuaternion; // orientation estimate (w, x, y, z)
    float beta = kMinimumBeta;          // gain of the gradient correction

    OrientationFilter() = default;
    explicit OrientationFilter(float initialBeta) : beta(initialBeta) {}

    // One step: gyro in radians per second, accelerometer in any unit, dt in seconds. A zero
    // accelerometer, a zero gain or a zero gradient leave the gyro integration uncorrected. A step
    // whose result is not a finite unit quaternion is discarded, so bad input cannot stick.
    void step(float gx, float gy, float gz, float ax, float ay, float az, double dt);
    // Exponential approach of beta to kBetaFloor at a rate of 4 per second.
    void decayGain(double dt);
};

} // namespace nem
