/*
 * Turns each gyro and accelerometer sample into a small change of a unit quaternion. A step forms
 * the rate of change from the gyro, subtracts a gravity correction scaled by beta, integrates over
 * dt and normalises. Only q and beta carry over between calls. MotionState calls decayGain after
 * step, so each step uses the gain from before its own decay, and a high starting gain settles the
 * attitude quickly before the gyro dominates.
 */
#include "OrientationFilter.h"

#include <algorithm>
#include <cmath>

namespace nem {

void OrientationFilter::step(float gx, float gy, float gz, float ax, float ay, float az,
                             double dt) {
    const float q0 = q.w, q1 = q.x, q2 = q.y, q3 = q.z;

    // Quaternion derivative of the gyro rotation.
    float qDot0 = 0.5f * (-q1 * gx - q2 * gy - q3 * gz);
    float qDot1 = 0.5f * (q0 * gx + q2 * gz - q3 * gy);
    float qDot2 = 0.5f * (q0 * gy - q1 * gz + q3 * gx);
    float qDot3 = 0.5f * (q0 * gz + q1 * gy - q2 * gx);

    if (!(ax == 0.0f && ay == 0.0f && az == 0.0f) && beta != 0.0f) {
        const float accelNorm = std::sqrt(ax * ax + ay * ay + az * az);
        ax /= accelNorm;
        ay /= accelNorm;
        az /= accelNorm;

        const float q0q0 = q0 * q0, q1q1 = q1 * q1, q2q2 = q2 * q2, q3q3 = q3 * q3;
        // Gradient of half the squared difference between the gravity direction predicted by q and
        // the measured one. At the reference attitude a reading of (0, 1, 0) makes all four terms
        // cancel to 0, apart from rounding.
        const float s0 = 4.0f * q0 * q2q2 + 2.0f * q2 * ax + 4.0f * q0 * q1q1 - 2.0f * q1 * ay;
        const float s1 = 4.0f * q1 * q3q3 - 2.0f * q3 * ax + 4.0f * q0q0 * q1 - 2.0f * q0 * ay -
                         4.0f * q1 + 8.0f * q1 * q1q1 + 8.0f * q1 * q2q2 + 4.0f * q1 * az;
        const float s2 = 4.0f * q0q0 * q2 + 2.0f * q0 * ax + 4.0f * q2 * q3q3 - 2.0f * q3 * ay -
                         4.0f * q2 + 8.0f * q2 * q1q1 + 8.0f * q2 * q2q2 + 4.0f * q2 * az;
        const float s3 = 4.0f * q1q1 * q3 - 2.0f * q1 * ax + 4.0f * q2q2 * q3 - 2.0f * q2 * ay;

        // A zero gradient means the estimate already matches gravity: nothing to correct.
        const float gradientNorm = std::sqrt(s0 * s0 + s1 * s1 + s2 * s2 + s3 * s3);
        // Dividing by the norm leaves only the direction, so the correction has length beta
        // however large the tilt error is.
        if (gradientNorm != 0.0f) {
            qDot0 -= beta * (s0 / gradientNorm);
            qDot1 -= beta * (s1 / gradientNorm);
            qDot2 -= beta * (s2 / gradientNorm);
            qDot3 -= beta * (s3 / gradientNorm);
        }
    }

    const double n0 = static_cast<double>(q0) + static_cast<double>(qDot0) * dt;
    const double n1 = static_cast<double>(q1) + static_cast<double>(qDot1) * dt;
    const double n2 = static_cast<double>(q2) + static_cast<double>(qDot2) * dt;
    const double n3 = static_cast<double>(q3) + static_cast<double>(qDot3) * dt;
    // The straight-line step changes the quaternion's length, so it is scaled back to 1; q is
    // written only after the check below, which keeps the previous estimate whole.
    const double norm = std::sqrt(n0 * n0 + n1 * n1 + n2 * n2 + n3 * n3);
    // Overflowing or non-numeric sensor values would otherwise leave the estimate unusable.
    if (!std::isfinite(norm) || norm == 0.0)
        return;
    q.w = static_cast<float>(n0 / norm);
    q.x = static_cast<float>(n1 / norm);
    q.y = static_cast<float>(n2 / norm);
    q.z = static_cast<float>(n3 / norm);
}

void OrientationFilter::decayGain(double dt) {
    if (beta > kBetaFloor) {
        const double current = beta;
        // With beta 10 and dt 0.01 this gives 10 - 9.9 * 0.04 = 9.604. A dt above 0.25 would
        // overshoot the floor, for example -9.8 at 0.5, and the maximum then returns 0.1.
        const double decayed = current - (current - kBetaFloor) * dt * 4.0;
        beta = static_cast<float>(std::max(kBetaFloor, decayed));
    }
}

} // namespace nem
