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
    slot.slot = 2; // shown as 2, as the protocol numbers it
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
    slot.link.jitterAgainstTimestamps = 410.0;
    slot.link.restarts = 3;
    slot.link.outliers = 5;
    slot.link.timestampNotIncreasing = 5;
    slot.link.timestampClockDisagreement = 1;
    slot.handOver = {.count = 1200, .median = 45, .highPercentile = 380};
    LiveFrame frame;
    frame.serverAnswered = true;
    frame.elapsed = 2.0;
    frame.slots = {slot};
    frame.discarded[static_cast<std::size_t>(DiscardReason::BadCrc)] = 3;
    frame.receiveBuffer = {kReceiveBufferBytes, 212'992};
    return frame;
}

TEST(LiveTable, RowShowsProtocolSlotNumberIdentityFiguresAndDiscards) {
    const std::vector<std::string> lines = liveTableLines(oneSlotFrame());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "2    reporting       ds4     bt   charging   599.6   600.0      7     2 "
                        "    1       3    5       6  0.41ms     4  1.00   +10   -45    +3");
    EXPECT_EQ(lines[1], "discarded, slot unknown (a discarded report counts as lost): bad-crc 3");
    // The header's columns line up with the row's.
    const std::string header = liveTableHeader();
    EXPECT_EQ(header.find("rate Hz") + 2, lines[0].find("599.6"));
    EXPECT_EQ(header.find("restart") + 6, lines[0].find(" 3 ") + 1);
}

TEST(LiveTable, SlotWithoutPortInformationOrReportsShowsDashes) {
    LiveFrame frame;
    frame.slots.push_back(LiveSlot{});
    const std::vector<std::string> lines = liveTableLines(frame);
    // The first 35 characters end at the battery's dash, so this covers slot, link, model,
    // connection and battery.
    EXPECT_EQ(lines[0].substr(0, 35), "0    no answer       -       -    -");
    EXPECT_EQ(lines[1], "discarded, slot unknown (a discarded report counts as lost): none");
}

