// What live mode prints for a known moment: the table row, the JSON object, and the orientation
// angles of a known rotation.

#include "LiveView.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace nem;

namespace {

LiveFrame oneSlotFrame() {
    LiveSlot slot;
    slot.slot = 2; // shown as 3
    PadPortInfo info{};
    info.slot = 2;
    info.slotState = SlotState::Connected;
    info.deviceModel = DeviceModel::DS4;
    info.connectionType = ConnectionType::Bluetooth;
    info.batteryStatus = BatteryStatus::Charging;
    const std::uint8_t mac[6] = {0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A};
    std::copy(std::begin(mac), std::end(mac), info.macAddress);
    slot.portInfo = info;
    slot.reporting = true;
    slot.accelMagnitude = 0.998;
    slot.orientation = std::array<double, 3>{10.0, -45.0, 3.0};
    slot.link.received = 1200;
    slot.link.lost = 7;
    slot.link.duplicated = 2;
    slot.link.reordered = 1;
    slot.link.notRequested = 4;
    slot.link.arrivalRate = 599.6;
    slot.link.timestampRate = 600.0;
    slot.link.jitterMeanDeviation = 410.0;
    LiveFrame frame;
    frame.elapsed = 2.0;
    frame.slots = {slot};
    frame.discarded[static_cast<std::size_t>(DiscardReason::BadCrc)] = 3;
    return frame;
}

TEST(LiveTable, RowShowsWindowSlotNumberIdentityFiguresAndDiscards) {
    const std::vector<std::string> lines = liveTableLines(oneSlotFrame());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "3    ds4     bt   charging    599.6    600.0      7     2     1  0.41ms "
                        "    4  1.00    +10   -45    +3");
    EXPECT_EQ(lines[1], "discarded: bad-crc 3");
    // The header's columns line up with the row's.
    EXPECT_EQ(liveTableHeader().find("rate Hz"), lines[0].find("599.6") - 2);
}

TEST(LiveTable, SlotWithoutPortInformationOrReportsShowsDashes) {
    LiveFrame frame;
    frame.slots.push_back(LiveSlot{});
    const std::vector<std::string> lines = liveTableLines(frame);
    EXPECT_EQ(lines[0].substr(0, 24), "1    -       -    -     ");
    EXPECT_EQ(lines[1], "discarded: none");
}

TEST(LiveJson, OneObjectWithEveryDocumentedField) {
    const nlohmann::json line =
        nlohmann::json::parse(liveJsonLine(oneSlotFrame(), {0x7F000001, 26760}));
    EXPECT_EQ(line["type"], "live");
    EXPECT_EQ(line["server"], "127.0.0.1:26760");
    EXPECT_EQ(line["elapsed"], 2.0);
    ASSERT_EQ(line["slots"].size(), 1u);
    const nlohmann::json& slot = line["slots"][0];
    EXPECT_EQ(slot["slot"], 3);
    EXPECT_EQ(slot["state"], "connected");
    EXPECT_EQ(slot["model"], "ds4");
    EXPECT_EQ(slot["connection"], "bt");
    EXPECT_EQ(slot["battery"], "charging");
    EXPECT_EQ(slot["mac"], "4C:B9:9B:2E:61:0A");
    EXPECT_EQ(slot["received"], 1200);
    EXPECT_EQ(slot["lost"], 7);
    EXPECT_EQ(slot["duplicated"], 2);
    EXPECT_EQ(slot["reordered"], 1);
    EXPECT_EQ(slot["notRequested"], 4);
    EXPECT_EQ(slot["arrivalRateHz"], 599.6);
    EXPECT_EQ(slot["timestampRateHz"], 600.0);
    EXPECT_EQ(slot["jitterMeanDeviationUs"], 410.0);
    EXPECT_EQ(slot["accelG"], 0.998);
    EXPECT_EQ(slot["orientationDeg"]["yaw"], -45.0);
    for (const char* field : {"restarts", "timestampFaults", "lastPacketNumber", "jitterP99Us"})
        EXPECT_TRUE(slot.contains(field)) << field;
    EXPECT_EQ(line["discarded"]["bad-crc"], 3);
    EXPECT_EQ(line["discarded"].size(), kDiscardReasonCount);
}

// Row-vector matrix of yaw about y, then pitch about x, then roll about z (roll applied first),
// built independently from the three elementary rotations.
std::array<std::array<double, 3>, 3> rowMatrix(double pitch, double yaw, double roll) {
    using M = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M& a, const M& b) {
        M c{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 3; ++k)
                    c[i][j] += a[i][k] * b[k][j];
        return c;
    };
    const M ry{{{std::cos(yaw), 0, std::sin(yaw)}, {0, 1, 0}, {-std::sin(yaw), 0, std::cos(yaw)}}};
    const M rx{
        {{1, 0, 0}, {0, std::cos(pitch), -std::sin(pitch)}, {0, std::sin(pitch), std::cos(pitch)}}};
    const M rz{
        {{std::cos(roll), -std::sin(roll), 0}, {std::sin(roll), std::cos(roll), 0}, {0, 0, 1}}};
    const M r = mul(mul(ry, rx), rz);
    M transposed{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            transposed[i][j] = r[j][i];
    return transposed;
}

TEST(LiveOrientation, AnglesOfAKnownRotationComeBack) {
    constexpr double kDegree = std::numbers::pi / 180.0;
    for (const auto& [pitch, yaw, roll] :
         {std::array<double, 3>{0, 0, 0}, {20, -70, 10}, {-35, 150, -25}, {60, 5, 80}}) {
        const auto r = rowMatrix(pitch * kDegree, yaw * kDegree, roll * kDegree);
        float m[4][4] = {};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                m[i][j] = static_cast<float>(r[i][j]);
        m[3][3] = 1.0f;
        const std::array<double, 3> angles = anglesOfRowMatrix(m);
        EXPECT_NEAR(angles[0], pitch, 1e-3);
        EXPECT_NEAR(angles[1], yaw, 1e-3);
        EXPECT_NEAR(angles[2], roll, 1e-3);
    }
}

} // namespace
