#pragma once
// One controller report as the motion-axes check sees it: the motion fields exactly as the server
// sent them, the time the report arrived, and who sent it. Adapters build these from protocol
// reports or capture records.

#include <array>
#include <cstdint>
#include <optional>

namespace nem {

struct AxisSample {
    std::uint64_t motionTimestamp = 0; // as the server stamped it; microseconds expected
    double arrivalSeconds = 0.0;       // when the report arrived, any fixed origin
    std::array<float, 3> accel{};      // x, y, z in g
    std::array<float, 3> gyro{};       // pitch, yaw, roll in degrees per second
    std::uint8_t model = 2;            // 1: one yaw gyroscope only (DS3); 2: full
    std::optional<std::array<std::uint8_t, 6>> mac; // the controller's identity, when known
};

} // namespace nem