// Each width keeps the link state, both rates and every fault count; a wider one adds the
// identity, then the rest. No line is ever longer than the width, and heads stay over their
// values.
struct WidthCase {
    const char* name;
    std::size_t width;
    std::vector<const char*> shown;
    // Heads that must be absent. They pin down when a column joins: at 88 columns the model is
    // there but the connection is not yet.
    std::vector<const char*> hidden;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside WidthCase.
// Without it a failing case would be printed as raw bytes.
[[maybe_unused]] void PrintTo(const WidthCase& row, std::ostream* out) {
    *out << row.name;
}

class LiveTableWidth : public testing::TestWithParam<WidthCase> {};

TEST_P(LiveTableWidth, FitsAndKeepsTheEssentials) {
    const WidthCase& c = GetParam();
    LiveFrame frame = oneSlotFrame();
    frame.slots.push_back(frame.slots[0]);
    frame.slots[1].slot = 3;
    frame.slots[1].link.silent = true;
    frame.slots[1].link.sinceLastReport = 4'200'000;
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        frame.discarded[reason] = 1'000'000'000 + reason;
    frame.unexpectedVersion = 12;
    const std::string header = liveTableHeader(c.width);
    std::vector<std::string> lines = liveTableLines(frame, c.width);
    lines.insert(lines.begin(), header);
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), c.width) << line;
    for (const char* head : c.shown)
        EXPECT_NE(header.find(head), std::string::npos) << head << " missing from: " << header;
    for (const char* head : c.hidden)
        EXPECT_EQ(header.find(head), std::string::npos) << head << " in: " << header;
    EXPECT_NE(lines[2].find("silent for 4 s"), std::string::npos) << lines[2];
    EXPECT_EQ(header.find("tsfault") + 6, lines[1].find(" 6 ") + 1) << lines[1];
    // Every discard count is there, however the line wraps.
    std::string discards;
    for (std::size_t i = 3; i < lines.size(); ++i)
        discards += lines[i];
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        EXPECT_NE(discards.find(std::to_string(1'000'000'000 + reason)), std::string::npos);
    // The outliers have their column or, where it does not fit, a line.
    const bool outlierColumn = header.find("outl") != std::string::npos;
    EXPECT_EQ(outlierColumn, c.width >= 140) << header;
    EXPECT_EQ(discards.find("outliers, left out of the other counts: slot 2 5, slot 3 5") !=
                  std::string::npos,
              !outlierColumn)
        << discards;
    EXPECT_NE(discards.find("1001 12"), std::string::npos) << discards;
}

const std::vector<const char*> kEssentialHeads = {"slot", "link",  "rate Hz", "ts Hz",   "lost",
                                                  "dup",  "reord", "restart", "tsfault", "jitter"};

// Takes its list by value and appends to that copy, leaving the shared list as it was. Order does
// not matter, since each head is searched for separately.
std::vector<const char*> withEssentials(std::vector<const char*> more) {
    more.insert(more.end(), kEssentialHeads.begin(), kEssentialHeads.end());
    return more;
}

// Each step widens the set: 80 has the essentials, 88 adds the model, 100 the connection and
// unreq, 140 the battery, acceleration and angles. GoogleTest needs the case names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Widths, LiveTableWidth,
    testing::Values(WidthCase{"Columns80", 80, kEssentialHeads, {"model", "conn", "pitch"}},
                    WidthCase{"Columns88", 88, withEssentials({"model"}), {"conn", "battery"}},
                    WidthCase{"Columns100",
                              100,
                              withEssentials({"model", "conn", "unreq"}),
                              {"battery", "pitch"}},
                    WidthCase{"Columns140",
                              140,
                              withEssentials({"model", "conn", "battery", "unreq", "|a| g",
                                              "pitch/yaw/roll deg"}),
                              {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ActivityCase {
    const char* name;
    std::uint64_t received;
    bool silent;
    std::int64_t sinceLastReport; // microseconds
    // Matters while nothing has been received: the first two cases differ in this alone and read
    // "no answer" and "no reports".
    bool serverAnswered;
    const char* shown;
};

[[maybe_unused]] void PrintTo(const ActivityCase& row, std::ostream* out) {
    *out << row.name;
}

class LinkActivity : public testing::TestWithParam<ActivityCase> {};

TEST_P(LinkActivity, SaysWhatTheSlotIsDoing) {
    const ActivityCase& c = GetParam();
    LiveSlot slot;
    slot.link.received = c.received;
    slot.link.silent = c.silent;
    slot.link.sinceLastReport = c.sinceLastReport;
    EXPECT_EQ(linkActivity(slot, c.serverAnswered), c.shown);
}

// Silence is given in whole units: 4'400'000 us reads 4 s, 500'000 us reads 1 s rather than 0, and
// 300'000'000 us, which is 300 s, reads 5 min.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkActivity,
    testing::Values(ActivityCase{"NothingFromTheServer", 0, false, 0, false, "no answer"},
                    ActivityCase{"ServerAnswersButNotForThisSlot", 0, false, 0, true, "no reports"},
                    ActivityCase{"Reporting", 10, false, 4000, true, "reporting"},
                    ActivityCase{"SilentForSeconds", 10, true, 4'400'000, true, "silent for 4 s"},
                    ActivityCase{"SilentJustNow", 10, true, 500'000, true, "silent for 1 s"},
                    ActivityCase{"SilentForMinutes", 10, true, 300'000'000, true, "silent 5 min"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LiveJson, OneObjectWithEveryDocumentedField) {
    const nlohmann::json line =
        nlohmann::json::parse(liveJsonLine(oneSlotFrame(), {0x7F000001, 26760}));
    EXPECT_EQ(line["type"], "live");
    EXPECT_EQ(line["server"], "127.0.0.1:26760");
    EXPECT_EQ(line["elapsed"], 2.0);
    ASSERT_EQ(line["slots"].size(), 1u);
    const nlohmann::json& slot = line["slots"][0];
    EXPECT_EQ(slot["slot"], 2);
    EXPECT_EQ(slot["link"], "reporting");
    EXPECT_TRUE(slot["silentForS"].is_null());
    EXPECT_EQ(slot["restarts"], 3);
    EXPECT_EQ(slot["outliers"], 5);
    EXPECT_EQ(slot["timestampFaults"], 6);
    EXPECT_EQ(line["serverAnswered"], true);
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
    EXPECT_EQ(slot["handOverMedianUs"], 45);
    EXPECT_EQ(slot["handOverP99Us"], 380);
    EXPECT_EQ(slot["accelG"], 0.998);
    EXPECT_EQ(slot["orientationDeg"]["yaw"], -45.0);
    for (const char* field : {"restarts", "timestampFaults", "lastPacketNumber", "jitterP99Us",
                              "jitterAgainstTimestampsUs"})
        EXPECT_TRUE(slot.contains(field)) << field;
    // The link findings' own names, as the window highlights them: 7 of 1207 lost is above 0.2 %.
    EXPECT_EQ(slot["findings"],
              nlohmann::json::array({"link.loss", "link.duplicates", "link.reordering",
                                     "link.restarts", "link.outliers", "link.timestamp-faults"}));
    EXPECT_EQ(line["discarded"]["bad-crc"], 3);
    EXPECT_EQ(line["discarded"].size(), kDiscardReasonCount);
    EXPECT_EQ(line["receiveBuffer"]["askedBytes"], kReceiveBufferBytes);
    EXPECT_EQ(line["receiveBuffer"]["grantedBytes"], 212'992);
}

TEST(LiveJson, SilentAndUnansweredSlotsSaySo) {
    LiveFrame frame = oneSlotFrame();
    frame.slots[0].link.silent = true;
    frame.slots[0].link.sinceLastReport = 4'250'000;
    frame.slots.push_back(LiveSlot{});
    frame.serverAnswered = false;
    const nlohmann::json line = nlohmann::json::parse(liveJsonLine(frame, {0x7F000001, 26760}));
    EXPECT_EQ(line["slots"][0]["link"], "silent");
    EXPECT_EQ(line["slots"][0]["findings"][0], "link.silence");
    EXPECT_EQ(line["slots"][1]["findings"], nlohmann::json::array());
    EXPECT_DOUBLE_EQ(line["slots"][0]["silentForS"].get<double>(), 4.25);
    EXPECT_EQ(line["slots"][1]["link"], "no answer");
    EXPECT_TRUE(line["slots"][1]["handOverMedianUs"].is_null()); // no report measured
    EXPECT_TRUE(line["slots"][1]["handOverP99Us"].is_null());
    EXPECT_EQ(line["serverAnswered"], false);
}

// Row-vector matrix of yaw about y, then pitch about x, then roll about z (roll applied first),
// built independently from the three elementary rotations.
std::array<std::array<double, 3>, 3> rowMatrix(double pitch, double yaw, double roll) {
    using M = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M& a, const M& b) {
        // Starts at zero because the loops add into it.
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
    // For column vectors the rightmost factor acts first, so roll comes before pitch and pitch
    // before yaw.
    const M r = mul(mul(ry, rx), rz);
    // Transposing reverses the order of the factors, which gives the same rotation for a vector
    // written as a row on the left.
    M transposed{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            transposed[i][j] = r[j][i];
    return transposed;
}

TEST(LiveOrientation, AnglesOfAKnownRotationComeBack) {
    constexpr double kDegree = std::numbers::pi / 180.0;
    // Pitch stays clear of 90 degrees, where yaw and roll turn about the same axis and could not
    // be told apart. A yaw of 150 needs the full circle, not just the half an arcsine covers.
    for (const auto& [pitch, yaw, roll] :
         {std::array<double, 3>{0, 0, 0}, {20, -70, 10}, {-35, 150, -25}, {60, 5, 80}}) {
        const auto r = rowMatrix(pitch * kDegree, yaw * kDegree, roll * kDegree);
        float m[4][4] = {};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                m[i][j] = static_cast<float>(r[i][j]);
        m[3][3] = 1.0f;
        const std::array<double, 3> angles = anglesOfRowMatrix(m);
        // The matrix cells are floats, so the angles come back with a small rounding error; the
        // tolerance is in degrees.
        EXPECT_NEAR(angles[0], pitch, 1e-3);
        EXPECT_NEAR(angles[1], yaw, 1e-3);
        EXPECT_NEAR(angles[2], roll, 1e-3);
    }
}

} // namespace
