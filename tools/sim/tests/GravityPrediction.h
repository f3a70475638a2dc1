#pragma once
// What the gyroscope says gravity did between reports, against what the accelerometer saw: the
// simulated controllers move like rigid bodies, so the two agree.
//
// Conventions: the accelerometer reads the up direction u in the controller's frame as
// (u.x, -u.y, -u.z); the gyroscope reads the body rates about x, y, z as pitch, yaw, roll in
// degrees per second. A body turning at rate w sees a fixed direction move as du/dt = -w x u.

#include "PadRecords.h"

#include <array>
#include <cstddef>
#include <vector>

namespace nem {

using Vec = std::array<double, 3>;

Vec upOf(const PadReportData& r);   // g
Vec rateOf(const PadReportData& r); // radians per second
double dot(const Vec& a, const Vec& b);
Vec cross(const Vec& a, const Vec& b);
double distance(const Vec& a, const Vec& b);

// u after the body turned at the constant rate w for dt seconds.
Vec seenAfterTurn(const Vec& u, const Vec& w, double dt);

struct Prediction {
    double worstError = 0.0;  // g, between predicted and reported gravity after a window
    double largestMove = 0.0; // g, how far gravity moved in a window
    std::size_t windows = 0;
};

// Integrates the gyro over windows of consecutive reports and compares the predicted gravity
// with the reported one at the window's end. Windows stop at gaps in the numbering.
Prediction predictGravity(const std::vector<PadReportData>& reports, std::size_t window);

} // namespace nem
