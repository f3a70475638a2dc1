#pragma once
// A unit quaternion in double precision for a controller's attitude: the simulated controllers'
// (guided and wandering) and the turns of gravity the monitor's checks follow. Rotations are
// active on column vectors: rotate(v) turns v, and a * b applies b first. Named apart from the
// orientation filter's single-precision Quaternion, which the same programs link.

#include <array>
#include <cmath>

namespace nem {

using Vector3d = std::array<double, 3>;

struct Rotation {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

    // By angle (radians) about a unit axis.
    static Rotation aboutAxis(const Vector3d& axis, double angle) {
        const double s = std::sin(angle / 2.0);
        return {std::cos(angle / 2.0), axis[0] * s, axis[1] * s, axis[2] * s};
    }
    // By the rotation vector r (axis times radians).
    static Rotation fromVector(const Vector3d& r) {
        const double angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (angle < 1e-12)
            return Rotation{1.0, r[0] / 2.0, r[1] / 2.0, r[2] / 2.0}.normalized();
        return aboutAxis({r[0] / angle, r[1] / angle, r[2] / angle}, angle);
    }
    // The rotation vector of the shortest rotation described.
    Vector3d toVector() const {
        const Rotation q = w < 0.0 ? Rotation{-w, -x, -y, -z} : *this;
        const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        if (s < 1e-12)
            return {2.0 * q.x, 2.0 * q.y, 2.0 * q.z};
        const double angle = 2.0 * std::atan2(s, q.w);
        return {q.x / s * angle, q.y / s * angle, q.z / s * angle};
    }
    Rotation conjugate() const { return {w, -x, -y, -z}; }
    Rotation normalized() const {
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        return {w / n, x / n, y / n, z / n};
    }
    friend Rotation operator*(const Rotation& a, const Rotation& b) {
        return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    }
    Vector3d rotate(const Vector3d& v) const {
        const Rotation p = *this * Rotation{0.0, v[0], v[1], v[2]} * conjugate();
        return {p.x, p.y, p.z};
    }
};

} // namespace nem
