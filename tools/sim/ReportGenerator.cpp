#include "ReportGenerator.h"

#include <algorithm>

namespace nem {

ReportGenerator::ReportGenerator(std::uint8_t slot_, const SlotConfig& config)
    : slot(slot_), slotConfig(config), phase(1.7 * slot_), motion(config.model, phase),
      controls(config.model, phase), touch(phase) {}

void ReportGenerator::restartController() {
    motion = MotionGenerator(slotConfig.model, phase);
    controls = ControlAnimator(slotConfig.model, phase);
    packetNumber = 0;
    haveOrigin = false;
}

void ReportGenerator::setConfig(const SlotConfig& config) {
    const bool otherController = config.model != slotConfig.model || config.mac != slotConfig.mac;
    slotConfig = config;
    if (otherController)
        restartController();
}

PadReportData ReportGenerator::next(std::uint64_t timestampUs, std::uint64_t nextTimestampUs) {
    if (!haveOrigin) {
        originUs = timestampUs;
        haveOrigin = true;
    }
    PadReportData r{};
    const PadPortInfo info = portInfoOf(slot, slotConfig);
    static_assert(sizeof info <= sizeof r);
    // The report begins with exactly the port-information record.
    r.slot = info.slot;
    r.slotState = info.slotState;
    r.deviceModel = info.deviceModel;
    r.connectionType = info.connectionType;
    std::copy(std::begin(info.macAddress), std::end(info.macAddress), r.macAddress);
    r.batteryStatus = info.batteryStatus;
    r.reserved = info.reserved;

    r.packetNumber = ++packetNumber;
    r.motionTimestamp = timestampUs;

    // Animation time in seconds since this controller's first report. Timestamps that go
    // backwards (they should not) are held at the origin rather than wrapped.
    const auto secondsOf = [this](std::uint64_t us) {
        return us > originUs ? static_cast<double>(us - originUs) * 1e-6 : 0.0;
    };
    const double t = secondsOf(timestampUs);
    controls.fill(r, t);
    if (slotConfig.model == DeviceModel::DS4) {
        const auto contacts = touch.contactsAt(t);
        r.touches[0] = contacts[0];
        r.touches[1] = contacts[1];
    }
    const MotionSample m = motion.sample(t, secondsOf(nextTimestampUs));
    r.accelX = m.accelX;
    r.accelY = m.accelY;
    r.accelZ = m.accelZ;
    r.gyroPitch = m.gyroPitch;
    r.gyroYaw = m.gyroYaw;
    r.gyroRoll = m.gyroRoll;
    return r;
}

} // namespace nem
