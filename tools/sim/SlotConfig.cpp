#include "SlotConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

SlotConfigs defaultSlotConfigs() {
    SlotConfigs slots;
    slots[0] = {DeviceModel::DS4,
                ConnectionType::Usb,
                {0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A},
                BatteryStatus::Charging,
                250.0};
    slots[1] = {DeviceModel::DS3,
                ConnectionType::Bluetooth,
                {0x00, 0x1B, 0xFB, 0x47, 0x9D, 0x23},
                BatteryStatus::High,
                50.0};
    slots[2] = {DeviceModel::DS4,
                ConnectionType::Bluetooth,
                {0x1C, 0xA0, 0xB8, 0xD5, 0x3E, 0x77},
                BatteryStatus::Medium,
                600.0};
    slots[3] = {DeviceModel::None,
                ConnectionType::Usb,
                {0x70, 0x20, 0x84, 0x0F, 0xC6, 0x58},
                BatteryStatus::Full,
                250.0};
    return slots;
}

PadPortInfo portInfoOf(std::uint8_t slot, const SlotConfig& config) {
    PadPortInfo info{};
    info.slot = slot;
    if (!config.connected()) {
        info.slotState = SlotState::Disconnected;
        return info;
    }
    info.slotState = SlotState::Connected;
    info.deviceModel = config.model;
    info.connectionType = config.connection;
    std::copy(config.mac.begin(), config.mac.end(), info.macAddress);
    info.batteryStatus = config.battery;
    return info;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const std::pair<Enum, std::string_view> (&table)[N],
                           std::string_view text) {
    for (const auto& [value, name] : table)
        if (equalsIgnoringCase(name, text))
            return value;
    return std::nullopt;
}

template <typename Enum, std::size_t N>
std::string_view nameOf(const std::pair<Enum, std::string_view> (&table)[N], Enum value) {
    for (const auto& [candidate, name] : table)
        if (candidate == value)
            return name;
    return "unknown";
}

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

} // namespace

std::optional<MacAddress> parseMacAddress(std::string_view text) {
    // Six two-digit octets with one separator between each: 17 characters.
    if (text.size() != 17)
        return std::nullopt;
    MacAddress mac{};
    for (std::size_t octet = 0; octet < mac.size(); ++octet) {
        const std::size_t at = octet * 3;
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        if (octet + 1 < mac.size() && text[at + 2] != ':' && text[at + 2] != '-')
            return std::nullopt;
        mac[octet] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

std::string formatMacAddress(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string_view modelName(DeviceModel model) {
    return nameOf(kModelNames, model);
}
std::string_view connectionName(ConnectionType connection) {
    return nameOf(kConnectionNames, connection);
}
std::string_view batteryName(BatteryStatus battery) {
    return nameOf(kBatteryNames, battery);
}

std::optional<DeviceModel> parseModelName(std::string_view text) {
    if (equalsIgnoringCase(text, "disconnected") || equalsIgnoringCase(text, "none"))
        return DeviceModel::None;
    return lookUp(kModelNames, text);
}

std::optional<ConnectionType> parseConnectionName(std::string_view text) {
    if (equalsIgnoringCase(text, "bluetooth"))
        return ConnectionType::Bluetooth;
    return lookUp(kConnectionNames, text);
}

std::optional<BatteryStatus> parseBatteryName(std::string_view text) {
    return lookUp(kBatteryNames, text);
}

std::string describeSlot(std::uint8_t slot, const SlotConfig& config) {
    std::string line = "slot " + std::to_string(slot) + ": ";
    if (!config.connected())
        return line + "disconnected";
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", config.rateHz);
    line += modelName(config.model);
    line += ' ';
    line += connectionName(config.connection);
    line += ' ';
    line += formatMacAddress(config.mac);
    line += ' ';
    line += batteryName(config.battery);
    line += ' ';
    line += rate;
    return line;
}

std::string_view stateName(SlotState state) {
    switch (state) {
    case SlotState::Disconnected:
        return "disconnected";
    case SlotState::Reserved:
        return "reserved";
    case SlotState::Connected:
        return "connected";
    }
    return "unknown";
}
