#pragma once
// What one simulated controller slot holds: the controller model (or none), how it is connected,
// its identity and how often it reports.

#include "Messages.h"
#include "PadRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kSlotCount = 4;

struct SlotConfig {
    DeviceModel model = DeviceModel::None; // None: nothing is connected to the slot
    ConnectionType connection = ConnectionType::Usb;
    MacAddress mac{};
    BatteryStatus battery = BatteryStatus::Full;
    double rateHz = 250.0; // reports per second while a controller is connected

    bool connected() const { return model != DeviceModel::None; }
    friend bool operator==(const SlotConfig&, const SlotConfig&) = default;
};

using SlotConfigs = std::array<SlotConfig, kSlotCount>;

// Slot 0 a DS4 over USB at 250 Hz, slot 1 a DS3 over Bluetooth at 50 Hz, slot 2 a DS4 over
// Bluetooth at 600 Hz, slot 3 empty (but with a MAC of its own ready for when it is filled).
SlotConfigs defaultSlotConfigs();

// The slot's port information; an empty slot reports state, model, connection, MAC and battery 0.
PadPortInfo portInfoOf(std::uint8_t slot, const SlotConfig& config);

// Lowest and highest report rate a slot accepts, in Hz.
inline constexpr double kMinRateHz = 1.0;
inline constexpr double kMaxRateHz = 2000.0;

// "AA:BB:CC:DD:EE:FF" (hex digits of either case, ':' or '-' between octets).
std::optional<MacAddress> parseMacAddress(std::string_view text);
std::string formatMacAddress(const MacAddress& mac);

// Names used on the command line and in the log, and their parsers (case-insensitive).
std::string_view modelName(DeviceModel model);              // "ds3", "ds4", "generic", "off"
std::string_view connectionName(ConnectionType connection); // "usb", "bt", "none"
std::string_view batteryName(BatteryStatus battery);        // "full", "charging", ...
std::string_view stateName(SlotState state);                // "connected", ...; "unknown"
std::optional<DeviceModel> parseModelName(std::string_view text);
std::optional<ConnectionType> parseConnectionName(std::string_view text);
std::optional<BatteryStatus> parseBatteryName(std::string_view text);

// One line describing the slot, e.g. "slot 0: ds4 usb 4C:B9:9B:2E:61:0A charging 250 Hz".
std::string describeSlot(std::uint8_t slot, const SlotConfig& config);
