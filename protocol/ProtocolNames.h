#pragma once
// Every name of the enumerated record bytes, in one place. Each audience of the records has always
// had its own spelling, and what users and scripts see stays as it was, so each family is named
// for its audience: cliName for the command lines, logs and JSON of the simulator and the monitor,
// reportTextName for the upper-case words of the window's text report (which its Link health
// window shows too), portListTag for the three-letter tags of the window's port-information list.

#include "PadRecords.h"

#include <optional>
#include <string_view>

namespace nem {

// Command line, log and JSON: "ds4", "bt", "charging", "connected"; "unknown" for a value with no
// name. The parsers take any case and also "disconnected"/"none" for no model and "bluetooth".
std::string_view cliName(DeviceModel model);         // "ds3", "ds4", "generic", "off"
std::string_view cliName(ConnectionType connection); // "usb", "bt", "none"
std::string_view cliName(BatteryStatus battery);     // "full", "charging", ...
std::string_view cliName(SlotState state);           // "connected", ...
std::optional<DeviceModel> parseCliModel(std::string_view text);
std::optional<ConnectionType> parseCliConnection(std::string_view text);
std::optional<BatteryStatus> parseCliBattery(std::string_view text);

// Whether a byte is one of its enumeration's named values.
bool hasName(SlotState state);
bool hasName(DeviceModel model);
bool hasName(ConnectionType connection);
bool hasName(BatteryStatus battery);

// The window's text report: "DS4", "CONNECTED", " BTD", "CHARGING"; values without a name get
// "UNK" or "UNKNOWN".
const char* reportTextName(DeviceModel model);
const char* reportTextName(SlotState state);
const char* reportTextName(ConnectionType type); // with its leading blank
const char* reportTextName(BatteryStatus status);

// The window's port-information list: "USB", "BTH", "NOC" (and "RES" for a reserved slot, whose
// connection is not shown); "DS3", "DS4", "PAD".
const char* portListTag(SlotState state, ConnectionType type);
const char* portListTag(DeviceModel model);

} // namespace nem
