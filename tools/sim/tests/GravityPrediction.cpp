/*
 * Checks the gyroscope against the accelerometer one window at a time: the up direction of a
 * window's first report is turned step by step at each report's rates, then compared with the up
 * direction of its last. Rates become radians per second before any rotation, and the vector
 * helpers do the rest. Nothing is kept between calls.
 */
#include "GravityPrediction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nem {

namespace {
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
}

Vec upOf(const PadReportData& r) {
    return {r.accelX, -static_cast<double>(r.accelY), -static_cast<double>(r.accelZ)};
}

Vec rateOf(const PadReportData& r) {
    return {r.gyroPitch * kRadiansPerDegree, r.gyroYaw * kRadiansPerDegree,
            r.gyroRoll * kRadiansPerDegree};
}

double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double distance(const Vec& a, const Vec& b) {
    const Vec d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot(d, d));
}

// u rotated about w by -|w| dt (Rodrigues' formula).
Vec seenAfterTurn(const Vec& u, const Vec& w, double dt) {
    const double speed = std::sqrt(dot(w, w));
    // A zero rate has no axis, and dividing by it would turn the result into NaN.
    if (speed == 0.0)
        return u;
    const Vec n{w[0] / speed, w[1] / speed, w[2] / speed};
    const double angle = -speed * dt;
    const double c = std::cos(angle), s = std::sin(angle);
    const Vec nxu = cross(n, u);
    const double nu = dot(n, u);
    return {u[0] * c + nxu[0] * s + n[0] * nu * (1 - c),
            u[1] * c + nxu[1] * s + n[1] * nu * (1 - c),
            u[2] * c + nxu[2] * s + n[2] * nu * (1 - c)};
}

Prediction predictGravity(const std::vector<PadReportData>& reports, std::size_t window) {
    Prediction p;
    // The report that closes a window also opens the next, so with a window of 25, 101 reports
    // give four windows and 100 give three. The window must be at least 1, or start would not
    // advance.
    for (std::size_t start = 0; start + window < reports.size(); start += window) {
        Vec u = upOf(reports[start]);
        bool contiguous = true;
        for (std::size_t i = start; i < start + window; ++i) {
            contiguous = contiguous && reports[i + 1].packetNumber == reports[i].packetNumber + 1;
            const double dt =
                static_cast<double>(reports[i + 1].motionTimestamp - reports[i].motionTimestamp) *
                1e-6;
            // The rates of report i are held until report i + 1, so the closing report adds only
            // its up direction.
            u = seenAfterTurn(u, rateOf(reports[i]), dt);
        }
        if (!contiguous)
            continue;
        const Vec reported = upOf(reports[start + window]);
        p.worstError = std::max(p.worstError, distance(u, reported));
        p.largestMove = std::max(p.largestMove, distance(upOf(reports[start]), reported));
        ++p.windows;
    }
    return p;
}

} // namespace nem
