#pragma once
// Results of the timing and averaging queries of MotionState, and the sample rates assumed
// before any period has been measured. The operations themselves are members of MotionState.

#include "PadRecords.h"

#include <cstdint>

namespace nem {

// The sample periods held in the ring of the last 64 measured ones.
struct PeriodStatistics {
    std::uint32_t count; // measured periods held, 0..64
    float minimum;       // seconds; 0 when none
    float maximum;       // seconds; 0 when none
    float mean;          // seconds; 1/60 when none
};

// Means over the reports since the previous takeAverages.
struct MotionAverages {
    float accelX;          // g, sign as displayed (negated)
    float accelY;          // g
    float accelZ;          // g, sign as displayed (negated)
    float magnitude;       // g, length of the mean acceleration
    float magnitudeChange; // g, change of magnitude since the previous averaging
    float tiltHorizontal;  // of the latest report
    float tiltVertical;    // of the latest report
    float pitchRate;       // turns per second, sign as displayed (negated)
    float yawRate;         // turns per second, sign as displayed (negated)
    float rollRate;        // turns per second
};

// Sample rate in Hz assumed for a controller before any period has been measured.
double defaultSampleRate(DeviceModel model, ConnectionType connection);

} // namespace nem
