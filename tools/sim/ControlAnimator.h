#pragma once
// The buttons, sticks and analog pressures of a simulated controller, as functions of time: the
// sticks circle and sweep, the pressures ramp up and down, the digital buttons follow them or
// toggle on their own rhythm.

#include "PadRecords.h"

namespace nem {

class ControlAnimator {
public:
    // phase (seconds) keeps several slots out of step.
    ControlAnimator(DeviceModel model, double phase);

    // Writes buttons1, buttons2, homeButton, touchButton, the four stick bytes and the twelve
    // pressure bytes for time t (seconds); nothing else.
    void fill(PadReportData& report, double t) const;

    // Cross never reaches this raw pressure: a firmer press is the test client's gesture for
    // resetting the orientation, which would keep disturbing the displayed motion.
    static constexpr std::uint8_t kCrossPressureLimit = 100;

private:
    DeviceModel model;
    double phase; // seconds
};

} // namespace nem
