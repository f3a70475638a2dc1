#include "ReportAxisSample.h"

#include <algorithm>

namespace nem {

AxisSample axisSampleOf(const PadReportData& report, double arrivalSeconds) {
    AxisSample sample;
    sample.motionTimestamp = report.motionTimestamp;
    sample.arrivalSeconds = arrivalSeconds;
    sample.accel = {report.accelX, report.accelY, report.accelZ};
    sample.gyro = {report.gyroPitch, report.gyroYaw, report.gyroRoll};
    sample.model = report.deviceModel == DeviceModel::DS3 ? 1 : 2;
    std::array<std::uint8_t, 6> mac{};
    std::copy(std::begin(report.macAddress), std::end(report.macAddress), mac.begin());
    sample.mac = mac;
    return sample;
}

PadReportData reportOf(const AxisSample& sample, std::uint8_t slot, std::uint32_t packetNumber) {
    PadReportData report{};
    report.slot = slot;
    report.slotState = SlotState::Connected;
    report.deviceModel = sample.model == 1 ? DeviceModel::DS3 : DeviceModel::DS4;
    report.connectionType = ConnectionType::Usb;
    if (sample.mac)
        std::copy(sample.mac->begin(), sample.mac->end(), std::begin(report.macAddress));
    report.packetNumber = packetNumber;
    report.motionTimestamp = sample.motionTimestamp;
    report.accelX = sample.accel[0];
    report.accelY = sample.accel[1];
    report.accelZ = sample.accel[2];
    report.gyroPitch = sample.gyro[0];
    report.gyroYaw = sample.gyro[1];
    report.gyroRoll = sample.gyro[2];
    return report;
}

} // namespace nem
