/*
 * Checks the figures MotionState derives from a stream of reports: the time between them, averages
 * since the last query, tilt and displayed angles. Each test builds a fresh state, feeds reports
 * with chosen timestamps and then queries it, so what it reads depends on the whole sequence fed
 * so far. Timestamps decide whether a period is measured and stored in a 64-entry ring or replaced
 * by an assumed one, and a long gap also restarts the averages. Default rates are tested on their
 * own, as a plain function of model and link.
 */
#include "MotionState.h"
#include "TestReports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace nem;

namespace {

struct DefaultRateCase {
    const char* name;
    DeviceModel model;
    ConnectionType connection;
    double rate; // Hz
};

class DefaultSampleRate : public ::testing::TestWithParam<DefaultRateCase> {};

TEST_P(DefaultSampleRate, MatchesTheControllerAndLink) {
    const auto& row = GetParam();
    EXPECT_EQ(defaultSampleRate(row.model, row.connection), row.rate);
}

// 60 Hz is the fallback for a model or link without a rate of its own, including a DS3 with no
// link and enum values made by casting 7 and 9.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultSampleRate,
    ::testing::Values(
        DefaultRateCase{"Ds3Usb", DeviceModel::DS3, ConnectionType::Usb, 100.0},
        DefaultRateCase{"Ds3Bluetooth", DeviceModel::DS3, ConnectionType::Bluetooth, 50.5},
        DefaultRateCase{"Ds3NoLink", DeviceModel::DS3, ConnectionType::None, 60.0},
        DefaultRateCase{"Ds4Usb", DeviceModel::DS4, ConnectionType::Usb, 250.0},
        DefaultRateCase{"Ds4Bluetooth", DeviceModel::DS4, ConnectionType::Bluetooth, 600.0},
        DefaultRateCase{"Ds4UnknownLink", DeviceModel::DS4, static_cast<ConnectionType>(7), 60.0},
        DefaultRateCase{"GenericUsb", DeviceModel::Generic, ConnectionType::Usb, 60.0},
        DefaultRateCase{"NoModelBluetooth", DeviceModel::None, ConnectionType::Bluetooth, 60.0},
        DefaultRateCase{"UnnamedModel", static_cast<DeviceModel>(9), ConnectionType::Usb, 60.0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The period each report used is visible through the integrated pitch: a DS4 turning at one
// turn per second about pitch integrates the previous report's rate over that period, so the
// displayed pitch is minus the sum of the periods after the first report, in turns.
struct PeriodCase {
    const char* name;
    ConnectionType connection;
    std::vector<std::uint64_t> timestamps; // microseconds
    double periodSum;                      // seconds, the periods of reports 2..n
    // Assumed periods are used for integration but never stored, so this can be smaller than the
    // number of reports minus one.
    std::uint32_t measuredCount;           // periods in the ring afterwards
    float meanPeriod;                      // seconds, as periodStatistics reports it
};

class SamplePeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(SamplePeriods, UseMeasuredRingOrAssumedPeriod) {
    const auto& row = GetParam();
    MotionState state;
    // 360 deg/s is one turn per second, so the size of the pitch in turns equals the integrated
    // time in seconds.
    const Motion turning{{0.0f, -1.0f, 0.0f}, {360.0f, 0.0f, 0.0f}};
    for (const auto timestamp : row.timestamps)
        state.update(makeReport(DeviceModel::DS4, row.connection, timestamp, turning));

    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    state.integratedAngles(pitch, yaw, roll, false);
    EXPECT_NEAR(pitch, -row.periodSum, 2e-6);
    const PeriodStatistics periods = state.periodStatistics();
    EXPECT_EQ(periods.count, row.measuredCount);
    EXPECT_FLOAT_EQ(periods.mean, row.meanPeriod);
}

// A previous timestamp of 0 counts as none: {0, 4000} integrates 0.004 s, but the count of 0 shows
// that it came from the assumed 250 Hz. With periods of 4 and 10 ms in the ring, a backwards step
// uses their mean of 7 ms and stores nothing. A difference of exactly one second is treated the
// same way, while 0.999 s is measured. Equal timestamps store a real zero, which halves the mean
// from 4 to 2 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, SamplePeriods,
    ::testing::Values(
        PeriodCase{
            "FirstReportsOnlyAssumeTheUsbRate", ConnectionType::Usb, {1000}, 0.0, 0, 0.016666668f},
        PeriodCase{
            "ZeroTimestampMeansNoPrevious", ConnectionType::Usb, {0, 4000}, 0.004, 0, 0.016666668f},
        PeriodCase{"ZeroTimestampBluetoothAssumes600Hz",
                   ConnectionType::Bluetooth,
                   {0, 0},
                   1.0 / 600.0,
                   0,
                   0.016666668f},
        PeriodCase{
            "SteadyStream", ConnectionType::Usb, {1000, 5000, 9000, 13000}, 0.012, 3, 0.004f},
        PeriodCase{"BackwardsStepUsesRingMean",
                   ConnectionType::Usb,
                   {1000, 5000, 15000, 2000},
                   0.004 + 0.010 + 0.007,
                   2,
                   0.007f},
        PeriodCase{
            "FullSecondIsAGap", ConnectionType::Usb, {1000, 5000, 1005000}, 0.008, 1, 0.004f},
        PeriodCase{
            "JustUnderASecondIsMeasured", ConnectionType::Usb, {1000, 1000000}, 0.999, 1, 0.999f},
        PeriodCase{"EqualTimestampsGiveZeroPeriod",
                   ConnectionType::Usb,
                   {1000, 5000, 5000},
                   0.004,
                   2,
                   0.002f}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PeriodRing, KeepsTheNewest64Periods) {
    MotionState state;
    // Starts above zero, because a zero timestamp would make the next period assumed instead of
    // measured.
    std::uint64_t timestamp = 1000;
    state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, timestamp, kFlat));
    // Periods of 1, 2, ..., 67 ms: the first three are overwritten.
    for (std::uint64_t period = 1; period <= 67; ++period) {
        timestamp += period * 1000;
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, timestamp, kFlat));
    }
    const PeriodStatistics periods = state.periodStatistics();
    EXPECT_EQ(periods.count, 64u);
    EXPECT_FLOAT_EQ(periods.minimum, 0.004f);
    EXPECT_FLOAT_EQ(periods.maximum, 0.067f);
    // The surviving periods run from 4 to 67 ms, so their mean is 71 / 2 = 35.5 ms. The tolerance
    // leaves room for rounding over 64 float additions.
    EXPECT_NEAR(periods.mean, 0.0355f, 1e-6f);
}

