/*
 * Feeds made-up controller reports into a MotionState and compares the quaternion and gain it
 * reports with values computed here in closed form. The first report only sets the starting point,
 * so n reports give n - 1 filter steps, and the expected values are built on that count. Small
 * double-precision quaternion helpers work out the pose of a steady turn and the gravity reading
 * that fits it. The last test leaves MotionState out and steps two OrientationFilter copies side
 * by side.
 */
#include "MotionState.h"
#include "OrientationFilter.h"
#include "TestReports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace nem;

namespace {

constexpr double kPi = std::numbers::pi;
// 4000 microseconds is 250 reports per second, so 251 reports span exactly one second of motion.
constexpr std::uint64_t kUsbPeriod = 4000; // microseconds, a DS4 over USB

struct Reported {
    float x = 0, y = 0, z = 0, w = 1, beta = 1;
};

// The check is EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a
// function returning void. A failure is recorded and the caller still gets a Reported to go on
// with.
Reported reportedOf(const MotionState& state) {
    Reported r;
    EXPECT_TRUE(state.filterQuaternion(r.x, r.y, r.z, r.w, r.beta));
    return r;
}

// Equal w and x of sqrt(0.5) make a 90 degree rotation about x. The comparisons are exact, so a
// reference rounded differently from the float square root fails.
TEST(OrientationFilter, ReferenceIsTheFloatSquareRootOfHalf) {
    EXPECT_EQ(ReferenceQuaternion.w, std::sqrt(0.5f));
    EXPECT_EQ(ReferenceQuaternion.x, std::sqrt(0.5f));
    EXPECT_EQ(OrientationFilter{}.beta, 0.1f);
    EXPECT_EQ(OrientationFilter{2.5f}.beta, 2.5f);
    EXPECT_EQ(OrientationFilter{2.5f}.q.w, ReferenceQuaternion.w);
}

TEST(OrientationFilter, FirstReportLeavesTheStartPose) {
    MotionState state;
    state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, 1000,
                            {{0.3f, -0.9f, 0.2f}, {200.0f, 100.0f, 50.0f}}));
    const Reported r = reportedOf(state);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, 0.0f);
    // The reported pose is relative to the reference, so an untouched filter reads as identity.
    // The tolerance admits 1 and the float just below it, but not the float just above.
    EXPECT_NEAR(r.w, 1.0f, 1e-7f);
    // The gain is still at its reset value even though the gyro rates are large, because no step
    // has been taken yet.
    EXPECT_EQ(r.beta, 10.0f);
}

struct DecayCase {
    const char* name;
    std::uint64_t period; // microseconds
    // Counts reports, not steps: 2 reports give one step.
    int reports;
};

class GainDecay : public ::testing::TestWithParam<DecayCase> {};

// After a reset the gain falls from 10 towards 0.1 by a factor (1 - 4 dt) per filter step; the
// first report is a gap and takes no step.
TEST_P(GainDecay, FollowsTheExponentialSchedule) {
    const auto& row = GetParam();
    MotionState state;
    for (int i = 0; i < row.reports; ++i)
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * row.period, kFlat));
    const double dt = static_cast<double>(row.period) * 1e-6;
    // Mirrors the clamp for long periods. At 300 ms the raw factor is 1 - 1.2 = -0.2, which would
    // put the expected gain at -1.88 instead of on the 0.1 floor.
    const double factor = std::max(0.0, 1.0 - 4.0 * dt);
    // One USB step gives 0.1 + 9.9 * 0.984 = 9.8416; 250 steps give about 0.2756.
    const double expected = 0.1 + 9.9 * std::pow(factor, row.reports - 1);
    const float beta = reportedOf(state).beta;
    EXPECT_NEAR(beta, expected, 1e-4 * expected);
    // The relative tolerance above would accept a value slightly under 0.1, so the floor is
    // checked separately.
    EXPECT_GE(beta, 0.1f);
}

