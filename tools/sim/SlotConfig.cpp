#include "SlotConfig.h"

#include <algorithm>
#include <cstdio>

namespace nem {

std::optional<MotionKind> parseMotionKind(std::string_view name) {
    // The match is exact and case-sensitive: "Guided" gives nullopt.
    if (name == "wander")
        return MotionKind::Wander;
    if (name == "guided")
        return MotionKind::Guided;
    return std::nullopt;
}

SlotConfigs defaultSlotConfigs() {
    SlotConfigs slots;
    // These initialisers are positional and must follow the order of SlotConfig's fields: model,
    // connection, MAC, battery, rate, motion, clean sensors.
    slots[0] = {DeviceModel::DS4,
                ConnectionType::Usb,
                {0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A},
                BatteryStatus::Charging,
                250.0,
                MotionKind::Wander,
                false};
    slots[1] = {DeviceModel::DS3,
                ConnectionType::Bluetooth,
                {0x00, 0x1B, 0xFB, 0x47, 0x9D, 0x23},
                BatteryStatus::High,
                50.0,
                MotionKind::Wander,
                false};
    slots[2] = {DeviceModel::DS4,
                ConnectionType::Bluetooth,
                {0x1C, 0xA0, 0xB8, 0xD5, 0x3E, 0x77},
                BatteryStatus::Medium,
                600.0,
                MotionKind::Wander,
                false};
    slots[3] = {DeviceModel::None,
                ConnectionType::Usb,
                {0x70, 0x20, 0x84, 0x0F, 0xC6, 0x58},
                BatteryStatus::Full,
                250.0,
                MotionKind::Wander,
                false};
    return slots;
}

PadPortInfo portInfoOf(std::uint8_t slot, const SlotConfig& config) {
    PadPortInfo info{};
    info.slot = slot;
    if (!config.connected()) {
        info.slotState = SlotState::Disconnected;
        // Returns before the identity is copied, so the configured MAC and battery of an empty
        // slot stay zero in the record.
        return info;
    }
    info.slotState = SlotState::Connected;
    info.deviceModel = config.model;
    info.connectionType = config.connection;
    std::copy(config.mac.begin(), config.mac.end(), info.macAddress);
    info.batteryStatus = config.battery;
    return info;
}

std::string describeSlot(std::uint8_t slot, const SlotConfig& config) {
    std::string line = "slot " + std::to_string(slot) + ": ";
    if (!config.connected())
        return line + "disconnected";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", config.rateHz);
    line += cliName(config.model);
    line += ' ';
    line += cliName(config.connection);
    line += ' ';
    line += formatMacAddress(config.mac);
    line += ' ';
    line += cliName(config.battery);
    line += ' ';
    line += rate;
    if (config.motion == MotionKind::Guided)
        line += ", guided motion";
    if (config.cleanSensors)
        line += ", clean sensors";
    return line;
}

} // namespace nem