// The mean is the float sum of ring positions 0..count-1 in position order, divided by the count,
// however the reports interleave with the queries (a DS3 over Bluetooth takes it every report).
TEST(PeriodRing, MeanIsTheSumInPositionOrder) {
    MotionState state;
    std::uint64_t timestamp = 1000;
    state.update(makeReport(DeviceModel::DS3, ConnectionType::Bluetooth, timestamp, kFlat));
    // A copy of the ring kept by the test, filled at the same positions so that both sums add the
    // same floats in the same order.
    float ring[64] = {};
    std::uint32_t count = 0;
    for (std::uint64_t i = 0; i < 150; ++i) {
        // Gives 7000, 14919, 13838 and so on, staying between 7000 and 15999. That is well under
        // one second, so each period is measured and the copy stays in step.
        const std::uint64_t period = 7000 + (i * 7919) % 9000; // microseconds, irregular
        timestamp += period;
        state.update(makeReport(DeviceModel::DS3, ConnectionType::Bluetooth, timestamp, kFlat));
        // Scaled in double and narrowed to float once. Scaling in float could round differently
        // and break the exact comparison below.
        ring[i % 64] = static_cast<float>(static_cast<double>(period) * 0.000001);
        count = std::min<std::uint32_t>(count + 1, 64);
        // Queries every fifth report and then after each of the last nine, so a mean kept between
        // queries would be caught if it went stale.
        if (i % 5 == 0 || i > 140) {
            float sum = 0.0f;
            // Goes by position, not by age: once i reaches 64 the newest period sits at position
            // 0. Float addition depends on order, so summing from oldest to newest could give
            // another result.
            for (std::uint32_t k = 0; k < count; ++k)
                sum += ring[k];
            ASSERT_EQ(state.periodStatistics().mean, sum / static_cast<float>(count))
                << "after " << i + 1 << " periods";
        }
    }
}

