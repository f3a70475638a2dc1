/*
 * Turns controller reports into lines of CSV text and hands them to an output stream. The
 * constructor sends the header built from kColumns; each write then builds a whole line in the
 * reused row member and passes it on in one insertion. The append helpers each leave a comma
 * behind, and the code around them relies on that when it overwrites or drops the last character.
 * The column names and the order of the appends in write are two separate lists that have to
 * agree.
 */
#include "ReportCsvWriter.h"

#include <array>
#include <charconv>
#include <string_view>

namespace nem {

namespace {

// One name per field that write appends, in the same order: 4 leading fields, 20 bytes, 4 for each
// of two touches, 6 floats, 4 enums and the address make 43. A field added in write needs its name
// at the same place here, or the later columns shift under wrong headings.
constexpr std::array<std::string_view, 43> kColumns{"arrival_time_s",
                                                    "slot",
                                                    "packet_number",
                                                    "motion_timestamp_us",
                                                    "left_stick_x",
                                                    "left_stick_y",
                                                    "right_stick_x",
                                                    "right_stick_y",
                                                    "buttons1",
                                                    "buttons2",
                                                    "home_button",
                                                    "touch_button",
                                                    "dpad_left",
                                                    "dpad_down",
                                                    "dpad_right",
                                                    "dpad_up",
                                                    "square",
                                                    "cross",
                                                    "circle",
                                                    "triangle",
                                                    "r1",
                                                    "l1",
                                                    "r2",
                                                    "l2",
                                                    "touch0_active",
                                                    "touch0_id",
                                                    "touch0_x",
                                                    "touch0_y",
                                                    "touch1_active",
                                                    "touch1_id",
                                                    "touch1_x",
                                                    "touch1_y",
                                                    "accel_x_g",
                                                    "accel_y_g",
                                                    "accel_z_g",
                                                    "gyro_pitch_dps",
                                                    "gyro_yaw_dps",
                                                    "gyro_roll_dps",
                                                    "slot_state",
                                                    "device_model",
                                                    "connection_type",
                                                    "battery_status",
                                                    "mac_address"};

// The 32 characters hold a 64-bit integer (at most 20) as well as a float's shortest text, so the
// error code of to_chars is not looked at.
void appendNumber(std::string& row, auto value) {
    std::array<char, 32> text;
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    row.append(text.data(), end);
    row += ',';
}

void appendByte(std::string& row, std::uint8_t value) {
    appendNumber(row, unsigned{value});
}

// Writes the number behind the enum, so a value without an enumerator still fills its column.
template <typename Enum> void appendEnum(std::string& row, Enum value) {
    appendByte(row, static_cast<std::uint8_t>(value));
}

} // namespace

std::string ReportCsvWriter::headerRow() {
    std::string header;
    for (const std::string_view column : kColumns) {
        header += column;
        header += ',';
    }
    // Drops the comma after the last name, which would otherwise read as a 44th, empty column.
    header.pop_back();
    return header;
}

ReportCsvWriter::ReportCsvWriter(std::ostream& out_) : out(out_) {
    out << headerRow() << "\r\n";
}

void ReportCsvWriter::write(std::int64_t arrivalTime, const PadReportData& r) {
    row.clear();
    // Seconds with all six decimals, so the column sorts and subtracts without losing microseconds.
    const std::uint64_t magnitude = arrivalTime < 0 ? 0 - static_cast<std::uint64_t>(arrivalTime)
                                                    : static_cast<std::uint64_t>(arrivalTime);
    // The sign is written on its own because the whole seconds can be 0: -1 becomes -0.000001. The
    // unsigned negation above also holds for the smallest int64, whose positive counterpart does
    // not fit an int64.
    if (arrivalTime < 0)
        row += '-';
    appendNumber(row, magnitude / 1'000'000);
    // Turns the comma left by appendNumber into the decimal point.
    row.back() = '.';
    const std::string micros = std::to_string(magnitude % 1'000'000);
    // The remainder is below 1'000'000, so it has at most six digits and the count cannot wrap:
    // 1'700'000'000'000'042 leaves 42, gets four zeros and ends as 1700000000.000042.
    row.append(6 - micros.size(), '0');
    row += micros;
    row += ',';

    appendByte(row, r.slot);
    appendNumber(row, r.packetNumber);
    appendNumber(row, r.motionTimestamp);
    for (const std::uint8_t value :
         {r.leftStickX,      r.leftStickY,   r.rightStickX,  r.rightStickY,    r.buttons1,
          r.buttons2,        r.homeButton,   r.touchButton,  r.analogDpadLeft, r.analogDpadDown,
          r.analogDpadRight, r.analogDpadUp, r.analogSquare, r.analogCross,    r.analogCircle,
          r.analogTriangle,  r.analogR1,     r.analogL1,     r.analogR2,       r.analogL2})
        appendByte(row, value);
    // An inactive contact still gets its four fields, so the columns after it keep their places.
    for (const TouchContact& touch : r.touches) {
        appendByte(row, touch.active);
        appendByte(row, touch.id);
        appendNumber(row, touch.x);
        appendNumber(row, touch.y);
    }
    // Shortest text that reads back as the same float.
    for (const float value : {r.accelX, r.accelY, r.accelZ, r.gyroPitch, r.gyroYaw, r.gyroRoll})
        appendNumber(row, value);
    appendEnum(row, r.slotState);
    appendEnum(row, r.deviceModel);
    appendEnum(row, r.connectionType);
    appendEnum(row, r.batteryStatus);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const std::uint8_t octet : r.macAddress) {
        row += kHex[octet >> 4];
        row += kHex[octet & 0x0F];
        row += ':';
    }
    // The colon after the last octet becomes the carriage return of the line end.
    row.back() = '\r';
    row += '\n';
    // The stream's state is not checked here; ReportCsvRecorder tests it right after this call to
    // count the row.
    out << row;
}

} // namespace nem
