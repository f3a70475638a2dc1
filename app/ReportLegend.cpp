#include "ReportLegend.h"

#include "PadRecords.h"
#include "ProtocolNames.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>

namespace nem {

namespace {

constexpr std::string_view padLine = "Pad n";
constexpr std::string_view headerLine = "Type: … State: … Battery: …";
constexpr std::string_view timingLine = "TS: … UPD: … DT: …";
constexpr std::string_view sticksLine = "LS: … RS: …";
constexpr std::string_view dpadLine = "DPAD: … SELECT: … PS: …";
constexpr std::string_view buttonsLine = "X: O: S: T: L1: L2: R1: R2:";
constexpr std::string_view rawLine = "Accel: … Gyro: … (raw view)";
constexpr std::string_view ds3Line = "Orientation: … (raw view, DS3)";
constexpr std::string_view ds4Line = "Quaternion: … (raw view, DS4)";
constexpr std::string_view touchLine = "T0 (1): … (raw view, DS4)";
constexpr std::string_view trackedLine = "Tracked 0: … (raw view, DS4)";
constexpr std::string_view accLine = "Acc(n): … (statistics view)";
constexpr std::string_view gyrLine = "Gyr(n): … (statistics view)";
constexpr std::string_view matrixLine = "three rows of three (statistics view)";
constexpr std::string_view anyLine = "any line";

constexpr std::string_view pressure = "0 to 1";
constexpr std::string_view pressed = "0 or 1";
constexpr std::string_view deflection = "-1 to +1";
constexpr std::string_view touchUnits = "touchpad units";

constexpr ReportLegendEntry kLegend[] = {
    {padLine, "", "Pad",
     "The controller slot this box shows, numbered 0 to 3 as the protocol numbers them; the boxes "
     "under \"Refresh infos\" and \"Request data\" count the same slots 1 to 4",
     ""},
    {headerLine, "", "Type:",
     "Controller model: DS3, DS4, GEN (a generic pad), NON (no controller), UNK (a number the "
     "protocol does not name)",
     ""},
    {headerLine, "", "State:",
     "Slot state: CONNECTED, RESERVED (taken, no controller reporting yet), DISCONNECTED, UNKNOWN "
     "(a number the protocol does not name)",
     ""},
    {headerLine, "", "PacketNum:",
     "The server's packet number of this report: one more per report, so a jump means reports "
     "lost on the way",
     "count"},
    {headerLine, "", "Addr:",
     "The controller's MAC address, then how it is connected: USB, BTD (Bluetooth), NONE, UNK (a "
     "number the protocol does not name)",
     ""},
    {headerLine, "", "Battery:",
     "Battery: DYING, LOW, MED, HIGH, FULL, CHARGING, CHARGED, NONE (none, or not told), UNKNOWN",
     ""},
    {timingLine, "", "TS:", "Timestamp: when the server says this report's motion was sampled",
     "s"},
    {timingLine, "", "UPD:",
     "Update rate: reports a second, from the mean of the last 64 timestamp steps (60.000 until "
     "two reports came)",
     "Hz"},
    {timingLine, "", "DT:", "Time between reports, by their timestamps, over the last 64 reports",
     "ms"},
    {timingLine, "DT", "Min", "The shortest step", "ms"},
    {timingLine, "DT", "Max", "The longest step", "ms"},
    {timingLine, "DT", "Avg", "The mean step", "ms"},
    {sticksLine, "", "LS:", "Left stick", ""},
    {sticksLine, "LS", "X", "Sideways: -1 at one end, +1 at the other (stick byte 0, 255)",
     deflection},
    {sticksLine, "LS", "Y", "Forward and back, likewise", deflection},
    {sticksLine, "LS", "B", "The stick pushed in as a button (L3): 1.00 pressed, 0.00 not",
     pressed},
    {sticksLine, "", "RS:", "Right stick", ""},
    {sticksLine, "RS", "X", "Sideways, as the left stick's", deflection},
    {sticksLine, "RS", "Y", "Forward and back, as the left stick's", deflection},
    {sticksLine, "RS", "B", "The stick pushed in as a button (R3): 1.00 pressed, 0.00 not",
     pressed},
    {dpadLine, "", "DPAD:", "Direction pad: how hard each direction is pressed", ""},
    {dpadLine, "DPAD", "U", "Up", pressure},
    {dpadLine, "DPAD", "D", "Down", pressure},
    {dpadLine, "DPAD", "L", "Left", pressure},
    {dpadLine, "DPAD", "R", "Right", pressure},
    {dpadLine, "", "SELECT:", "Select button (Share on a DS4): 1.00 pressed", pressed},
    {dpadLine, "", "START:", "Start button (Options on a DS4): 1.00 pressed", pressed},
    {dpadLine, "", "PS:", "PS (home) button: 1.00 pressed", pressed},
    {buttonsLine, "", "X:",
     "Cross: how hard it is pressed; held at 0.40 or more it resets the slot's orientation and "
     "angles",
     pressure},
    {buttonsLine, "", "O:", "Circle: how hard it is pressed", pressure},
    {buttonsLine, "", "S:", "Square: how hard it is pressed", pressure},
    {buttonsLine, "", "T:", "Triangle: how hard it is pressed", pressure},
    {buttonsLine, "", "L1:", "Left shoulder button: how hard it is pressed", pressure},
    {buttonsLine, "", "L2:", "Left trigger: how far it is pulled", pressure},
    {buttonsLine, "", "R1:", "Right shoulder button: how hard it is pressed", pressure},
    {buttonsLine, "", "R2:", "Right trigger: how far it is pulled", pressure},
    {rawLine, "", "Accel:",
     "Accelerometer as received: about 1 g in all while the controller rests, (0, -1, 0) lying "
     "flat face up",
     "g"},
    {rawLine, "Accel", "X", "Along the controller's x axis", "g"},
    {rawLine, "Accel", "Y", "Along its y axis", "g"},
    {rawLine, "Accel", "Z", "Along its z axis", "g"},
    {rawLine, "", "Gyro:", "Gyroscope as received: how fast the controller turns", "°/s"},
    {rawLine, "Gyro", "P", "Pitch rate", "°/s"},
    {rawLine, "Gyro", "Y", "Yaw rate", "°/s"},
    {rawLine, "Gyro", "R", "Roll rate", "°/s"},
    {ds3Line, "",
     "Orientation:", "A DS3's orientation, estimated from gravity and its yaw gyroscope", ""},
    {ds3Line, "Orientation", "Pitch", "Pitch", "°"},
    {ds3Line, "Orientation", "Yaw", "Yaw (heading)", "°"},
    {ds3Line, "Orientation", "Roll", "Roll", "°"},
    {ds4Line, "", "Quaternion:",
     "A DS4's orientation from the motion filter, as a unit quaternion x, y, z, w relative to the "
     "start pose (0, 0, 0, 1 at the start)",
     ""},
    {ds4Line, "", "Beta:",
     "The filter's gain: how hard it pulls the orientation towards gravity; 10 after a reset, "
     "falling towards 0.1",
     ""},
    {touchLine, "", "T0",
     "Touch contact 0 as received: (1) a finger down or (0) not, its id in hexadecimal, then x "
     "(0 to 1919) and y (0 to 941)",
     touchUnits},
    {touchLine, "", "T1", "Touch contact 1, likewise", touchUnits},
    {trackedLine, "", "Tracked",
     "The two contacts the touchpad canvas follows, 0 with blue dots and 1 with red: id (0xFF: "
     "none), last x and y, and in parentheses how far it moved since the report before",
     touchUnits},
    {accLine, "", "Acc(n):",
     "Mean acceleration X, Y, Z over the n reports of the last tick (about 16 ms), X and Z with "
     "their signs turned as displayed",
     "g"},
    {accLine, "", "val:", "Length of that mean acceleration", "g"},
    {accLine, "", "spd:", "Change of that length since the tick before", "g"},
    {accLine, "", "vert:",
     "Two tilt figures of the latest report: how much of gravity lies across the controller, "
     "then minus the sine of its elevation",
     deflection},
    {gyrLine, "", "Gyr(n):", "Mean turn rates pitch, yaw, roll over the same n reports", "°/s"},
    {gyrLine, "",
     "angle:", "Pitch, yaw and roll turned through since the start or the last reset (Cross)", "°"},
    {matrixLine, "", "",
     "The orientation as a rotation matrix, row by row, mirrored in x and y as displayed", ""},
    {anyLine, "", "nan", "Not a number: the server sent a NaN float", ""},
    {anyLine, "", "inf", "Infinite: the server sent an infinite float", ""},
};

// Whether `word` is a name the report prints for some value of the field's byte.
template <typename Enum> bool namesAValue(std::string_view word) {
    for (unsigned value = 0; value <= 0xFF; ++value) {
        std::string_view name = reportTextName(static_cast<Enum>(value));
        if (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        if (name == word)
            return true;
    }
    return false;
}

bool namesAValueOf(std::string_view field, std::string_view word) {
    if (field == "Type")
        return namesAValue<DeviceModel>(word);
    if (field == "State")
        return namesAValue<SlotState>(word);
    if (field == "Addr")
        return namesAValue<ConnectionType>(word);
    if (field == "Battery")
        return namesAValue<BatteryStatus>(word);
    return false;
}

const ReportLegendEntry* find(std::string_view field, std::string_view label, bool fieldLabel) {
    for (const ReportLegendEntry& entry : kLegend) {
        if (entry.field == field && legendLabel(entry.label) == label &&
            entry.label.ends_with(':') == fieldLabel)
            return &entry;
    }
    return nullptr;
}

} // namespace

std::span<const ReportLegendEntry> reportLegend() {
    return kLegend;
}

std::string legendLabel(std::string_view word) {
    if (word.starts_with('('))
        word.remove_prefix(1);
    if (word.ends_with(':'))
        word.remove_suffix(1);
    std::string label(word);
    // A count in parentheses: "Acc(12)" reads as "Acc(n)".
    const std::size_t open = label.find('(');
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (open != std::string::npos && open > 0 && label.size() > open + 2 && label.back() == ')' &&
        std::all_of(label.begin() + static_cast<std::ptrdiff_t>(open) + 1, label.end() - 1,
                    isDigit))
        label = label.substr(0, open) + "(n)";
    return label;
}

const ReportLegendEntry* reportLegendEntry(std::string_view field, std::string_view word) {
    const bool fieldLabel = word.ends_with(':');
    std::string label = legendLabel(word);
    if (fieldLabel)
        return find("", label, true);
    if (namesAValueOf(field, label))
        return find("", field, true);
    if (const ReportLegendEntry* entry = find(field, label, false))
        return entry;
    // A value's sign and a closing parenthesis are not the word: "-nan" and "+inf)" are nan and
    // inf.
    if (label.starts_with('-') || label.starts_with('+'))
        label.erase(0, 1);
    if (label.ends_with(')'))
        label.pop_back();
    return find("", label, false);
}

} // namespace nem