TEST(PeriodRing, EmptyRingReportsSixtyHertz) {
    MotionState state;
    const PeriodStatistics periods = state.periodStatistics();
    EXPECT_EQ(periods.count, 0u);
    EXPECT_EQ(periods.minimum, 0.0f);
    EXPECT_EQ(periods.maximum, 0.0f);
    // With nothing measured the mean falls back to 1/60 s, while minimum and maximum stay at zero.
    EXPECT_EQ(periods.mean, 0.016666668f);
}

// gtest builds a new fixture for each test, so neither the sums nor the previous magnitude carry
// over from one test to another.
class Averages : public ::testing::Test {
protected:
    void feed(std::uint64_t timestamp, const Motion& motion) {
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, timestamp, motion));
    }
    MotionState state;
    MotionAverages averages{};
};

TEST_F(Averages, MeansOfTheReportsSinceTheLastCall) {
    feed(1000, {{0.1f, -1.0f, 0.3f}, {360.0f, 36.0f, -72.0f}});
    feed(5000, {{0.3f, -0.8f, 0.1f}, {0.0f, 36.0f, -72.0f}});
    // The count includes the first report, although it has no measured period. Taking the averages
    // also starts a new set, as the count of 1 after the third report shows.
    ASSERT_EQ(state.takeAverages(averages), 2u);
    // The x and z means change sign and y keeps its own: 0.1 and 0.3 average to 0.2 and come back
    // as -0.2.
    EXPECT_FLOAT_EQ(averages.accelX, -0.2f);
    EXPECT_FLOAT_EQ(averages.accelY, -0.9f);
    EXPECT_FLOAT_EQ(averages.accelZ, -0.2f);
    // This is the length of the mean vector, about 0.943, not the mean of the two lengths, which
    // would be about 0.955.
    EXPECT_FLOAT_EQ(averages.magnitude, std::sqrt(0.04f + 0.81f + 0.04f));
    // No earlier magnitude exists, so the change is measured from zero.
    EXPECT_FLOAT_EQ(averages.magnitudeChange, averages.magnitude);
    // Rates in turns per second, pitch and yaw with the displayed sign.
    EXPECT_NEAR(averages.pitchRate, -0.5f, 1e-6f);
    EXPECT_NEAR(averages.yawRate, -0.1f, 1e-6f);
    EXPECT_NEAR(averages.rollRate, -0.2f, 1e-6f);

    feed(9000, {{0.0f, -0.5f, 0.0f}, {}});
    ASSERT_EQ(state.takeAverages(averages), 1u);
    EXPECT_FLOAT_EQ(averages.magnitude, 0.5f);
    // The change is taken against the previous call's magnitude, so it is negative here, about
    // -0.443.
    EXPECT_FLOAT_EQ(averages.magnitudeChange, 0.5f - std::sqrt(0.04f + 0.81f + 0.04f));
}

TEST_F(Averages, SecondCallWithoutReportsRepeatsTheMeans) {
    feed(1000, {{0.25f, -1.0f, 0.5f}, {90.0f, 0.0f, 0.0f}});
    feed(5000, {{0.75f, -1.0f, 0.5f}, {90.0f, 0.0f, 0.0f}});
    ASSERT_EQ(state.takeAverages(averages), 2u);
    // A separate, zeroed struct, so matching values must have been written by the second call and
    // cannot be left over from the first.
    MotionAverages again{};
    EXPECT_EQ(state.takeAverages(again), 0u);
    EXPECT_EQ(again.accelX, averages.accelX);
    EXPECT_EQ(again.accelY, averages.accelY);
    EXPECT_EQ(again.accelZ, averages.accelZ);
    EXPECT_EQ(again.magnitude, averages.magnitude);
    // The change is repeated too; it does not drop to zero just because the magnitude stayed the
    // same.
    EXPECT_EQ(again.magnitudeChange, averages.magnitudeChange);
    EXPECT_EQ(again.pitchRate, averages.pitchRate);
}

