#pragma once
// How far a turn that tilts gravity really turned. Gravity's angle between two rests falls short
// of the turn when its axis leans out of the horizontal (a person's hand rarely turns about a level
// axis), by the part of the turn about the vertical that gravity cannot see. Measured about the
// axis the gyro turned about, the whole turn shows, whatever the gyro's scale.

#include "SignedPermutation.h"

#include <array>
#include <optional>

namespace nem {

// Degrees a turn about `axis` took `upBefore` to `upAfter`: the angle between their parts across
// the axis. All three in one frame, any length; nullopt when the axis lies too near the up
// direction for the turn to move gravity measurably.
std::optional<double> angleAboutAxisDegrees(const std::array<double, 3>& upBefore,
                                            const std::array<double, 3>& upAfter,
                                            const std::array<double, 3>& axis);

// The up direction in the controller's physical frame, from the accelerometer reading a server
// with `accelMapping` reported: the report carries (u.x, -u.y, -u.z) of up.
std::array<double, 3> physicalUp(const std::array<double, 3>& reportedAccel,
                                 const SignedPermutation& accelMapping);

} // namespace nem
