/*
 * Drives MotionState with made-up report streams and checks what its queries answer afterwards.
 * DS3 and DS4 streams are compared by model: the DS4 answers with a filter quaternion and its
 * gain, the DS3 with estimator angles, and other models with neither. Further tests cover what a
 * controller change, a long gap or resetOrientation clears and what survives. The last group works
 * out by hand how the DS3 yaw rate is turned into counts and integrated over the time between
 * reports. Timestamps are in microseconds, and many expectations depend on their exact spacing.
 */
#include "MatrixMath.h"
#include "MotionState.h"
#include "TestReports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace nem;

namespace {

constexpr double kPi = std::numbers::pi;

// Exact comparison, for results that must come from identical arithmetic. A zero and a negative
// zero still count as equal.
void expectMatrixEq(const D3DMATRIX& a, const D3DMATRIX& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(a.m[i][j], b.m[i][j]) << "row " << i << " column " << j;
}

void expectMatrixNear(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "row " << i << " column " << j;
}

// A controller turning about all three axes at once, with gravity along -y.
Motion wobble(int i) {
    // The yaw rate stays at 25 while pitch and roll swing, so yaw keeps building up in one
    // direction. Report 0 has acceleration (0, -0.95, 0.25) and rates (0, 25, -30).
    const float t = static_cast<float>(i) * 0.05f;
    return {{0.2f * std::sin(t), -0.95f, 0.25f * std::cos(t)},
            {40.0f * std::sin(t), 25.0f, -30.0f * std::cos(t)}};
}

class ModelStream : public ::testing::TestWithParam<DeviceModel> {};

TEST_P(ModelStream, MatricesAreMirroredBackForThePreview) {
    MotionState state;
    for (int i = 0; i < 300; ++i)
        state.update(makeReport(GetParam(), ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * 4000, wobble(i)));
    const D3DMATRIX orientation = state.orientationMatrix();
    const EulerAngles angles = matrixToEulerXYZ(orientation);
    // Guards the checks below: with all angles at zero the mirrored and unmirrored matrices would
    // be the same, and a missing sign change would go unnoticed.
    ASSERT_GT(std::fabs(angles.x) + std::fabs(angles.y) + std::fabs(angles.z), 0.05f);
    // The display matrix has the x and y angles negated and z kept. Equality can be exact because
    // the test calls the same two functions on the same matrix.
    expectMatrixEq(state.displayMatrix(), eulerXYZToMatrix(-angles.x, -angles.y, angles.z));
    // The preview must show the orientation itself again, not its mirror image; the tolerance
    // allows for rounding on the way.
    expectMatrixNear(state.previewMatrix(), orientation, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelStream, ::testing::Values(DeviceModel::DS3, DeviceModel::DS4),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == DeviceModel::DS3 ? "Ds3" : "Ds4");
                         });

class OtherModels : public ::testing::TestWithParam<DeviceModel> {};

TEST_P(OtherModels, HaveNoOrientation) {
    MotionState state;
    for (int i = 0; i < 20; ++i)
        state.update(makeReport(GetParam(), ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * 4000, wobble(i)));
    expectMatrixEq(state.orientationMatrix(), identityMatrix());
    expectMatrixEq(state.displayMatrix(), identityMatrix());
    expectMatrixEq(state.previewMatrix(), identityMatrix());
    // The sevens are markers. A query that returns false must leave its outputs alone, so the sums
    // stay 5 * 7 = 35 and, further down, 3 * 7 = 21.
    float x = 7, y = 7, z = 7, w = 7, beta = 7;
    EXPECT_FALSE(state.filterQuaternion(x, y, z, w, beta));
    EXPECT_EQ(x + y + z + w + beta, 35.0f);
    double pitch = 7, yaw = 7, roll = 7;
    EXPECT_FALSE(state.estimatorAngles(pitch, yaw, roll));
    EXPECT_EQ(pitch + yaw + roll, 21.0);
    // Unlike the two queries above, integratedAngles has no failure result and must overwrite the
    // ones with zeros.
    float angles[3] = {1, 1, 1};
    state.integratedAngles(angles[0], angles[1], angles[2], false);
    EXPECT_EQ(angles[0] + angles[1] + angles[2], 0.0f);
    MotionAverages averages{};
    // Reports of these models still enter the averages, all 20 of them, but their gyro readings
    // give no turning rate.
    EXPECT_EQ(state.takeAverages(averages), 20u);
    EXPECT_EQ(averages.pitchRate, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Models, OtherModels,
                         ::testing::Values(DeviceModel::None, DeviceModel::Generic,
                                           static_cast<DeviceModel>(200)),
                         [](const auto& testInfo) {
                             // Named by number because the last value has no enumerator name here;
                             // its test is called Model200.
                             return "Model" + std::to_string(static_cast<int>(testInfo.param));
                         });

TEST(MotionState, Ds3QueriesAnswerOnlyForTheirModel) {
    MotionState state;
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, 1000, kFlat));
    double pitch = 7, yaw = 7, roll = 7;
    EXPECT_TRUE(state.estimatorAngles(pitch, yaw, roll));
    // A single report has no time step before it, so the heading is still at its start, which is
    // reported as yaw 0.
    EXPECT_EQ(yaw, 0.0);
    float x = 7, y = 7, z = 7, w = 7, beta = 7;
    EXPECT_FALSE(state.filterQuaternion(x, y, z, w, beta));
    EXPECT_EQ(beta, 7.0f);
}

