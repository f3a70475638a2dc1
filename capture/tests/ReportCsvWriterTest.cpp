// The CSV a spreadsheet or pandas reads: a header row, one row per report with one field per
// column, CRLF line ends, times with all their microseconds and floats that read back exactly.

#include "ReportCsvWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

// Separators found n times give n + 1 parts, and empty parts are kept: "a,,b" split at "," gives
// "a", "" and "b". Text that ends with the separator therefore ends in an empty part. The
// separator must not be empty, because find would then return start each time and the loop would
// never end.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Column name to field, for one data row.
std::string field(const std::vector<std::string>& header, const std::vector<std::string>& row,
                  const std::string& name) {
    // The header position picks the field, so a row shorter than its header makes at() throw
    // instead of reading past the end.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name)
            return row.at(i);
    // ADD_FAILURE records the failure but does not leave the function, so an empty string is still
    // returned to the caller.
    ADD_FAILURE() << "no column " << name;
    return {};
}

PadReportData turningReport() {
    PadReportData r{};
    r.slot = 3;
    r.slotState = SlotState::Connected;
    r.deviceModel = DeviceModel::DS4;
    r.connectionType = ConnectionType::Bluetooth;
    const std::uint8_t mac[6] = {0xAC, 0x01, 0x02, 0x03, 0x04, 0xFE};
    std::copy(mac, mac + 6, r.macAddress);
    r.batteryStatus = BatteryStatus::Charging;
    // Above 2,147,483,647, so a signed 32-bit conversion on the way to the text would show up as a
    // different number.
    r.packetNumber = 4'000'000'000u;
    r.buttons1 = 0x09;
    r.leftStickX = 255;
    r.rightStickY = 1;
    r.analogR2 = 200;
    r.touches[1] = TouchContact{1, 7, 1919, 941};
    // Beyond the signed 64-bit maximum of 9,223,372,036,854,775,807, and not exactly representable
    // as a double either.
    r.motionTimestamp = 18'446'744'073'709'551'000u;
    r.accelX = 0.1f;
    r.accelY = -1.0f;
    // Fixed notation with six decimals would turn this into 0.000000, which could not read back as
    // the same float.
    r.accelZ = 1e-7f;
    r.gyroPitch = 123.456f;
    r.gyroYaw = -0.000001f;
    r.gyroRoll = 3.4e38f;
    return r;
}

TEST(ReportCsvWriter, OneRowPerReportUnderAHeaderWithCrlfLineEnds) {
    std::ostringstream out;
    ReportCsvWriter writer(out);
    writer.write(1'734'400'000'123'456, turningReport());
    writer.write(1'734'400'000'127'456, PadReportData{});

    const std::string text = out.str();
    // Must stop the test here: with fewer than two characters, size() - 2 below would wrap around
    // and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines = split(text, "\r\n");
    // The text ends in CRLF, so split leaves an empty last part; without dropping it the count
    // would be four, not the header and two rows.
    lines.pop_back(); // after the last line end
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "no bare line feeds";
    const std::vector<std::string> header = split(lines[0], ",");
    EXPECT_EQ(lines[0], ReportCsvWriter::headerRow());
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(split(lines[i], ",").size(), header.size()) << "row " << i;

    const std::vector<std::string> row = split(lines[1], ",");
    EXPECT_EQ(field(header, row, "arrival_time_s"), "1734400000.123456");
    EXPECT_EQ(field(header, row, "slot"), "3");
    EXPECT_EQ(field(header, row, "packet_number"), "4000000000");
    EXPECT_EQ(field(header, row, "motion_timestamp_us"), "18446744073709551000");
    EXPECT_EQ(field(header, row, "left_stick_x"), "255");
    EXPECT_EQ(field(header, row, "right_stick_y"), "1");
    EXPECT_EQ(field(header, row, "buttons1"), "9");
    EXPECT_EQ(field(header, row, "r2"), "200");
    EXPECT_EQ(field(header, row, "touch1_active"), "1");
    EXPECT_EQ(field(header, row, "touch1_id"), "7");
    EXPECT_EQ(field(header, row, "touch1_x"), "1919");
    EXPECT_EQ(field(header, row, "touch1_y"), "941");
    // The enum is expected as its decimal number, not as a name.
    EXPECT_EQ(field(header, row, "battery_status"), "238");
    EXPECT_EQ(field(header, row, "mac_address"), "AC:01:02:03:04:FE");
    EXPECT_EQ(field(split(lines[0], ","), split(lines[2], ","), "arrival_time_s"),
              "1734400000.127456");

    // Every motion value reads back as the very float that was sent.
    const PadReportData sent = turningReport();
    const std::pair<const char*, float> motion[] = {
        {"accel_x_g", sent.accelX},     {"accel_y_g", sent.accelY},
        {"accel_z_g", sent.accelZ},     {"gyro_pitch_dps", sent.gyroPitch},
        {"gyro_yaw_dps", sent.gyroYaw}, {"gyro_roll_dps", sent.gyroRoll}};
    // The comparison is exact, with no tolerance, and strtof parses straight to float, so a value
    // written with too few digits fails.
    for (const auto& [name, value] : motion)
        EXPECT_EQ(std::strtof(field(header, row, name).c_str(), nullptr), value) << name;
}

// The name becomes part of the test's name, so it must be unique among the cases and hold only
// letters and digits.
struct TimeCase {
    const char* name;
    std::int64_t microseconds;
    const char* text;
};

class ArrivalTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ArrivalTimeText, KeepsEveryMicrosecond) {
    std::ostringstream out;
    ReportCsvWriter writer(out);
    writer.write(GetParam().microseconds, PadReportData{});
    const std::vector<std::string> lines = split(out.str(), "\r\n");
    EXPECT_EQ(split(lines.at(1), ",").at(0), GetParam().text);
}

// Splitting -1,500,000 by 1,000,000 gives -1 and a remainder of -500,000, so the sign may appear
// only once, in front. For 1, the remainder needs padding to six digits.
INSTANTIATE_TEST_SUITE_P(Times, ArrivalTimeText,
                         ::testing::Values(TimeCase{"Zero", 0, "0.000000"},
                                           TimeCase{"OneMicrosecondLeadingZerosKept", 1,
                                                    "0.000001"},
                                           TimeCase{"WholeSecond", 5'000'000, "5.000000"},
                                           TimeCase{"BeforeTheEpoch", -1'500'000, "-1.500000"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
