#pragma once
// A unit quaternion for the simulated controllers' attitude, in double precision. Rotations are
// active and act on column vectors: rotate(v) turns v by the quaternion's rotation, and a * b
// applies b first, then a. Named apart from the orientation filter's single-precision
// Quaternion, which the same programs link.

#include <array>
#include <cmath>

namespace nem {

using Vector3 = std::array<double, 3>;

struct QuaternionD {
    double w = 1.0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // Rotation by angle (radians) about a unit axis.
    static QuaternionD fromAxisAngle(const Vector3& axis, double angle) {
        const double s = std::sin(angle / 2.0);
        return {std::cos(angle / 2.0), axis[0] * s, axis[1] * s, axis[2] * s};
    }

    // Rotation by the rotation vector r (axis times angle in radians).
    static QuaternionD exp(const Vector3& r) {
        const double angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (angle < 1e-12)
            return QuaternionD{1.0, r[0] / 2.0, r[1] / 2.0, r[2] / 2.0}.normalized();
        return fromAxisAngle({r[0] / angle, r[1] / angle, r[2] / angle}, angle);
    }

    // The rotation vector of the shortest rotation this quaternion describes.
    Vector3 log() const {
        const QuaternionD q = w < 0.0 ? QuaternionD{-w, -x, -y, -z} : *this;
        const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        if (s < 1e-12)
            return {2.0 * q.x, 2.0 * q.y, 2.0 * q.z};
        const double angle = 2.0 * std::atan2(s, q.w);
        return {q.x / s * angle, q.y / s * angle, q.z / s * angle};
    }

    QuaternionD conjugate() const { return {w, -x, -y, -z}; }

    QuaternionD normalized() const {
        const double n = std::sqrt(w * w + x * x + y * y + z * z);
        return {w / n, x / n, y / n, z / n};
    }

    friend QuaternionD operator*(const QuaternionD& a, const QuaternionD& b) {
        return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    }

    // q v q*, for a unit quaternion.
    Vector3 rotate(const Vector3& v) const {
        const QuaternionD p = *this * QuaternionD{0.0, v[0], v[1], v[2]} * conjugate();
        return {p.x, p.y, p.z};
    }
};

} // namespace nem