// Turns the controller a known amount and zeroes the display, so a later reset is visible.
void turnAndZero(MotionState& state, DeviceModel model, std::uint8_t mac) {
    // The last of these reports is stamped 1000 + 99 * 4000 = 397000.
    for (int i = 0; i < 100; ++i)
        state.update(makeReport(model, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * 4000, wobble(i), mac));
    state.setDisplayedAngles(0.0f, 0.0f, 0.0f);
}

struct ChangeCase {
    const char* name;
    DeviceModel firstModel;
    DeviceModel secondModel;
    // The first controller has address 0x01 in each case. Rows that change just the address or
    // just the model show that either one alone is enough for a reset.
    std::uint8_t secondMac;
};

class ControllerChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ControllerChange, ResetsAllButTheDisplayOffsets) {
    const auto& row = GetParam();
    MotionState state;
    turnAndZero(state, row.firstModel, 0x01);
    float before[3] = {};
    state.integratedAngles(before[0], before[1], before[2], false);
    // If the old angle were zero, the checks on reset and offsets below would pass without proving
    // anything.
    ASSERT_NE(before[0], 0.0f);

    // 401000 is one normal period after the last report, so no gap occurs and the reset can come
    // only from the change of controller.
    const std::uint64_t later = 1000 + 100 * 4000;
    state.update(makeReport(row.secondModel, ConnectionType::Usb, later, kFlat, row.secondMac));
    // A state that never saw the first controller is the reference: after the change both must
    // give the same answers.
    MotionState fresh;
    fresh.update(makeReport(row.secondModel, ConnectionType::Usb, later, kFlat, row.secondMac));

