// The gyroscope judge on the simulator's own physics: a clean stream is fully explained, a noisy
// one of a correct server still passes, and each way of getting the gyroscope wrong leaves most of
// gravity's turn unexplained.

#include "GravityTurn.h"
#include "ReportGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>

using namespace nem;

namespace {

using Spoil = std::function<void(PadReportData&)>;

// Three seconds of a simulated DS4 at 250 reports per second, its sensors exact.
GravityTurn judgeStream(const Spoil& spoil) {
    SlotConfig config;
    config.model = DeviceModel::DS4;
    config.cleanSensors = true;
    ReportGenerator generator(0, config);
    GravityTurn turn;
    constexpr std::uint64_t kPeriod = 4000; // microseconds
    // 3,000,000 microseconds in steps of 4000 make 750 reports.
    for (std::uint64_t t = 1'000'000; t < 4'000'000; t += kPeriod) {
        // Each call's span begins where the one before ended, so the simulated motion has no gaps.
        PadReportData report = generator.next(t, t + kPeriod);
        // The fault is put in after the simulator has made the report, so the motion itself and
        // the fields the fault leaves alone stay right.
        spoil(report);
        turn.add(report);
    }
    return turn;
}

TEST(GravityTurn, SimulatedControllerIsFullyExplained) {
    const GravityTurn turn = judgeStream([](PadReportData&) {});
    // 750 reports in a row make 749 neighbouring pairs; a lower number would mean that the judge
    // had left out good reports.
    EXPECT_EQ(turn.pairs(), 749u);
    // The share below says something only if gravity turned enough to be measured, so that is
    // established first.
    EXPECT_GT(turn.measuredTurn(), GravityTurn::kNoticeableTurn);
    EXPECT_LT(turn.unexplainedShare(), 0.01);
}

// One way a server can get the gyroscope wrong: the function is applied to every report of the
// stream, and the name becomes the end of the test's name.
struct GyroFault {
    const char* name;
    Spoil spoil;
};

class WrongGyroscope : public ::testing::TestWithParam<GyroFault> {};

// The faults touch the gyroscope fields alone. The accelerometer therefore shows the same turning
// of gravity as in the clean stream, and only the gyroscope's account of it is wrong.
TEST_P(WrongGyroscope, LeavesTheTurnUnexplained) {
    const GravityTurn turn = judgeStream(GetParam().spoil);
    EXPECT_GT(turn.unexplainedShare(), GravityTurn::kTolerableShare);
}

INSTANTIATE_TEST_SUITE_P(Monitor, WrongGyroscope,
                         ::testing::Values(GyroFault{"Doubled",
                                                     [](PadReportData& r) {
                                                         // Twice the rate predicts twice the turn, which
                                                         // misses the real one by about its own size.
                                                         r.gyroPitch *= 2;
                                                         r.gyroYaw *= 2;
                                                         r.gyroRoll *= 2;
                                                     }},
                                           GyroFault{"SignsFlipped",
                                                     [](PadReportData& r) {
                                                         // The predicted turn goes the opposite way, so the
                                                         // error is about twice the turn, larger than with no
                                                         // gyroscope at all.
                                                         r.gyroPitch = -r.gyroPitch;
                                                         r.gyroYaw = -r.gyroYaw;
                                                         r.gyroRoll = -r.gyroRoll;
                                                     }},
                                           GyroFault{"PitchAndRollSwapped",
                                                     [](PadReportData& r) {
                                                         // The overall rate keeps its size here and only the
                                                         // axis is wrong, so comparing the amounts of turning
                                                         // would not find this fault; the direction has to be
                                                         // compared too.
                                                         std::swap(r.gyroPitch, r.gyroRoll);
                                                     }},
                                           GyroFault{"InRadiansNotDegrees",
                                                     [](PadReportData& r) {
                                                         // 57.3 is about 180 divided by pi: a rate of 90
                                                         // degrees per second is sent as 1.57, which explains
                                                         // under 2% of the turn.
                                                         r.gyroPitch /= 57.3f;
                                                         r.gyroYaw /= 57.3f;
                                                         r.gyroRoll /= 57.3f;
                                                     }},
                                           GyroFault{"StuckAtZero",
                                                     [](PadReportData& r) {
                                                         // With no rate reported nothing is explained,
                                                         // although the values look like those of a
                                                         // controller at rest.
                                                         r.gyroPitch = 0;
                                                         r.gyroYaw = 0;
                                                         r.gyroRoll = 0;
                                                     }}),
                         [](const auto& row) { return std::string(row.param.name); });

// A correct server whose sensors are as noisy as a real controller's: the turns are explained
// however much the accelerometer wanders per report.
struct NoisyStream {
    const char* name;
    MotionKind motion;
    bool simulatorNoise; // the simulator's own sensor noise, offsets and bias
    double accelNoise;   // g per report, added on top
    double gyroBias;     // degrees per second, added on top
};

class NoisyCorrectServer : public ::testing::TestWithParam<NoisyStream> {};

TEST_P(NoisyCorrectServer, PassesTheGyroscopeCheck) {
    const NoisyStream& row = GetParam();
    SlotConfig config;
    config.model = DeviceModel::DS4;
    config.motion = row.motion;
    // The two flags have opposite senses: a row that asks for the simulator's noise must not ask
    // for clean sensors.
    config.cleanSensors = !row.simulatorNoise;
    ReportGenerator generator(0, config, 7);
    // A fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, row.accelNoise);
    GravityTurn turn;
    constexpr std::uint64_t kPeriod = 4000; // microseconds
    // Forty seconds: the guided controller's turns of 90 degrees and back, with rests between.
    for (std::uint64_t t = 1'000'000; t < 41'000'000; t += kPeriod) {
        // 40,000,000 microseconds in steps of 4000 are 10,000 reports, enough for small errors per
        // report to add up if the judge let them.
        PadReportData report = generator.next(t, t + kPeriod);
        if (row.accelNoise > 0.0) {
            // Each axis gets a draw of its own, so the noise tilts the measured gravity as well as
            // changing its length.
            report.accelX += static_cast<float>(noise(random));
            report.accelY += static_cast<float>(noise(random));
            report.accelZ += static_cast<float>(noise(random));
        }
        // Opposite signs on two axes make a steady false rotation about a line between them: a
        // bias of 1.0 is about 1.4 degrees per second in all, and 40 degrees on each axis over the
        // whole stream.
        report.gyroPitch += static_cast<float>(row.gyroBias);
        report.gyroRoll -= static_cast<float>(row.gyroBias);
        turn.add(report);
    }
    // Asks for twice the noticeable turn, so that the share is measured against real turning and
    // not against the noise.
    EXPECT_GT(turn.measuredTurn(), 2.0 * GravityTurn::kNoticeableTurn);
    // Half the tolerated share is the limit here, which keeps a margin between a noisy but correct
    // server and a failing verdict.
    EXPECT_LT(turn.unexplainedShare(), GravityTurn::kTolerableShare / 2.0)
        << turn.unexplainedTurn() << " of " << turn.measuredTurn() << " radians unexplained";
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, NoisyCorrectServer,
    ::testing::Values(
        NoisyStream{"GuidedClean", MotionKind::Guided, false, 0.0, 0.0},
        NoisyStream{"GuidedAccelNoiseOneThousandthG", MotionKind::Guided, false, 0.001, 0.0},
        NoisyStream{"GuidedAccelNoiseFourThousandthsG", MotionKind::Guided, false, 0.004, 0.0},
        NoisyStream{"GuidedNoiseAndOneDegreeBias", MotionKind::Guided, false, 0.004, 1.0},
        NoisyStream{"GuidedSimulatorSensors", MotionKind::Guided, true, 0.0, 0.0},
        NoisyStream{"WanderSimulatorSensors", MotionKind::Wander, true, 0.0, 0.0},
        NoisyStream{"WanderFourThousandthsGOnTop", MotionKind::Wander, true, 0.004, 0.0}),
    [](const auto& row) { return std::string(row.param.name); });

// Feeds the same reports to the counter and to the judge: the counter must name the bad fields,
// and the judge must reach the result of a clean stream without them.
TEST(GravityTurn, NonFiniteReportsAreCountedByFieldAndLeftOut) {
    SlotConfig config;
    config.model = DeviceModel::DS4;
    config.cleanSensors = true;
    ReportGenerator generator(0, config);
    GravityTurn turn;
    NonFiniteCount count;
    for (std::uint64_t t = 1'000'000; t < 4'000'000; t += 4000) {
        PadReportData report = generator.next(t, t + 4000);
        // Among 750 consecutive packet numbers 15 are multiples of 50 and 5 are multiples of 150.
        // The latter are multiples of 50 too, so those reports carry both faults.
        if (report.packetNumber % 50 == 0)
            report.gyroYaw = std::numeric_limits<float>::quiet_NaN();
        if (report.packetNumber % 150 == 0)
            report.accelZ = -std::numeric_limits<float>::infinity();
        count.add(report);
        turn.add(report);
    }
    // Reports are counted once however many of their fields are bad: 15, not 15 + 5 = 20. The
    // fields in the text are counted separately.
    EXPECT_EQ(count.reports, 15u);
    EXPECT_EQ(count.text(),
              "15 reports carried NaN or infinite motion values (accelZ 5, gyroYaw 15)");
    // One NaN let into a running sum would turn all of it into NaN, so a finite share shows that
    // the bad reports were kept out.
    EXPECT_TRUE(std::isfinite(turn.unexplainedShare()));
    EXPECT_LT(turn.unexplainedShare(), 0.01);
}

TEST(GravityTurn, PairsAcrossShortGapsButNotLongOnes) {
    SlotConfig config;
    config.model = DeviceModel::DS4;
    config.cleanSensors = true;
    ReportGenerator generator(0, config);
    GravityTurn turn;
    std::vector<std::uint32_t> kept;
    for (std::uint64_t t = 0; t < 100 * 4000; t += 4000) {
        const PadReportData report = generator.next(t + 1'000'000, t + 1'004'000);
        // Every third report of the first ten lost (8 ms gaps: the timestamps span them); then
        // reports 10 to 59 lost, a 204 ms gap that hides too much turning to pair across.
        const std::uint32_t n = report.packetNumber - 1;
        // Keeps 1, 2, 4, 5, 7 and 8, then 60 to 99: 46 reports in all.
        if ((n < 10 && n % 3 != 0) || n >= 60) {
            turn.add(report);
            kept.push_back(n);
        }
    }
    std::size_t expected = 0;
    // A step of 2 means one lost report and still counts as a pair. That gives 5 pairs among the
    // first six reports and 39 among the last forty, 44 together; the step of 52 from 8 to 60
    // gives none.
    for (std::size_t i = 1; i < kept.size(); ++i)
        expected += kept[i] - kept[i - 1] <= 2 ? 1u : 0u;
    EXPECT_EQ(turn.pairs(), expected);
    EXPECT_LT(turn.pairs(), kept.size() - 1); // the long gap is not paired
}

} // namespace
