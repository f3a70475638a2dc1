#pragma once
// The two records that leave the protocol layer. Their in-memory image is the wire image: a
// received datagram is copied into them with one block copy, and nothing here enforces invariants.

#include "ProtocolConstants.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the records mirror little-endian wire images byte for byte");

namespace nem {

enum class SlotState : std::uint8_t { Disconnected = 0, Reserved = 1, Connected = 2 };
enum class DeviceModel : std::uint8_t { None = 0, DS3 = 1, DS4 = 2, Generic = 3 };
enum class ConnectionType : std::uint8_t { None = 0, Usb = 1, Bluetooth = 2 };
enum class BatteryStatus : std::uint8_t {
    None = 0,
    Dying = 1,
    Low = 2,
    Medium = 3,
    High = 4,
    Full = 5,
    Charging = 0xEE,
    Charged = 0xEF,
};
// The enumerated bytes may hold values with no name; they are carried unchanged.

struct PadPortInfo {
    std::uint8_t slot;
    SlotState slotState;
    DeviceModel deviceModel;
    ConnectionType connectionType;
    std::uint8_t macAddress[6]; // first octet first
    BatteryStatus batteryStatus;
    std::uint8_t reserved;
};

struct TouchContact {
    std::uint8_t active; // non-zero while a finger is down
    std::uint8_t id;
    std::uint16_t x; // touchpad units, 0..1919
    std::uint16_t y; // touchpad units, 0..941
};

struct PadReportData {
    // Bytes 0..11 are laid out exactly as PadPortInfo.
    std::uint8_t slot;
    SlotState slotState;
    DeviceModel deviceModel;
    ConnectionType connectionType;
    std::uint8_t macAddress[6];
    BatteryStatus batteryStatus;
    std::uint8_t reserved;

    std::uint32_t packetNumber;
    std::uint8_t buttons1;    // bit 0 Select, 1 L3, 2 R3, 3 Start
    std::uint8_t buttons2;    // carried, not interpreted
    std::uint8_t homeButton;  // bit 0
    std::uint8_t touchButton; // bit 0: touch surface pressed down
    std::uint8_t leftStickX;  // 0..255, centre 127
    std::uint8_t leftStickY;
    std::uint8_t rightStickX;
    std::uint8_t rightStickY;
    std::uint8_t analogDpadLeft; // pressures 0..255
    std::uint8_t analogDpadDown;
    std::uint8_t analogDpadRight;
    std::uint8_t analogDpadUp;
    std::uint8_t analogSquare;
    std::uint8_t analogCross;
    std::uint8_t analogCircle;
    std::uint8_t analogTriangle;
    std::uint8_t analogR1;
    std::uint8_t analogL1;
    std::uint8_t analogR2;
    std::uint8_t analogL2;
    TouchContact touches[2];
    std::uint64_t motionTimestamp; // microseconds
    float accelX;                  // g
    float accelY;                  // g
    float accelZ;                  // g
    float gyroPitch;               // degrees per second
    float gyroYaw;                 // degrees per second
    float gyroRoll;                // degrees per second
};

// Where record fields sit, for code that reads or alters a record inside a message image.
inline constexpr std::size_t kPacketNumberOffset = offsetof(PadReportData, packetNumber);
inline constexpr std::size_t kMotionTimestampOffset = offsetof(PadReportData, motionTimestamp);
inline constexpr std::size_t kRecordMacOffset = offsetof(PadPortInfo, macAddress);

// The layout proof: any padding or reordering would break the block copies.
static_assert(sizeof(PadPortInfo) == 12 && alignof(PadPortInfo) == 1);
static_assert(offsetof(PadPortInfo, slot) == 0 && offsetof(PadPortInfo, slotState) == 1);
static_assert(offsetof(PadPortInfo, deviceModel) == 2);
static_assert(offsetof(PadPortInfo, connectionType) == 3);
static_assert(offsetof(PadPortInfo, macAddress) == 4);
static_assert(offsetof(PadPortInfo, batteryStatus) == 10);
static_assert(offsetof(PadPortInfo, reserved) == 11);

static_assert(sizeof(TouchContact) == 6);
static_assert(offsetof(TouchContact, active) == 0 && offsetof(TouchContact, id) == 1);
static_assert(offsetof(TouchContact, x) == 2 && offsetof(TouchContact, y) == 4);

static_assert(sizeof(PadReportData) == 80);
static_assert(offsetof(PadReportData, slot) == 0 && offsetof(PadReportData, slotState) == 1);
static_assert(offsetof(PadReportData, deviceModel) == 2);
static_assert(offsetof(PadReportData, connectionType) == 3);
static_assert(offsetof(PadReportData, macAddress) == 4);
static_assert(offsetof(PadReportData, batteryStatus) == 10);
static_assert(offsetof(PadReportData, reserved) == 11);
static_assert(offsetof(PadReportData, packetNumber) == 12);
static_assert(offsetof(PadReportData, buttons1) == 16 && offsetof(PadReportData, buttons2) == 17);
static_assert(offsetof(PadReportData, homeButton) == 18);
static_assert(offsetof(PadReportData, touchButton) == 19);
static_assert(offsetof(PadReportData, leftStickX) == 20);
static_assert(offsetof(PadReportData, leftStickY) == 21);
static_assert(offsetof(PadReportData, rightStickX) == 22);
static_assert(offsetof(PadReportData, rightStickY) == 23);
static_assert(offsetof(PadReportData, analogDpadLeft) == 24);
static_assert(offsetof(PadReportData, analogDpadDown) == 25);
static_assert(offsetof(PadReportData, analogDpadRight) == 26);
static_assert(offsetof(PadReportData, analogDpadUp) == 27);
static_assert(offsetof(PadReportData, analogSquare) == 28);
static_assert(offsetof(PadReportData, analogCross) == 29);
static_assert(offsetof(PadReportData, analogCircle) == 30);
static_assert(offsetof(PadReportData, analogTriangle) == 31);
static_assert(offsetof(PadReportData, analogR1) == 32 && offsetof(PadReportData, analogL1) == 33);
static_assert(offsetof(PadReportData, analogR2) == 34 && offsetof(PadReportData, analogL2) == 35);
static_assert(offsetof(PadReportData, touches) == 36);
static_assert(offsetof(PadReportData, touches) + sizeof(TouchContact) == 42);
static_assert(offsetof(PadReportData, motionTimestamp) == 48);
static_assert(offsetof(PadReportData, accelX) == 56 && offsetof(PadReportData, accelY) == 60);
static_assert(offsetof(PadReportData, accelZ) == 64);
static_assert(offsetof(PadReportData, gyroPitch) == 68);
static_assert(offsetof(PadReportData, gyroYaw) == 72 && offsetof(PadReportData, gyroRoll) == 76);

static_assert(std::is_trivially_copyable_v<PadPortInfo> && std::is_standard_layout_v<PadPortInfo>);
static_assert(std::is_trivially_copyable_v<PadReportData> &&
              std::is_standard_layout_v<PadReportData>);

} // namespace nem
