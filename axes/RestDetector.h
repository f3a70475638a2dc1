#pragma once
// Finds the stretches in which a controller is held still, sample by sample. A rest is confirmed
// once a full second of reports looks still; it lasts until a report breaks the stillness.
//
// Still means: the accelerometer wanders less than 2 % of its own magnitude (scale-free, so a
// server that sends the wrong unit is still judged), and, once a gyro reference is set, the
// gyroscope stays near the reference bias. Times are arrival times, which every adapter knows
// even when the server's timestamps are wrong.

#include "AxisSample.h"

#include <array>
#include <cstddef>
#include <deque>

namespace nem {

// Sums over the reports of one rest; the guide reads means and spreads from it.
struct RestStatistics {
    std::size_t firstSample = 0; // index among the samples fed
    std::size_t lastSample = 0;  // inclusive
    std::size_t count = 0;
    std::array<double, 3> accelSum{}; // g
    std::array<double, 3> gyroSum{};  // reported units times reports
    std::array<double, 3> gyroSquareSum{};

    void add(const AxisSample& sample, std::size_t index);
    std::array<double, 3> accelMean() const; // g
    std::array<double, 3> gyroMean() const;  // reported units
    double gyroSpread() const;               // largest standard deviation of the three axes
};

class RestDetector {
public:
    static constexpr double kHoldSeconds = 1.0;
    static constexpr double kAccelSpread = 0.02; // of the accelerometer's magnitude
    // A turn is noticed a moment after it begins and ends a moment before stillness is seen:
    // reports this close to either edge of a rest are left out of its sums.
    static constexpr double kEdgeSeconds = 0.4;

    enum class Event {
        Moving,        // the newest report breaks stillness (or follows a break)
        Settling,      // still, for less than the hold time
        RestConfirmed, // a rest begins: held still for the hold time
        RestContinues, // the confirmed rest goes on
    };

    // From now on the gyroscope must stay within these of bias to count as still.
    void setGyroReference(const std::array<double, 3>& bias, double meanTolerance,
                          double spreadTolerance);

    Event add(const AxisSample& sample, std::size_t index);

    // Seconds the controller has looked still so far (up to the hold time).
    double stillSeconds() const;
    // The rest that the last RestConfirmed or RestContinues belongs to; after the Moving that
    // ends it, its final sums with the edge left out.
    const RestStatistics& currentRest() const { return rest; }
    // True on the Moving event that ends a confirmed rest.
    bool restJustEnded() const { return restEnded; }

private:
    struct Entry {
        double arrival; // seconds
        std::size_t index;
        std::array<double, 3> accel;
        std::array<double, 3> gyro;
    };
    void push(const Entry& entry);
    void popFront();
    bool windowQuiet() const;
    void catchUpWithoutEdge();

    std::deque<Entry> window;
    std::array<double, 3> accelSum{}, accelSquareSum{}, gyroSum{}, gyroSquareSum{};
    bool gyroReferenceSet = false;
    std::array<double, 3> gyroBias{};
    double gyroMeanTolerance = 0.0;
    double gyroSpreadTolerance = 0.0;
    bool resting = false;
    bool restEnded = false;
    RestStatistics rest;
    RestStatistics restWithoutEdge; // the rest's sums up to kEdgeSeconds before the newest report
    std::size_t edgeCursor = 0;     // first sample index not yet in restWithoutEdge
    std::deque<AxisSample> windowSamples; // the window's reports, for the rest's sums
};

} // namespace nem
