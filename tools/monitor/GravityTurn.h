#pragma once
// Compares a controller's gyroscope with its accelerometer. Between two consecutive reports the
// direction of gravity, seen from the controller, turns against the body rate the first report's
// gyroscope gives; the part of the measured turn the gyroscope does not predict is unexplained.
// Axes as the reports carry them: gravity's direction is (accelX, -accelY, -accelZ), the body rates
// about x, y and z are pitch, yaw and roll.

#include "PadRecords.h"

#include <array>
#include <cstdint>
#include <optional>

namespace nem {

class GravityTurn {
public:
    static constexpr double kNoticeableTurn = 0.1; // radians; less says nothing about the gyro
    static constexpr double kTolerableShare = 0.3; // of the measured turn left unexplained

    // The next report in packet order; pairs are only made of consecutive packet numbers.
    void add(const PadReportData& report);

    std::uint64_t pairs() const { return pairCount; }
    double measuredTurn() const { return measured; }       // radians, summed over the pairs
    double unexplainedTurn() const { return unexplained; } // radians, summed over the pairs
    double unexplainedShare() const { return measured > 0.0 ? unexplained / measured : 0.0; }

private:
    std::optional<PadReportData> previous;
    std::uint64_t pairCount = 0;
    double measured = 0.0;
    double unexplained = 0.0;
};

} // namespace nem