    float raw[3] = {}, shown[3] = {};
    state.integratedAngles(raw[0], raw[1], raw[2], false);
    // Zeroing stored the negated raw angles as offsets. If the old pitch was 0.5, its offset is
    // -0.5, and the new raw pitch of 0 is shown as -0.5.
    state.integratedAngles(shown[0], shown[1], shown[2], true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(raw[i], 0.0f);
        // The offsets that zeroed the old controller's angles still apply.
        EXPECT_EQ(shown[i], -before[i]);
    }
    // The time between the old controller's last report and this one must not count as a period.
    EXPECT_EQ(state.periodStatistics().count, 0u);
    MotionAverages averages{}, freshAverages{};
    // The 100 readings of the old controller are dropped even though nobody had taken their
    // averages.
    EXPECT_EQ(state.takeAverages(averages), 1u);
    fresh.takeAverages(freshAverages);
    EXPECT_EQ(averages.accelY, freshAverages.accelY);
    // The old controller's last magnitude must not serve as the starting point for the change.
    EXPECT_EQ(averages.magnitudeChange, freshAverages.magnitudeChange);
    expectMatrixEq(state.orientationMatrix(), fresh.orientationMatrix());
    float x, y, z, w, beta;
    // The filter query answers only when the second controller is a DS4; its gain must then be
    // back at the start value of 10.
    if (state.filterQuaternion(x, y, z, w, beta)) {
        EXPECT_EQ(beta, 10.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControllerChange,
    ::testing::Values(ChangeCase{"OtherMacSameModel", DeviceModel::DS4, DeviceModel::DS4, 0x02},
                      ChangeCase{"OtherModelSameMac", DeviceModel::DS3, DeviceModel::DS4, 0x01},
                      ChangeCase{"Ds4ToDs3", DeviceModel::DS4, DeviceModel::DS3, 0x03},
                      ChangeCase{"Ds3ToOtherDs3", DeviceModel::DS3, DeviceModel::DS3, 0x04}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct GapCase {
    const char* name;
    DeviceModel model;
};

class GapInStream : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapInStream, ResetsOrientationKeepsRingAndAngles) {
    const auto& row = GetParam();
    MotionState state;
    for (int i = 0; i < 100; ++i)
        state.update(makeReport(row.model, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(i) * 4000, wobble(i)));
    float before[3] = {};
    state.integratedAngles(before[0], before[1], before[2], false);
    // Two seconds of silence, then the controller is still and flat.
    state.update(makeReport(row.model, ConnectionType::Usb, 2500000, kFlat));
    // The 100 reports made 99 periods, more than the 64 that are kept. The count is still 64 after
    // the silence, so a gap does not empty the ring.
    EXPECT_EQ(state.periodStatistics().count, 64u);
    float after[3] = {};
    state.integratedAngles(after[0], after[1], after[2], false);
    // The angle may move a little with the new report but must not run on through the two seconds
    // of silence. The next check rules out a reset to zero.
    EXPECT_NEAR(after[0], before[0], 0.02f);
    EXPECT_NE(after[0], 0.0f);
    if (row.model == DeviceModel::DS4) {
        float x, y, z, w, beta;
        ASSERT_TRUE(state.filterQuaternion(x, y, z, w, beta));
        // A gain of 10 and a zero vector part mean the filter is back at its start, with no turn
        // taken from the report that ended the gap.
        EXPECT_EQ(beta, 10.0f);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(z, 0.0f);
    } else {
        double pitch, yaw, roll;
        ASSERT_TRUE(state.estimatorAngles(pitch, yaw, roll));
        // The heading starts again as well, and exactly, because nothing is integrated over the
        // gap.
        EXPECT_EQ(yaw, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GapInStream,
                         ::testing::Values(GapCase{"Ds3", DeviceModel::DS3},
                                           GapCase{"Ds4", DeviceModel::DS4}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MotionState, ResetOrientationReturnsToStartPose) {
    MotionState ds4, ds3;
    for (int i = 0; i < 100; ++i) {
        const auto t = 1000 + static_cast<std::uint64_t>(i) * 4000;
        ds4.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, t, wobble(i)));
        ds3.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, t, wobble(i)));
    }
    // No report follows the resets, so the queries below must show the start pose at once.
    ds4.resetOrientation();
    ds3.resetOrientation();
    float x, y, z, w, beta;
    ASSERT_TRUE(ds4.filterQuaternion(x, y, z, w, beta));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(beta, 10.0f);
    double pitch, yaw, roll;
    ASSERT_TRUE(ds3.estimatorAngles(pitch, yaw, roll));
    EXPECT_EQ(yaw, 0.0);
    EXPECT_NE(pitch, 0.0); // tilt comes from gravity and is not reset
}

// The DS3 gyro is rebuilt as a 10-bit reading of the previous report's yaw rate: round half away
// from zero, 123 counts per 90 deg/s, clamped to the sensor range. A reading within 2 counts of
// the zero point does not turn the heading, which makes the rounding visible.
struct RawGyroCase {
    const char* name;
    float yawRate; // degrees per second
    int raw;       // expected reading
};

class Ds3GyroReading : public ::testing::TestWithParam<RawGyroCase> {};

TEST_P(Ds3GyroReading, TurnsTheHeadingByTheRebuiltCounts) {
    const auto& row = GetParam();
    MotionState state;
    // The rate under test travels in the first report. The second, 10 ms later, supplies the time
    // step, and its own yaw rate plays no part in this result.
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, 1000,
                            {{0.0f, -1.0f, 0.0f}, {0.0f, row.yawRate, 0.0f}}));
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, 11000, kFlat));
    double pitch, yaw, roll;
    ASSERT_TRUE(state.estimatorAngles(pitch, yaw, roll));
    const int counts = row.raw - 512;
    // Reading 515 is 3 counts: 3 / 123 * 90 * 0.01 is about 0.022 degrees, or 0.00038 radians. One
    // count is worth about 0.00013 radians, far above the tolerance, so a reading off by one
    // fails. Reading 513 is 1 count and must give no turn.
    const double degrees = std::abs(counts) > 2 ? counts / 123.0 * 90.0 * 0.01 : 0.0;
    EXPECT_NEAR(yaw, degrees * kPi / 180.0, 1e-6);
}

