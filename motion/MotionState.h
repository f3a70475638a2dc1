#pragma once
// Motion analysis of one controller slot: sample timing, averages over the report timer's tick,
// integrated angles and the orientation estimate, fed one report at a time.
//
// Threading: one thread at a time, the thread that owns the object, calls every operation; no
// two calls may overlap. The window's four belong to its GUI thread, nem-monitor's to the
// client's I/O thread. statsLock guards only the averaging members (taken by the averaging step
// of update and by takeAverages); nothing else is locked.

#include "D3DMatrix.h"
#include "MotionStatistics.h"
#include "OrientationFilter.h"
#include "PadRecords.h"
#include "TiltYawEstimator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace nem {

// Cross pressed at 0.4 or more (a raw 102): the orientation and the angle display stay at their
// start values for as long as it is held (each view's tick resets them).
bool crossHoldsStartOrientation(const PadReportData& report);

class MotionState {
public:
    MotionState();
    ~MotionState();
    MotionState(const MotionState&) = delete;
    MotionState& operator=(const MotionState&) = delete;

    // Feeds one report: controller identity, sample period, orientation, rates and averages.
    void update(const PadReportData& report);
    // Returns the orientation of the current model to its start pose (heading 0, or the filter's
    // reference attitude with its gain back at 10); other models have none.
    void resetOrientation();
    // Forgets the controller: all state back to its start values except the display offsets.
    void resetAll();

    // Filter orientation as (x, y, z, w) relative to the start pose, and the gain. False and
    // outputs untouched unless the controller is a DS4 (model 2).
    bool filterQuaternion(float& x, float& y, float& z, float& w, float& beta) const;
    // Estimator pitch, yaw, roll in radians. False and outputs untouched unless a DS3 (model 1).
    bool estimatorAngles(double& pitch, double& yaw, double& roll) const;
    // Rotation of the controller; the identity for models without an estimate.
    D3DMATRIX orientationMatrix() const;
    // orientationMatrix mirrored in x and y, as the statistics view prints it.
    D3DMATRIX displayMatrix() const;
    // displayMatrix mirrored back: orientationMatrix up to rounding, what the preview draws.
    D3DMATRIX previewMatrix() const;

    // Means since the previous call (repeated if no report came); returns the reports averaged.
    std::uint32_t takeAverages(MotionAverages& averages);
    // Integrated pitch, yaw, roll in turns, signs as displayed, optionally with display offsets.
    void integratedAngles(float& pitch, float& yaw, float& roll, bool withOffsets) const;
    // Sets the display offsets so that the integrated angles now read (pitch, yaw, roll) turns.
    void setDisplayedAngles(float pitch, float yaw, float roll);
    // The measured sample periods in the ring.
    PeriodStatistics periodStatistics() const;

private:
    static constexpr std::uint32_t kPeriodRingLength = 64;

    struct SamplePeriod {
        double dt; // seconds
        bool gap;  // no usable previous timestamp, or a step of a second or more
    };
    struct Rates {
        double pitch = 0.0; // radians per second
        double yaw = 0.0;
        double roll = 0.0;
    };

    SamplePeriod measureSamplePeriod(const PadReportData& report);
    void accumulate(const PadReportData& report, const Rates& rates, bool gap);
    Rates updateTiltYaw(const PadReportData& report, const SamplePeriod& period);
    Rates updateFilter(const PadReportData& report, const SamplePeriod& period);
    float periodMean() const; // seconds; only with periodCount > 0
    Quaternion reportedQuaternion() const;

    OrientationFilter filter{10.0f};
    std::unique_ptr<TiltYawEstimator> estimator;
    std::array<std::uint8_t, 6> lastMac{};
    std::uint8_t model = 0;            // deviceModel of the controller
    std::uint64_t lastTimestamp = 0;   // microseconds; 0 means none
    std::array<float, 6> lastSample{}; // accel x, y, z (g), gyro pitch, yaw, roll (deg/s)
    std::mutex statsLock;
    std::array<double, 3> accelSum{};  // g; the means after takeAverages
    std::array<double, 3> rateSum{};   // pitch, yaw, roll, rad/s; the means after takeAverages
    std::uint32_t sampleCount = 0;     // reports in the sums
    float accelMagnitude = 0.0f;       // g
    float accelMagnitudeChange = 0.0f; // g
    float tiltHorizontal = 0.0f;
    float tiltVertical = 0.0f;
    std::array<float, 3> angleSum{};                   // pitch, yaw, roll, radians
    std::array<float, 3> angleOffset{};                // pitch, yaw, roll, turns
    std::array<float, kPeriodRingLength> periodRing{}; // seconds
    std::uint32_t periodIndex = 0;                     // next position to write
    std::uint32_t periodCount = 0;                     // valid entries, positions 0..periodCount-1
    // Cache of running sums of periodRing in position order (entry i: positions 0..i), so a mean
    // adds only from the oldest entry written since the last one, with the rounding of a full pass.
    mutable std::array<float, kPeriodRingLength> periodPrefix{};
    mutable std::uint32_t periodPrefixValid = 0; // leading entries of periodPrefix that are current
};

} // namespace nem
