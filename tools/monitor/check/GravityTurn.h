#pragma once
// Compares a controller's gyroscope with its accelerometer. Within a window of half a second of
// consecutive reports, the gyroscope's rates say how the direction of gravity, seen from the
// controller, turns; the part of gravity's measured turn over the window that the gyroscope does
// not predict is unexplained. Judging whole windows, with the few reports at each end averaged,
// keeps the accelerometer's noise from adding up as if it were turning.
// Axes as the reports carry them: gravity's direction is (accelX, -accelY, -accelZ), the body rates
// about x, y and z are pitch, yaw and roll. Reports with a non-finite motion value are left out.

#include "PadRecords.h"
#include "Rotation.h"
#include "SignedPermutation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nem {

class GravityTurn {
public:
    static constexpr double kNoticeableTurn = 0.1; // radians; less says nothing about the gyro
    static constexpr double kTolerableShare = 0.3; // of the measured turn left unexplained
    static constexpr double kWindowSeconds = 0.5;  // of timestamps, judged as one turn

    // gyroAxes: how the server is taken to have mapped the gyroscope (identity: as it should);
    // gyroScale: what the reported rates are taken times (1: degrees per second);
    // ticksPerSecond: the timestamps' unit (1e6: microseconds).
    explicit GravityTurn(const SignedPermutation& gyroAxes = {}, double gyroScale = 1.0,
                         double ticksPerSecond = 1e6);

    // The next report of a run that moved its count on, in arrival order; windows are only made
    // of reports close in time.
    void add(const PadReportData& report);
    // The run ends: no window spans to the next report, as across a restart.
    void endRun();

    std::uint64_t pairs() const { return pairCount; } // consecutive reports integrated
    double measuredTurn() const;                      // radians, summed over the windows
    double unexplainedTurn() const;                   // radians, summed over the windows
    double unexplainedShare() const;

private:
    struct Turn {
        double measured = 0.0;    // radians
        double unexplained = 0.0; // radians
    };
    // dt: seconds the pair spans
    void integrate(const PadReportData& before, const PadReportData& report, double dt);
    void closeWindow();
    Turn windowTurn() const;

    SignedPermutation gyroAxes;
    double gyroScale = 1.0;
    double ticksPerSecond = 1e6;
    std::optional<PadReportData> previous;
    Rotation sinceWindowStart;              // body turn from the window's first report
    std::vector<Vector3d> seenGravity;      // each report's gravity direction, as measured
    std::vector<Vector3d> backGravity;      // the same, turned back to the window's first report
    std::uint64_t windowStartTimestamp = 0; // timestamp units
    double reportStep = 0.0; // seconds: the shortest step seen between consecutive packets
    std::uint64_t pairCount = 0;
    Turn closed;
};

// Every report's non-finite motion values: per field, accelX, accelY, accelZ, gyroPitch,
// gyroYaw, gyroRoll, and the reports that carried any.
struct NonFiniteCount {
    std::array<std::uint64_t, 6> perField{};
    std::uint64_t reports = 0;
    void add(const PadReportData& report);
    // "3 reports carried NaN or infinite motion values (accelX 3, gyroYaw 1)"; empty when none did.
    std::string text() const;
    std::string fieldsText() const; // "accelX 3, gyroYaw 1"
};
bool motionFinite(const PadReportData& report);

} // namespace nem
