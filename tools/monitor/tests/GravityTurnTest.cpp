// The gyroscope judge on the simulator's own physics: a clean stream is fully explained, and each
// way of getting the gyroscope wrong leaves most of gravity's turn unexplained.

#include "GravityTurn.h"
#include "ReportGenerator.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace nem;

namespace {

using Spoil = std::function<void(PadReportData&)>;

// Three seconds of a simulated DS4 at 250 reports per second.
GravityTurn judgeStream(const Spoil& spoil) {
    SlotConfig config;
    config.model = DeviceModel::DS4;
    ReportGenerator generator(0, config);
    GravityTurn turn;
    constexpr std::uint64_t kPeriod = 4000; // microseconds
    for (std::uint64_t t = 1'000'000; t < 4'000'000; t += kPeriod) {
        PadReportData report = generator.next(t, t + kPeriod);
        spoil(report);
        turn.add(report);
    }
    return turn;
}

TEST(GravityTurn, SimulatedControllerIsFullyExplained) {
    const GravityTurn turn = judgeStream([](PadReportData&) {});
    EXPECT_EQ(turn.pairs(), 749u);
    EXPECT_GT(turn.measuredTurn(), GravityTurn::kNoticeableTurn);
    EXPECT_LT(turn.unexplainedShare(), 0.01);
}

struct GyroFault {
    const char* name;
    Spoil spoil;
};

class WrongGyroscope : public ::testing::TestWithParam<GyroFault> {};

TEST_P(WrongGyroscope, LeavesTheTurnUnexplained) {
    const GravityTurn turn = judgeStream(GetParam().spoil);
    EXPECT_GT(turn.unexplainedShare(), GravityTurn::kTolerableShare);
}

INSTANTIATE_TEST_SUITE_P(Monitor, WrongGyroscope,
                         ::testing::Values(GyroFault{"Doubled",
                                                     [](PadReportData& r) {
                                                         r.gyroPitch *= 2;
                                                         r.gyroYaw *= 2;
                                                         r.gyroRoll *= 2;
                                                     }},
                                           GyroFault{"SignsFlipped",
                                                     [](PadReportData& r) {
                                                         r.gyroPitch = -r.gyroPitch;
                                                         r.gyroYaw = -r.gyroYaw;
                                                         r.gyroRoll = -r.gyroRoll;
                                                     }},
                                           GyroFault{"PitchAndRollSwapped",
                                                     [](PadReportData& r) {
                                                         std::swap(r.gyroPitch, r.gyroRoll);
                                                     }},
                                           GyroFault{"InRadiansNotDegrees",
                                                     [](PadReportData& r) {
                                                         r.gyroPitch /= 57.3f;
                                                         r.gyroYaw /= 57.3f;
                                                         r.gyroRoll /= 57.3f;
                                                     }},
                                           GyroFault{"StuckAtZero",
                                                     [](PadReportData& r) {
                                                         r.gyroPitch = 0;
                                                         r.gyroYaw = 0;
                                                         r.gyroRoll = 0;
                                                     }}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GravityTurn, PairsOnlyConsecutivePacketNumbers) {
    SlotConfig config;
    config.model = DeviceModel::DS4;
    ReportGenerator generator(0, config);
    GravityTurn turn;
    for (std::uint64_t t = 0; t < 10 * 4000; t += 4000) {
        const PadReportData report = generator.next(t + 1'000'000, t + 1'004'000);
        // Every third report lost: its neighbours are too far apart to pair.
        if (report.packetNumber % 3 != 0)
            turn.add(report);
    }
    EXPECT_EQ(turn.pairs(), 3u); // 1-2, 4-5, 7-8
}

} // namespace
