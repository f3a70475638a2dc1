#pragma once
// What a real controller's sensors add to the true motion: every report's accelerometer wanders
// by a few thousandths of a g around a small fixed offset, and the gyroscope by a fraction of a
// degree per second around a bias of up to about one degree per second. The offsets and biases
// are drawn once per controller, the noise per report; everything follows from the seed.

#include "MotionGenerator.h"

#include <array>
#include <cstdint>
#include <random>

namespace nem {

class SensorNoise {
public:
    static constexpr double kAccelNoise = 0.004; // g, standard deviation per report
    static constexpr double kAccelOffset = 0.01; // g, largest offset per axis
    static constexpr double kGyroNoise = 0.3;    // degrees per second, standard deviation
    static constexpr double kGyroBias = 1.0;     // degrees per second, largest bias per axis

    // yawOnly: a DS3, whose pitch and roll gyroscopes do not exist and stay 0.
    SensorNoise(std::uint64_t seed, bool yawOnly);

    void apply(MotionSample& sample);

private:
    std::mt19937_64 random;
    std::normal_distribution<double> unit{0.0, 1.0};
    std::array<double, 3> accelOffset{}; // g
    std::array<double, 3> gyroBias{};    // degrees per second
    bool yawOnly;
};

} // namespace nem
