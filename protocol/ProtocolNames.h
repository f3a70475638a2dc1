#pragma once
// Every name of the enumerated record bytes, in one place. Each reader of the records has always
// had its own spelling, and what users and scripts see stays as it was, so there is one family of
// functions per reader: the command-line and log names of the simulator and the monitor, the
// upper-case words of the window's text report, and the three-letter tags of the window's
// port-information list.

#include "PadRecords.h"

#include <optional>
#include <string_view>

namespace nem {

// Command line, log and JSON: "ds4", "bt", "charging", "connected"; "unknown" for a value with no
// name. The parsers take any case and also "disconnected"/"none" for no model and "bluetooth".
std::string_view modelName(DeviceModel model);              // "ds3", "ds4", "generic", "off"
std::string_view connectionName(ConnectionType connection); // "usb", "bt", "none"
std::string_view batteryName(BatteryStatus battery);        // "full", "charging", ...
std::string_view stateName(SlotState state);                // "connected", ...
std::optional<DeviceModel> parseModelName(std::string_view text);
std::optional<ConnectionType> parseConnectionName(std::string_view text);
std::optional<BatteryStatus> parseBatteryName(std::string_view text);

// Whether a byte is one of its enumeration's named values.
bool hasName(SlotState state);
bool hasName(DeviceModel model);
bool hasName(ConnectionType connection);
bool hasName(BatteryStatus battery);

// The window's text report: "DS4", "CONNECTED", " BTD", "CHARGING"; values without a name get
// "UNK" or "UNKNOWN".
const char* deviceModelName(DeviceModel model);
const char* slotStateName(SlotState state);
const char* connectionTypeName(ConnectionType type); // with its leading blank
const char* batteryStatusName(BatteryStatus status);

// The window's port-information list: "USB", "BTH", "NOC" (and "RES" for a reserved slot, whose
// connection is not shown); "DS3", "DS4", "PAD".
const char* portListConnectionTag(SlotState state, ConnectionType type);
const char* portListModelTag(DeviceModel model);

} // namespace nem