// The half-count rows separate rounding rules: 1.829 degrees per second is 2.5 counts, and
// rounding to even would give 2, which does not turn the heading at all, instead of 3. At the low
// end -375 is -512.5 counts, just below what reading 0 can express.
INSTANTIATE_TEST_SUITE_P(
    Table, Ds3GyroReading,
    ::testing::Values(RawGyroCase{"OneDegreeIsNoise", 1.0f, 513},
                      RawGyroCase{"HalfCountRoundsAwayFromZero", 0x1.d44aecp+0f, 515},
                      RawGyroCase{"NegativeHalfCountRoundsAwayFromZero", -0x1.d44aeep+0f, 509},
                      RawGyroCase{"FourAndAHalfCountsRoundUp", 0x1.a576a2p+1f, 517},
                      RawGyroCase{"TopOfRange", 0x1.75895ep+8f, 1023},
                      RawGyroCase{"JustOverRangeClamps", 0x1.7644aep+8f, 1023},
                      RawGyroCase{"JustUnderRangeClamps", -375.0f, 0},
                      RawGyroCase{"HugeClampsHigh", 1e30f, 1023},
                      RawGyroCase{"NegativeInfinityClampsLow",
                                  -std::numeric_limits<float>::infinity(), 0},
                      RawGyroCase{"NaNReadsAsZero", std::numeric_limits<float>::quiet_NaN(), 512}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(MotionState, Ds3OverBluetoothIntegratesOverTheMeanPeriod) {
    const Motion turning{{0.0f, -1.0f, 0.0f}, {0.0f, 90.0f, 0.0f}};
    MotionState bluetooth, usb;
    // Three reports make two periods; the first report just sets the starting time.
    const std::uint64_t timestamps[] = {1000, 11000, 31000};
    for (const auto t : timestamps) {
        bluetooth.update(makeReport(DeviceModel::DS3, ConnectionType::Bluetooth, t, turning));
        usb.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, t, turning));
    }
    // 90 deg/s reads as 123 counts; periods 10 and 20 ms, the Bluetooth one uses 10 then 15 ms.
    double pitch, yaw, roll;
    ASSERT_TRUE(bluetooth.estimatorAngles(pitch, yaw, roll));
    // 123 counts are 90 degrees, or pi/2 radians, per second. Over 25 ms that gives about 0.0393
    // radians, against 0.0471 for the 30 ms over USB, so the two ways of timing are clearly told
    // apart.
    EXPECT_NEAR(yaw, (0.010 + 0.015) * kPi / 2, 1e-6);
    ASSERT_TRUE(usb.estimatorAngles(pitch, yaw, roll));
    EXPECT_NEAR(yaw, (0.010 + 0.020) * kPi / 2, 1e-6);

    MotionAverages averages{};
    ASSERT_EQ(bluetooth.takeAverages(averages), 3u);
    // Mean of the three rates (0, then pi/2 twice) in turns per second, sign as displayed.
    EXPECT_NEAR(averages.yawRate, -(2.0 / 3.0) * 0.25, 1e-5);
}

TEST(MotionState, Ds3RepeatedTimestampGivesZeroRate) {
    MotionState state;
    const Motion turning{{0.0f, -1.0f, 0.0f}, {0.0f, 90.0f, 0.0f}};
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, 1000, turning));
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, 11000, turning));
    MotionAverages averages{};
    // Empties the window, so the next averages hold the repeated report alone.
    state.takeAverages(averages);
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Usb, 11000, turning));
    ASSERT_EQ(state.takeAverages(averages), 1u);
    // No time has passed since the previous report. A rate formed by dividing by that time would
    // be infinite or not a number; the report must count with a rate of zero instead.
    EXPECT_EQ(averages.yawRate, 0.0f);
    EXPECT_TRUE(std::isfinite(averages.pitchRate));
}

} // namespace
