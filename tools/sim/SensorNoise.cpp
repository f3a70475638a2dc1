/*
 * Draws a fixed error per axis at construction, then adds it and fresh Gaussian noise to each
 * sample in place. Both stages share one random engine, so the order of the draws decides which
 * values a seed gives.
 */
#include "SensorNoise.h"

namespace nem {

SensorNoise::SensorNoise(std::uint64_t seed, bool yawOnly_) : random(seed), yawOnly(yawOnly_) {
    std::uniform_real_distribution<double> within(-1.0, 1.0);
    for (double& offset : accelOffset)
        offset = kAccelOffset * within(random);
    for (double& bias : gyroBias)
        bias = kGyroBias * within(random);
}

void SensorNoise::apply(MotionSample& s) {
    const auto noisy = [this](float value, double offset, double spread) {
        // A reading of 1.0 with offset 0.006, spread 0.004 and a draw of -0.5 becomes 1.004.
        return static_cast<float>(value + offset + spread * unit(random));
    };
    s.accelX = noisy(s.accelX, accelOffset[0], kAccelNoise);
    s.accelY = noisy(s.accelY, accelOffset[1], kAccelNoise);
    s.accelZ = noisy(s.accelZ, accelOffset[2], kAccelNoise);
    s.gyroYaw = noisy(s.gyroYaw, gyroBias[1], kGyroNoise);
    if (!yawOnly) {
        s.gyroPitch = noisy(s.gyroPitch, gyroBias[0], kGyroNoise);
        s.gyroRoll = noisy(s.gyroRoll, gyroBias[2], kGyroNoise);
    }
}

} // namespace nem