TEST_F(Averages, GapRestartsTheSums) {
    feed(1000, {{1.0f, 0.0f, 0.0f}, {}});
    feed(5000, {{1.0f, 0.0f, 0.0f}, {}});
    // Comes 2.995 s after the previous report, which is a gap. The two earlier samples are dropped
    // and this one opens the new sums, so the count is 1 and x no longer shows the earlier 1 g.
    feed(3000000, {{0.0f, 0.0f, 0.5f}, {}});
    ASSERT_EQ(state.takeAverages(averages), 1u);
    EXPECT_EQ(averages.accelX, -0.0f);
    EXPECT_EQ(averages.accelZ, -0.5f);
}

struct TiltCase {
    const char* name;
    std::array<float, 3> accel;
    float horizontal;
    float vertical;
    // Needed because -0 and 0 compare equal, so a numeric check alone cannot tell them apart.
    bool verticalNegativeZero;
};

class TiltFigures : public ::testing::TestWithParam<TiltCase> {};

TEST_P(TiltFigures, FollowTheLatestReport) {
    const auto& row = GetParam();
    MotionState state;
    state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, 1000, {row.accel, {}}));
    MotionAverages averages{};
    state.takeAverages(averages);
    // NaN fails every closeness check, so these rows are tested with isnan and end here.
    if (std::isnan(row.horizontal)) {
        EXPECT_TRUE(std::isnan(averages.tiltHorizontal));
        EXPECT_TRUE(std::isnan(averages.tiltVertical));
        return;
    }
    EXPECT_NEAR(averages.tiltHorizontal, row.horizontal, 1e-6f);
    EXPECT_NEAR(averages.tiltVertical, row.vertical, 1e-6f);
    // The sign bit must be set both for values below zero and for the row that expects negative
    // zero, and clear for the rest.
    EXPECT_EQ(std::signbit(averages.tiltVertical), row.verticalNegativeZero || row.vertical < 0);
}

// The vertical figure keeps the sign of z, as the end-on and halfway rows show. In the last row
// each component is finite, but its square is beyond the float range of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Table, TiltFigures,
    ::testing::Values(
        TiltCase{"ZeroAccelGivesNegativeZeroVertical", {0, 0, 0}, 0.0f, 0.0f, true},
        TiltCase{"Flat", {0, -1, 0}, 1.0f, 0.0f, false},
        TiltCase{"StandingOnEnd", {0, 0, 1}, 0.0f, 1.0f, false},
        TiltCase{"HalfwayUp", {0, -0.70710678f, -0.70710678f}, 0.70710678f, -0.70710678f, false},
        TiltCase{"OverflowingLengthGivesNaN",
                 {3.0e38f, -3.0e38f, 0},
                 std::nanf(""),
                 std::nanf(""),
                 false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DisplayedAngles, ZeroingMakesTheOffsetDisplayReadZero) {
    MotionState state;
    const Motion turning{{0.0f, -1.0f, 0.0f}, {123.0f, -45.0f, 77.0f}};
    for (std::uint64_t t = 1; t <= 50; ++t)
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb, t * 4000, turning));
    float raw[3] = {};
    state.integratedAngles(raw[0], raw[1], raw[2], false);
    // The first of the 50 reports adds no period, leaving 49 * 4 ms = 0.196 s of turning.
    EXPECT_NEAR(raw[0], -123.0f / 360.0f * 0.196f, 1e-4f);

    state.setDisplayedAngles(0.0f, 0.0f, 0.0f);
    float shown[3] = {};
    state.integratedAngles(shown[0], shown[1], shown[2], true);
    // Compared exactly: right after zeroing, the offset must cancel the integrated angle without a
    // rounding remainder.
    for (const float angle : shown)
        EXPECT_EQ(angle, 0.0f);
    // Reads without the offset again to show that zeroing changes only the display and leaves the
    // integrated angles alone.
    float unchanged[3] = {};
    state.integratedAngles(unchanged[0], unchanged[1], unchanged[2], false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(unchanged[i], raw[i]);

    // Set on top of the earlier zeroing with no report in between. The display reads just these
    // values, so a new setting replaces the old offset.
    state.setDisplayedAngles(0.25f, -0.5f, 1.0f);
    state.integratedAngles(shown[0], shown[1], shown[2], true);
    EXPECT_FLOAT_EQ(shown[0], 0.25f);
    EXPECT_FLOAT_EQ(shown[1], -0.5f);
    EXPECT_FLOAT_EQ(shown[2], 1.0f);
}

} // namespace
