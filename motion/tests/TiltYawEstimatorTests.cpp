#include "TiltYawEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace nem;

namespace {

constexpr double kPi = std::numbers::pi;

struct Raw {
    std::uint16_t x, y, z;
};

// Raw accelerometer counts of a direction given in g.
Raw rawOf(double x, double y, double z) {
    auto counts = [](double g) { return static_cast<std::uint16_t>(std::lround(g * 113.0) + 512); };
    return {counts(x), counts(y), counts(z)};
}

constexpr Raw kLevel{512, 399, 512}; // gravity along -y

struct Angles {
    double pitch = 0.0, yaw = 0.0, roll = 0.0;
};

Angles anglesOf(const TiltYawEstimator& estimator) {
    Angles angles;
    estimator.angles(angles.pitch, angles.yaw, angles.roll);
    return angles;
}

// Difference of two angles folded into (-pi, pi].
double angleDifference(double a, double b) {
    return std::remainder(a - b, 2.0 * kPi);
}

void feed(TiltYawEstimator& estimator, const Raw& raw, std::uint16_t gyro, int count,
          double dt = 0.01) {
    for (int i = 0; i < count; ++i)
        estimator.addSample(dt, raw.x, raw.y, raw.z, gyro);
}

TEST(TiltYawEstimator, FreshlyResetReportsZeroAngles) {
    TiltYawEstimator estimator;
    const Angles angles = anglesOf(estimator);
    EXPECT_EQ(angles.pitch, 0.0);
    EXPECT_EQ(angles.yaw, 0.0);
    EXPECT_EQ(angles.roll, 0.0);
}

struct ZeroLearningCase {
    const char* name;
    std::uint16_t gyro;
    int learnedAtSample; // 0: never within 200 samples
};

class GyroZeroLearning : public ::testing::TestWithParam<ZeroLearningCase> {};

TEST_P(GyroZeroLearning, NeedsAStillControllerAndAFlatHistory) {
    const auto& row = GetParam();
    TiltYawEstimator estimator;
    const Raw tilted{600, 430, 500};
    for (int sample = 1; sample <= 200; ++sample) {
        feed(estimator, tilted, row.gyro, 1);
        // Samples 1..8 still compare against the reset history; the 9th is the first still one.
        EXPECT_EQ(estimator.atRest(), sample >= 9) << "sample " << sample;
        const bool learned = row.learnedAtSample != 0 && sample >= row.learnedAtSample;
        EXPECT_EQ(estimator.gyroZero(), learned ? row.gyro : 512.0f) << "sample " << sample;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GyroZeroLearning,
    ::testing::Values(ZeroLearningCase{"OffsetGyroLearnedOnceHistoryIsFlat", 515, 64},
                      ZeroLearningCase{"LowOffsetLearnedToo", 490, 64},
                      ZeroLearningCase{"OffsetOutsideRangeNeverLearned", 545, 0},
                      ZeroLearningCase{"NominalZeroStaysPut", 512, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RelearnCase {
    const char* name;
    std::uint16_t newGyro;
    // (samples of the new value, expected zero afterwards)
    std::vector<std::pair<int, float>> checkpoints;
};

class GyroZeroRelearning : public ::testing::TestWithParam<RelearnCase> {};

// After a learned zero of 515 the offset drifts: the zero follows the mean of a history that is
// still flat (all within 2 counts of ring position 0) and waits while it is not.
TEST_P(GyroZeroRelearning, FollowsTheMeanOfAFlatHistory) {
    const auto& row = GetParam();
    TiltYawEstimator estimator;
    feed(estimator, kLevel, 515, 64);
    ASSERT_EQ(estimator.gyroZero(), 515.0f);
    int fed = 0;
    for (const auto& [samples, zero] : row.checkpoints) {
        feed(estimator, kLevel, row.newGyro, samples - fed);
        fed = samples;
        EXPECT_EQ(estimator.gyroZero(), zero) << "after " << samples << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GyroZeroRelearning,
    ::testing::Values(
        RelearnCase{"TwoCountsStayFlat", 517, {{15, 515}, {16, 516}, {47, 516}, {48, 517}}},
        RelearnCase{"ThreeCountsWaitForAFullHistory", 518, {{1, 515}, {63, 515}, {64, 518}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TiltYawEstimator, MovementDisarmsTheZeroUpdate) {
    TiltYawEstimator estimator;
    feed(estimator, kLevel, 515, 63);
    EXPECT_TRUE(estimator.atRest());
    // One jolt on x breaks stillness; the flat gyro history alone must not be learned.
    feed(estimator, {520, 399, 512}, 515, 1);
    EXPECT_FALSE(estimator.atRest());
    EXPECT_EQ(estimator.gyroZero(), 512.0f);
}

struct HeadingCase {
    const char* name;
    std::uint16_t gyro;
    int samples;
    double dt;          // seconds
    double expectedYaw; // degrees
};

class Heading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(Heading, IntegratesTheGyroAndWraps) {
    const auto& row = GetParam();
    TiltYawEstimator estimator;
    feed(estimator, kLevel, row.gyro, row.samples, row.dt);
    const double yaw = anglesOf(estimator).yaw;
    EXPECT_NEAR(angleDifference(yaw, row.expectedYaw * kPi / 180.0), 0.0, 1e-5);
    EXPECT_LT(yaw, kPi);
    EXPECT_GE(yaw, -kPi);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Heading,
    ::testing::Values(
        HeadingCase{"WithinTwoCountsDoesNotMove", 514, 5, 0.01, 0.0},
        HeadingCase{"WithinTwoCountsBelowDoesNotMove", 510, 5, 0.01, 0.0},
        HeadingCase{"ThreeCountsMoves", 515, 5, 0.01, 5 * 0.01 * 3.0 / 123.0 * 90.0},
        HeadingCase{"PassingThreeSixtyWrapsToJustAboveZero", 635, 4, 50.0 / 90.0, -160.0},
        HeadingCase{"PassingZeroWrapsToJustBelowThreeSixty", 389, 4, 50.0 / 90.0, 160.0},
        // The 14th step starts near 356 degrees and adds more than a full turn's remainder.
        HeadingCase{"FullScaleOverAlmostASecondStaysInRange", 1023, 14, 0.999,
                    14 * 0.999 * 511.0 / 123.0 * 90.0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TiltYawEstimator, SetYawPiReadsZero) {
    TiltYawEstimator estimator;
    feed(estimator, kLevel, 700, 3);
    ASSERT_NE(anglesOf(estimator).yaw, 0.0);
    estimator.setYaw(kPi);
    EXPECT_EQ(anglesOf(estimator).yaw, 0.0);
    estimator.setYaw(-kPi / 2);
    EXPECT_NEAR(anglesOf(estimator).yaw, kPi / 2, 1e-6);
}

// A controller turned about one axis only: the measured pitch (or roll) must be the turn angle
// of the quantised gravity direction.
struct TiltCase {
    const char* name;
    bool aboutPitch;
    double degrees;
    bool staysLevel; // within 2.6 degrees of level: the tilt is not updated
};

class TiltFromGravity : public ::testing::TestWithParam<TiltCase> {};

TEST_P(TiltFromGravity, MatchesTheTurnAngle) {
    const auto& row = GetParam();
    const double angle = row.degrees * kPi / 180.0;
    const Raw raw = row.aboutPitch ? rawOf(0.0, -std::cos(angle), std::sin(angle))
                                   : rawOf(std::sin(angle), -std::cos(angle), 0.0);
    TiltYawEstimator estimator;
    feed(estimator, raw, 512, 16);
    const double across = row.aboutPitch ? raw.z - 512.0 : raw.x - 512.0;
    const double expected = row.staysLevel ? 0.0 : std::atan2(across, 512.0 - raw.y);
    const Angles angles = anglesOf(estimator);
    EXPECT_NEAR(row.aboutPitch ? angles.pitch : angles.roll, expected, 2e-6);
    EXPECT_NEAR(row.aboutPitch ? angles.roll : angles.pitch, 0.0, 2e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, TiltFromGravity,
                         ::testing::Values(TiltCase{"PitchTwoDegreesStaysLevel", true, 2.0, true},
                                           TiltCase{"RollTwoDegreesStaysLevel", false, -2.0, true},
                                           TiltCase{"PitchFourDegrees", true, 4.0, false},
                                           TiltCase{"PitchForward", true, 45.0, false},
                                           TiltCase{"PitchBack", true, -60.0, false},
                                           TiltCase{"PitchPastVertical", true, 120.0, false},
                                           TiltCase{"RollRight", false, 30.0, false},
                                           TiltCase{"RollLeftPastVertical", false, -140.0, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TiltYawEstimator, NearlyLevelKeepsThePreviousTilt) {
    TiltYawEstimator estimator;
    feed(estimator, rawOf(0.0, -std::cos(0.5), std::sin(0.5)), 512, 16);
    // While level samples replace the tilted ones the mean swings back; once it is within
    // 2.6 degrees of level the last computed tilt stays.
    double previous = anglesOf(estimator).pitch;
    int unchanged = 0;
    for (int i = 0; i < 20; ++i) {
        feed(estimator, kLevel, 512, 1);
        const double pitch = anglesOf(estimator).pitch;
        unchanged += pitch == previous ? 1 : 0;
        previous = pitch;
    }
    EXPECT_GT(previous, 0.02);
    EXPECT_GE(unchanged, 5);
}

TEST(TiltYawEstimator, AllZeroAccelerometerKeepsTheTilt) {
    TiltYawEstimator estimator;
    feed(estimator, rawOf(0.3, -0.8, 0.4), 512, 16);
    const Angles tilted = anglesOf(estimator);
    ASSERT_NE(tilted.pitch, 0.0);
    // Zero readings shrink the mean towards zero and finally make it exactly zero.
    for (int i = 0; i < 40; ++i) {
        feed(estimator, {512, 512, 512}, 512, 1);
        const Angles angles = anglesOf(estimator);
        ASSERT_NEAR(angles.pitch, tilted.pitch, 1e-6) << "sample " << i;
        ASSERT_NEAR(angles.roll, tilted.roll, 1e-6) << "sample " << i;
    }
}

struct SweepCase {
    const char* name;
    bool aboutPitch;
    double step; // degrees per stage
};

class UpsideDown : public ::testing::TestWithParam<SweepCase> {};

// Turning over slowly past upside down, the angle taken from the two candidate solutions is the
// one continuing the motion, and the other angle stays near zero.
TEST_P(UpsideDown, CandidateNearerThePreviousAngleIsTaken) {
    const auto& row = GetParam();
    TiltYawEstimator estimator;
    for (int stage = 1; stage * std::fabs(row.step) <= 200.0; ++stage) {
        const double angle = stage * row.step * kPi / 180.0;
        const Raw raw = row.aboutPitch ? rawOf(0.0, -std::cos(angle), std::sin(angle))
                                       : rawOf(std::sin(angle), -std::cos(angle), 0.0);
        feed(estimator, raw, 512, 16);
        const double across = row.aboutPitch ? raw.z - 512.0 : raw.x - 512.0;
        const double expected = std::atan2(across, 512.0 - raw.y);
        const Angles angles = anglesOf(estimator);
        const double turned = row.aboutPitch ? angles.pitch : angles.roll;
        const double other = row.aboutPitch ? angles.roll : angles.pitch;
        ASSERT_NEAR(angleDifference(turned, expected), 0.0, 1e-3) << "at " << stage * row.step;
        ASSERT_NEAR(angleDifference(other, 0.0), 0.0, 1e-3) << "at " << stage * row.step;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UpsideDown,
                         ::testing::Values(SweepCase{"PitchForward", true, 5.0},
                                           SweepCase{"PitchBack", true, -5.0},
                                           SweepCase{"RollRight", false, 5.0},
                                           SweepCase{"RollLeft", false, -5.0}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
