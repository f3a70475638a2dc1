#include "ProtocolNames.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace nem {

namespace {

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has, and would run past the end of a shorter b.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is defined for EOF and unsigned char values, so a char that may be
               // negative is converted first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// N is deduced from the array, so tables of different lengths share one search. The first match
// wins, and text that matches no row gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const std::pair<Enum, std::string_view> (&table)[N],
                           std::string_view text) {
    for (const auto& [value, name] : table)
        if (equalsIgnoringCase(name, text))
            return value;
    return std::nullopt;
}

// The reverse search. A value cast from an unlisted byte matches no row and gets "unknown", so
// callers can print it without checking hasName first.
template <typename Enum, std::size_t N>
std::string_view nameOf(const std::pair<Enum, std::string_view> (&table)[N], Enum value) {
    for (const auto& [candidate, name] : table)
        if (candidate == value)
            return name;
    return "unknown";
}

// No model is spelled "off" here, while the connection and battery tables spell their None "none";
// parseModelName bridges that difference.
constexpr std::pair<DeviceModel, std::string_view> kModelNames[] = {
    {DeviceModel::DS3, "ds3"},
    {DeviceModel::DS4, "ds4"},
    {DeviceModel::Generic, "generic"},
    {DeviceModel::None, "off"},
};

constexpr std::pair<ConnectionType, std::string_view> kConnectionNames[] = {
    {ConnectionType::Usb, "usb"},
    {ConnectionType::Bluetooth, "bt"},
    {ConnectionType::None, "none"},
};

constexpr std::pair<BatteryStatus, std::string_view> kBatteryNames[] = {
    {BatteryStatus::None, "none"},         {BatteryStatus::Dying, "dying"},
    {BatteryStatus::Low, "low"},           {BatteryStatus::Medium, "medium"},
    {BatteryStatus::High, "high"},         {BatteryStatus::Full, "full"},
    {BatteryStatus::Charging, "charging"}, {BatteryStatus::Charged, "charged"},
};

constexpr std::pair<SlotState, std::string_view> kStateNames[] = {
    {SlotState::Disconnected, "disconnected"},
    {SlotState::Reserved, "reserved"},
    {SlotState::Connected, "connected"},
};

} // namespace

std::string_view cliName(DeviceModel model) {
    return nameOf(kModelNames, model);
}
std::string_view cliName(ConnectionType connection) {
    return nameOf(kConnectionNames, connection);
}
std::string_view cliName(BatteryStatus battery) {
    return nameOf(kBatteryNames, battery);
}
std::string_view cliName(SlotState state) {
    return nameOf(kStateNames, state);
}

// Asks the table itself rather than comparing the name with "unknown", so the answer does not
// depend on the fallback text.
bool hasName(SlotState state) {
    return std::any_of(std::begin(kStateNames), std::end(kStateNames),
                       [state](const auto& entry) { return entry.first == state; });
}
bool hasName(DeviceModel model) {
    return std::any_of(std::begin(kModelNames), std::end(kModelNames),
                       [model](const auto& entry) { return entry.first == model; });
}
bool hasName(ConnectionType connection) {
    return std::any_of(std::begin(kConnectionNames), std::end(kConnectionNames),
                       [connection](const auto& entry) { return entry.first == connection; });
}
bool hasName(BatteryStatus battery) {
    return std::any_of(std::begin(kBatteryNames), std::end(kBatteryNames),
                       [battery](const auto& entry) { return entry.first == battery; });
}

std::optional<DeviceModel> parseCliModel(std::string_view text) {
    if (equalsIgnoringCase(text, "disconnected") || equalsIgnoringCase(text, "none"))
        return DeviceModel::None;
    return lookUp(kModelNames, text);
}

std::optional<ConnectionType> parseCliConnection(std::string_view text) {
    if (equalsIgnoringCase(text, "bluetooth"))
        return ConnectionType::Bluetooth;
    return lookUp(kConnectionNames, text);
}

std::optional<BatteryStatus> parseCliBattery(std::string_view text) {
    return lookUp(kBatteryNames, text);
}

const char* reportTextName(DeviceModel model) {
    switch (model) {
    case DeviceModel::None:
        return "NON";
    case DeviceModel::DS3:
        return "DS3";
    case DeviceModel::DS4:
        return "DS4";
    case DeviceModel::Generic:
        return "GEN";
    }
    return "UNK";
}

const char* reportTextName(SlotState state) {
    switch (state) {
    case SlotState::Disconnected:
        return "DISCONNECTED";
    case SlotState::Reserved:
        return "RESERVED";
    case SlotState::Connected:
        return "CONNECTED";
    }
    return "UNKNOWN";
}

const char* reportTextName(ConnectionType type) {
    switch (type) {
    case ConnectionType::None:
        return " NONE";
    case ConnectionType::Usb:
        return " USB";
    case ConnectionType::Bluetooth:
        return " BTD";
    }
    return " UNK";
}

const char* reportTextName(BatteryStatus status) {
    switch (status) {
    case BatteryStatus::None:
        return "NONE";
    case BatteryStatus::Dying:
        return "DYING";
    case BatteryStatus::Low:
        return "LOW";
    case BatteryStatus::Medium:
        return "MED";
    case BatteryStatus::High:
        return "HIGH";
    case BatteryStatus::Full:
        return "FULL";
    case BatteryStatus::Charging:
        return "CHARGING";
    case BatteryStatus::Charged:
        return "CHARGED";
    }
    return "UNKNOWN";
}

const char* portListTag(SlotState state, ConnectionType type) {
    if (state == SlotState::Reserved)
        return "RES";
    switch (type) {
    case ConnectionType::Usb:
        return "USB";
    case ConnectionType::Bluetooth:
        return "BTH";
    default:
        return "NOC";
    }
}

const char* portListTag(DeviceModel model) {
    switch (model) {
    case DeviceModel::DS3:
        return "DS3";
    case DeviceModel::DS4:
        return "DS4";
    default:
        return "PAD";
    }
}

} // namespace nem
