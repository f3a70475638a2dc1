#include "TurnAngle.h"

#include "GuideEvidence.h"

#include <cmath>

namespace nem {

namespace {

// Of the up direction's length that must lie across the axis: about 25° from the vertical.
constexpr double kAcrossShare = 0.4;

std::array<double, 3> across(const std::array<double, 3>& v, const std::array<double, 3>& unit) {
    const double along = v[0] * unit[0] + v[1] * unit[1] + v[2] * unit[2];
    return {v[0] - along * unit[0], v[1] - along * unit[1], v[2] - along * unit[2]};
}

} // namespace

std::optional<double> angleAboutAxisDegrees(const std::array<double, 3>& upBefore,
                                            const std::array<double, 3>& upAfter,
                                            const std::array<double, 3>& axis) {
    const double length = magnitude(axis);
    if (length == 0.0)
        return std::nullopt;
    const std::array<double, 3> unit{axis[0] / length, axis[1] / length, axis[2] / length};
    const auto before = across(upBefore, unit);
    const auto after = across(upAfter, unit);
    if (magnitude(before) < kAcrossShare * magnitude(upBefore) ||
        magnitude(after) < kAcrossShare * magnitude(upAfter))
        return std::nullopt;
    return angleBetweenDegrees(before, after);
}

std::array<double, 3> physicalUp(const std::array<double, 3>& reportedAccel,
                                 const SignedPermutation& accelMapping) {
    const auto accel = accelMapping.physicalOf(reportedAccel);
    return {accel[0], -accel[1], -accel[2]};
}

} // namespace nem
