#pragma once
// What one simulated controller slot holds: the controller model (or none), how it is connected,
// its identity and how often it reports.

#include "MacAddressText.h"
#include "Messages.h"
#include "PadRecords.h"
#include "ProtocolConstants.h"
#include "ProtocolNames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nem {

// How a slot's controller moves.
enum class MotionKind {
    Wander, // turns slowly about the vertical and tilts back and forth
    Guided, // performs the motion-axes guide's steps at a person's pace, over and over
};

std::optional<MotionKind> parseMotionKind(std::string_view name); // "wander", "guided"

struct SlotConfig {
    DeviceModel model = DeviceModel::None; // None: nothing is connected to the slot
    ConnectionType connection = ConnectionType::Usb;
    MacAddress mac{};
    BatteryStatus battery = BatteryStatus::Full;
    double rateHz = 250.0; // reports per second while a controller is connected
    MotionKind motion = MotionKind::Wander;
    bool cleanSensors = false; // exact readings; otherwise a real sensor's noise, offset and bias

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

// The MAC text and the names used on the command line and in the log live with the protocol.

// One line describing the slot, e.g. "slot 0: ds4 usb 4C:B9:9B:2E:61:0A charging 250 Hz",
// followed by ", guided motion" and ", clean sensors" where they apply.
std::string describeSlot(std::uint8_t slot, const SlotConfig& config);

} // namespace nem
