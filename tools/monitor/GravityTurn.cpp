#include "GravityTurn.h"

#include <cmath>
#include <numbers>

namespace nem {

namespace {

using Vector = std::array<double, 3>;

constexpr double kLongestGap = 0.1; // seconds; longer gaps hide too much turning

Vector gravityOf(const PadReportData& r) {
    const Vector v{r.accelX, -double{r.accelY}, -double{r.accelZ}};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n < 1e-6)
        return {0.0, 0.0, 0.0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double angleBetween(const Vector& a, const Vector& b) {
    return std::atan2(std::sqrt(dot(cross(a, b), cross(a, b))), dot(a, b));
}

// v turned by the rotation vector r (Rodrigues' formula).
Vector rotated(const Vector& v, const Vector& r) {
    const double angle = std::sqrt(dot(r, r));
    if (angle < 1e-12)
        return v;
    const Vector k{r[0] / angle, r[1] / angle, r[2] / angle};
    const Vector kv = cross(k, v);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double kd = dot(k, v) * (1.0 - c);
    return {v[0] * c + kv[0] * s + k[0] * kd, v[1] * c + kv[1] * s + k[1] * kd,
            v[2] * c + kv[2] * s + k[2] * kd};
}

} // namespace

void GravityTurn::add(const PadReportData& report) {
    const std::optional<PadReportData> before = previous;
    previous = report;
    if (!before || report.packetNumber != before->packetNumber + 1 ||
        report.motionTimestamp <= before->motionTimestamp)
        return;
    const double dt = static_cast<double>(report.motionTimestamp - before->motionTimestamp) * 1e-6;
    if (dt > kLongestGap)
        return;
    const Vector from = gravityOf(*before);
    const Vector to = gravityOf(report);
    constexpr double kRadian = std::numbers::pi / 180.0;
    // A world-fixed direction turns against the body's own rotation.
    const Vector turn{-before->gyroPitch * kRadian * dt, -before->gyroYaw * kRadian * dt,
                      -before->gyroRoll * kRadian * dt};
    const Vector predicted = rotated(from, turn);
    ++pairCount;
    measured += angleBetween(from, to);
    unexplained += angleBetween(predicted, to);
}

} // namespace nem
