#pragma once
// Controller reports for the motion tests.

#include "PadRecords.h"

#include <array>
#include <cstdint>

namespace nem {

struct Motion {
    std::array<float, 3> accel{}; // g
    std::array<float, 3> gyro{};  // pitch, yaw, roll, degrees per second
};

inline PadReportData makeReport(DeviceModel model, ConnectionType connection,
                                std::uint64_t timestamp, const Motion& motion,
                                std::uint8_t macLastOctet = 0x01) {
    PadReportData report{};
    report.slotState = SlotState::Connected;
    report.deviceModel = model;
    report.connectionType = connection;
    const std::uint8_t mac[6] = {0xAC, 0x12, 0x34, 0x56, 0x78, macLastOctet};
    for (int i = 0; i < 6; ++i)
        report.macAddress[i] = mac[i];
    report.motionTimestamp = timestamp;
    report.accelX = motion.accel[0];
    report.accelY = motion.accel[1];
    report.accelZ = motion.accel[2];
    report.gyroPitch = motion.gyro[0];
    report.gyroYaw = motion.gyro[1];
    report.gyroRoll = motion.gyro[2];
    return report;
}

// A controller lying flat and still: gravity along -y.
inline constexpr Motion kFlat{{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

} // namespace nem