// The 300 ms row stays below the one second at which a period counts as a gap, so it still takes a
// step and reaches the clamp.
INSTANTIATE_TEST_SUITE_P(Table, GainDecay,
                         ::testing::Values(DecayCase{"OneStep", kUsbPeriod, 2},
                                           DecayCase{"OneSecondAt250Hz", kUsbPeriod, 251},
                                           DecayCase{"TenSecondsSettleAtFloor", kUsbPeriod, 2501},
                                           DecayCase{"LongPeriodClampsAtFloor", 300000, 2}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(GainDecay, AboutPointTwoEightAfterOneSecond) {
    MotionState state;
    // 250 reports make 249 steps, one fewer than the OneSecondAt250Hz row, giving about 0.278.
    for (std::uint64_t i = 0; i < 250; ++i)
        state.update(
            makeReport(DeviceModel::DS4, ConnectionType::Usb, 1000 + i * kUsbPeriod, kFlat));
    EXPECT_NEAR(reportedOf(state).beta, 0.28f, 0.01f);
}

// The filter's own axes: x pitch, y yaw, z roll. Its sensor-frame gravity for orientation q is
// the rotated earth vertical; the report carries it as (x, -y, -z).
struct Quat {
    double w, x, y, z;
};

// Hamilton product. Order matters: swapping a and b flips the sign of the cross terms.
Quat multiply(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Takes radians and stores half the angle, as unit quaternions do: 90 degrees about pitch gives w
// = x = 0.7071. An axis other than 0 or 1 is taken as roll.
Quat axisAngle(int axis, double angle) {
    Quat q{std::cos(angle / 2), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(angle / 2);
    return q;
}

// Gives the reading in g that a controller would send after turning by relative from the start
// pose. For the identity the rotated vertical is (0, 1, 0), so the result is (0, -1, 0), the same
// as kFlat. The input must have unit length, or the vector is scaled.
std::array<float, 3> reportedGravity(const Quat& relative) {
    const double h = std::sqrt(0.5);
    // The reference goes on the left so that the turn happens about the controller's own axes. The
    // other order would turn about the earth's axes.
    const Quat q = multiply({h, h, 0, 0}, relative);
    // For a unit quaternion the conjugate is the inverse, so the product below carries the earth
    // vertical into the sensor frame rather than the other way round.
    const Quat conjugate{q.w, -q.x, -q.y, -q.z};
    const Quat sensor = multiply(multiply(conjugate, {0, 0, 0, 1}), q);
    return {static_cast<float>(sensor.x), static_cast<float>(-sensor.y),
            static_cast<float>(-sensor.z)};
}

struct TurnCase {
    const char* name;
    int axis;         // 0 pitch, 1 yaw, 2 roll
    float rate;       // degrees per second
    bool withGravity; // accelerometer consistent with the turn, else all zero
    double tolerance; // beyond the integration error
};

class ConstantTurn : public ::testing::TestWithParam<TurnCase> {};

// Turns at a fixed rate for 250 steps, one second in all, so the final angle in degrees equals the
// row's rate.
TEST_P(ConstantTurn, MatchesTheClosedFormRotation) {
    const auto& row = GetParam();
    MotionState state;
    const double radiansPerSecond = row.rate * kPi / 180.0;
    const int reports = 251;
    Quat expected{1, 0, 0, 0};
    for (int i = 0; i < reports; ++i) {
        const double elapsed = i * 0.004;
        // Recomputed for each report so that the gravity sample matches the pose at that instant.
        // After the loop it holds the pose at one second, which is what the filter is compared
        // with.
        expected = axisAngle(row.axis, radiansPerSecond * elapsed);
        Motion motion;
        motion.gyro[static_cast<std::size_t>(row.axis)] = row.rate;
        if (row.withGravity)
            motion.accel = reportedGravity(expected);
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * kUsbPeriod, motion));
    }
    const Reported r = reportedOf(state);
    // q and -q are the same rotation.
    const double sign =
        r.w * expected.w + r.x * expected.x + r.y * expected.y + r.z * expected.z < 0 ? -1.0 : 1.0;
    // Each first-order step turns by 2 atan(w dt / 2) instead of w dt; the components carry
    // half of that known deficit on top of the row's own tolerance.
    const double stepAngle = std::fabs(radiansPerSecond) * 0.004;
    // At 90 deg/s a step is 0.00628 rad and loses about 2e-8 rad, some 5e-6 over the run. At 400
    // deg/s the total is about 4.5e-4, far more than the row's 2e-5, so a fixed tolerance would
    // not do.
    const double deficit = (reports - 1) * (stepAngle - 2.0 * std::atan(stepAngle / 2.0));
    const double tolerance = row.tolerance + deficit / 2.0;
    EXPECT_NEAR(sign * r.w, expected.w, tolerance);
    EXPECT_NEAR(sign * r.x, expected.x, tolerance);
    EXPECT_NEAR(sign * r.y, expected.y, tolerance);
    EXPECT_NEAR(sign * r.z, expected.z, tolerance);
}

// The gravity rows allow 5e-3 because the accelerometer correction acts on top of the gyro there.
// The 400 deg/s row goes past a full turn, where the expected w is cos(200 degrees) = -0.94.
INSTANTIATE_TEST_SUITE_P(Table, ConstantTurn,
                         ::testing::Values(TurnCase{"PitchGyroOnly", 0, 90.0f, false, 2e-5},
                                           TurnCase{"YawGyroOnly", 1, 90.0f, false, 2e-5},
                                           TurnCase{"RollGyroOnly", 2, 90.0f, false, 2e-5},
                                           TurnCase{"PitchBackwardsGyroOnly", 0, -200.0f, false,
                                                    2e-5},
                                           TurnCase{"RollFullTurnGyroOnly", 2, 400.0f, false, 2e-5},
                                           TurnCase{"PitchWithGravity", 0, 90.0f, true, 5e-3},
                                           TurnCase{"YawWithGravity", 1, 90.0f, true, 5e-3},
                                           TurnCase{"RollWithGravity", 2, -120.0f, true, 5e-3}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SlowTurnCase {
    const char* name;
    int axis;
    float rate;           // degrees per second
    bool filterTurns;     // the filter integrates it
    bool integratedTurns; // the displayed angle integrates it
};

class SlowTurn : public ::testing::TestWithParam<SlowTurnCase> {};

// Rates up to 1.414 deg/s are dropped from the displayed integration on every axis, but from the
// filter only about yaw.
TEST_P(SlowTurn, DeadbandAppliesWhereItShould) {
    const auto& row = GetParam();
    MotionState state;
    Motion motion;
    motion.gyro[static_cast<std::size_t>(row.axis)] = row.rate;
    // 501 reports make 500 steps of 4 ms, the two seconds used below.
    const int reports = 501;
    for (int i = 0; i < reports; ++i)
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * kUsbPeriod, motion));
    const double turned = row.rate * kPi / 180.0 * 2.0; // radians over two seconds
    const Reported r = reportedOf(state);
    const float component = row.axis == 0 ? r.x : row.axis == 1 ? r.y : r.z;
    // atan2 recovers the signed half angle from the axis component and w, which is valid here
    // because the turn is about a single axis.
    const double filterAngle = 2.0 * std::atan2(component, r.w);
    EXPECT_NEAR(filterAngle, row.filterTurns ? turned : 0.0, 1e-5);

    float angles[3] = {};
    state.integratedAngles(angles[0], angles[1], angles[2], false);
    const float shown = angles[row.axis];
    // Displayed angles are in turns, with pitch and yaw negated and roll kept. Yaw at 2 deg/s
    // turns 4 degrees in two seconds and so shows -0.0111.
    const double turns = (row.axis == 2 ? turned : -turned) / (2.0 * kPi);
    EXPECT_NEAR(shown, row.integratedTurns ? turns : 0.0, 1e-6);
}

// The rows sit on both sides of the threshold, with negative rates included so that the comparison
// has to use the magnitude.
INSTANTIATE_TEST_SUITE_P(Table, SlowTurn,
                         ::testing::Values(SlowTurnCase{"PitchOneDegree", 0, 1.0f, true, false},
                                           SlowTurnCase{"YawOneDegree", 1, 1.0f, false, false},
                                           SlowTurnCase{"RollOneDegree", 2, -1.0f, true, false},
                                           SlowTurnCase{"YawTwoDegrees", 1, 2.0f, true, true},
                                           SlowTurnCase{"PitchTwoDegrees", 0, -2.0f, true, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Each report's accelerometer sample pairs with the gyro sample of the report before it, so a
// one-report burst of rotation turns the estimate one report later.
TEST(OrientationFilter, TurnsByThePreviousReportsRate) {
    MotionState state;
    // Only report 1 carries a rate. Report 2 therefore makes the turn, and report 3, which pairs
    // with the zero rate of report 2, must change nothing.
    const float burst[] = {0.0f, 90.0f, 0.0f, 0.0f};
    double pitchAngles[4] = {};
    float integrated[4] = {};
    for (int i = 0; i < 4; ++i) {
        Motion motion;
        motion.gyro[0] = burst[i];
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * kUsbPeriod, motion));
        const Reported r = reportedOf(state);
        pitchAngles[i] = 2.0 * std::atan2(r.x, r.w);
        float yaw = 0.0f, roll = 0.0f;
        state.integratedAngles(integrated[i], yaw, roll, false);
    }
    const double turn = 90.0 * 0.004 * kPi / 180.0;
    EXPECT_EQ(pitchAngles[1], 0.0);
    EXPECT_NEAR(pitchAngles[2], turn, 1e-6);
    // Compared exactly, since a step with zero rate and zero acceleration must leave the pose as
    // it was.
    EXPECT_EQ(pitchAngles[3], pitchAngles[2]);
    EXPECT_EQ(integrated[1], 0.0f);
    // 90 deg/s for 4 ms is 0.36 degrees, or 0.001 turn, negative because displayed pitch is
    // negated.
    EXPECT_NEAR(integrated[2], -90.0 * 0.004 / 360.0, 1e-7);
    EXPECT_EQ(integrated[3], integrated[2]);
}

TEST(OrientationFilter, RestingYawDriftDoesNotTurnTheEstimate) {
    MotionState state;
    // The yaw rate of 1.2 deg/s lies under the yaw threshold. If it were integrated, the 2499
    // steps would add up to about 12 degrees.
    const Motion resting{{0.0f, -1.0f, 0.0f}, {0.3f, 1.2f, -0.4f}};
    for (std::uint64_t i = 0; i < 2500; ++i)
        state.update(
            makeReport(DeviceModel::DS4, ConnectionType::Usb, 1000 + i * kUsbPeriod, resting));
    const Reported r = reportedOf(state);
    EXPECT_NEAR(2.0 * std::atan2(r.y, r.w), 0.0, 1e-5);
}

TEST(OrientationFilter, ZeroGradientStepIsPureGyro) {
    // Upright with gravity exactly along the earth vertical: the gradient is exactly zero.
    OrientationFilter corrected{10.0f};
    // Replaces the reference pose with identity, for which the earth vertical in the sensor frame
    // is +z, the gravity vector passed to the first step.
    corrected.q = {1.0f, 0.0f, 0.0f, 0.0f};
    // Copied after the pose is set, so both filters start with the same quaternion and gain and
    // differ only in the acceleration they are given.
    OrientationFilter gyroOnly = corrected;
    corrected.step(0.5f, -0.25f, 0.125f, 0.0f, 0.0f, 1.0f, 0.004);
    gyroOnly.step(0.5f, -0.25f, 0.125f, 0.0f, 0.0f, 0.0f, 0.004);
    // Guards against a step that does nothing, which would make the equalities below hold
    // trivially.
    EXPECT_NE(corrected.q.x, 0.0f);
    EXPECT_EQ(corrected.q.w, gyroOnly.q.w);
    EXPECT_EQ(corrected.q.x, gyroOnly.q.x);
    EXPECT_EQ(corrected.q.y, gyroOnly.q.y);
    EXPECT_EQ(corrected.q.z, gyroOnly.q.z);
}

} // namespace
