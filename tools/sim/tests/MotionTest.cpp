// The simulated controllers move like rigid bodies: what the gyroscope says the controller did
// between two reports is what the accelerometer saw gravity do.
//
// Conventions checked here (they are the ones the test client's orientation filter relies on):
// the accelerometer reads the up direction u in the controller's frame as (u.x, -u.y, -u.z); the
// gyroscope reads the body rates about x, y, z as pitch, yaw, roll in degrees per second. A body
// turning at rate w sees a fixed direction move as du/dt = -w x u.

#include "GravityPrediction.h"
#include "SimulatorFixture.h"

#include "AxisGuide.h"
#include "ControlAnimator.h"
#include "MotionGenerator.h"
#include "ReportGenerator.h"
#include "TouchAnimator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace nem;

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Tilt of the controller from lying flat, in degrees.
double tiltDegrees(const PadReportData& r) {
    const Vec u = upOf(r);
    return std::acos(std::clamp(u[1] / std::sqrt(dot(u, u)), -1.0, 1.0)) / kRadiansPerDegree;
}

} // namespace

struct MotionCase {
    const char* name;
    // Tests are listed by the row's name, not its bytes.
    friend void PrintTo(const MotionCase& row, std::ostream* out) { *out << row.name; }
    std::uint8_t slot;
    DeviceModel model; // None keeps the default slot
    double rateHz;
};

class PhysicalConsistency : public SimulatorFixture,
                            public ::testing::WithParamInterface<MotionCase> {
protected:
    void SetUp() override {
        SimulatorOptions o = cleanOptions();
        const MotionCase& c = GetParam();
        if (c.model != DeviceModel::None) {
            o.perSlot[c.slot].model = c.model;
            o.perSlot[c.slot].rateHz = c.rateHz;
        }
        startSimulator(o);
    }
};

TEST_P(PhysicalConsistency, GyroscopeIntegratedOverReportsPredictsTheAccelerometer) {
    peer.sendRequest(port, bySlot(GetParam().slot));
    const auto reports = padReportsIn(peer.collectFor(1200ms));
    ASSERT_GE(reports.size(), 100u);

    for (const PadReportData& r : reports) {
        EXPECT_NEAR(std::sqrt(dot(upOf(r), upOf(r))), 1.0, 1e-5)
            << "a resting controller reads 1 g";
        EXPECT_LT(tiltDegrees(r), 45.0);
    }
    const Prediction p = predictGravity(reports, 25);
    ASSERT_GE(p.windows, 3u);
    // Over 25 reports gravity moves by a few hundredths of a g at least; a sign or axis mix-up
    // would miss by about as much, while float rounding stays far below 1e-4.
    EXPECT_GT(p.largestMove, 0.02);
    EXPECT_LT(p.worstError, 2e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, PhysicalConsistency,
    ::testing::Values(MotionCase{"Ds4OverUsbAt250Hz", 0, DeviceModel::None, 0.0},
                      MotionCase{"Ds4OverBluetoothAt600Hz", 2, DeviceModel::None, 0.0},
                      MotionCase{"GenericAt100Hz", 3, DeviceModel::Generic, 100.0}),
    [](const auto& row) { return std::string(row.param.name); });

class CleanSimulatorFixture : public SimulatorFixture {
protected:
    void SetUp() override { startSimulator(cleanOptions()); }
};

TEST_F(CleanSimulatorFixture, Ds3ReportsOnlyItsYawRateAndTiltsGently) {
    peer.sendRequest(port, bySlot(1));
    const auto reports = padReportsIn(peer.collectFor(1000ms));
    ASSERT_GE(reports.size(), 25u);

    std::set<float> yawRates;
    double largestMove = 0.0;
    for (const PadReportData& r : reports) {
        EXPECT_EQ(r.gyroPitch, 0.0f);
        EXPECT_EQ(r.gyroRoll, 0.0f);
        yawRates.insert(r.gyroYaw);
        EXPECT_NEAR(std::sqrt(dot(upOf(r), upOf(r))), 1.0, 1e-5);
        EXPECT_LT(tiltDegrees(r), 20.0);
        largestMove = std::max(largestMove, distance(upOf(r), upOf(reports.front())));
    }
    EXPECT_GT(yawRates.size(), reports.size() / 2) << "the yaw rate should keep changing";
    EXPECT_GT(largestMove, 0.01) << "the DS3 should still tilt";
}

// --- the generators on their own, over simulated time -----------------------------------------

// A slot's reports over simulated time, at its rate, stamped in microseconds.
std::vector<PadReportData> reportsOver(const SlotConfig& config, std::uint64_t seed,
                                       double seconds) {
    ReportGenerator generator(0, config, seed);
    const auto periodUs = static_cast<std::uint64_t>(1e6 / config.rateHz);
    std::vector<PadReportData> reports;
    for (std::uint64_t t = 1'000'000; t < 1'000'000 + static_cast<std::uint64_t>(seconds * 1e6);
         t += periodUs)
        reports.push_back(generator.next(t, t + periodUs));
    return reports;
}

struct Spread {
    double mean = 0.0;
    double deviation = 0.0;
};

Spread spreadOf(const std::vector<double>& values) {
    Spread s;
    for (double v : values)
        s.mean += v;
    s.mean /= static_cast<double>(values.size());
    for (double v : values)
        s.deviation += (v - s.mean) * (v - s.mean);
    s.deviation = std::sqrt(s.deviation / static_cast<double>(values.size()));
    return s;
}

// By default the sensors read what a real controller's would: the same motion as with clean
// sensors, plus per-report noise around a small offset (accelerometer) or bias (gyroscope).
TEST(SensorNoiseTest, DefaultSensorsAddARealControllersNoiseOffsetAndBias) {
    for (const DeviceModel model : {DeviceModel::DS4, DeviceModel::DS3}) {
        SlotConfig config;
        config.model = model;
        SlotConfig clean = config;
        clean.cleanSensors = true;
        const auto noisy = reportsOver(config, 3, 4.0);
        const auto exact = reportsOver(clean, 3, 4.0);
        ASSERT_EQ(noisy.size(), exact.size());
        for (int field = 0; field < 6; ++field) {
            const auto member = std::array{&PadReportData::accelX,  &PadReportData::accelY,
                                           &PadReportData::accelZ,  &PadReportData::gyroPitch,
                                           &PadReportData::gyroYaw, &PadReportData::gyroRoll};
            std::vector<double> differences;
            for (std::size_t i = 0; i < noisy.size(); ++i)
                differences.push_back(double{noisy[i].*member[static_cast<std::size_t>(field)]} -
                                      exact[i].*member[static_cast<std::size_t>(field)]);
            const Spread s = spreadOf(differences);
            const bool gyro = field >= 3;
            SCOPED_TRACE(std::string(cliName(model)) + " field " + std::to_string(field));
            if (gyro && field != 4 && model == DeviceModel::DS3) {
                EXPECT_EQ(s.mean, 0.0) << "a DS3 has no pitch or roll gyroscope";
                EXPECT_EQ(s.deviation, 0.0);
                continue;
            }
            EXPECT_LE(std::abs(s.mean), gyro ? 1.05 : 0.0105); // deg/s bias, g offset
            EXPECT_GT(s.deviation, gyro ? 0.15 : 0.002);       // noise per report
            EXPECT_LT(s.deviation, gyro ? 0.6 : 0.008);
        }
    }
}

// AxisSamples of a slot's reports, arriving when they were stamped.
std::vector<AxisSample> axisSamplesOf(const std::vector<PadReportData>& reports) {
    std::vector<AxisSample> samples;
    for (const PadReportData& r : reports) {
        AxisSample s;
        s.motionTimestamp = r.motionTimestamp;
        s.arrivalSeconds = static_cast<double>(r.motionTimestamp) * 1e-6;
        s.accel = {r.accelX, r.accelY, r.accelZ};
        s.gyro = {r.gyroPitch, r.gyroYaw, r.gyroRoll};
        s.model = r.deviceModel == DeviceModel::DS3 ? 1 : 2;
        samples.push_back(s);
    }
    return samples;
}

// The guided controller performs the guide well enough, with its noisy sensors and trembling
// hand, that the guide finds every axis right, whatever the seed.
TEST(GuidedMotionTest, GuideFindsEveryAxisRightOverManySeeds) {
    SlotConfig config;
    config.model = DeviceModel::DS4;
    config.motion = MotionKind::Guided;
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        const AxisVerdict verdict =
            analyseRecording(axisSamplesOf(reportsOver(config, seed, 45.0)));
        EXPECT_EQ(verdict.outcome, AxisOutcome::AllRight) << "seed " << seed << ":\n"
                                                          << renderVerdictText(verdict);
    }
}

TEST(GuidedMotionTest, CleanGuidedDs3IsJudgedAsFarAsItsSensorsAllow) {
    SlotConfig config;
    config.model = DeviceModel::DS3;
    config.rateHz = 50.0;
    config.motion = MotionKind::Guided;
    config.cleanSensors = true;
    const AxisVerdict verdict = analyseRecording(axisSamplesOf(reportsOver(config, 1, 45.0)));
    EXPECT_NE(verdict.outcome, AxisOutcome::Findings) << renderVerdictText(verdict);
    for (const auto& row : verdict.rows)
        EXPECT_TRUE(!row.judged || row.ok) << row.field << ": " << row.actual;
}

TEST(MotionGeneratorTest, StaysConsistentAndBoundedOverTenMinutesOfIrregularSamples) {
    for (DeviceModel model : {DeviceModel::DS4, DeviceModel::DS3}) {
        MotionGenerator generator(model, 0.5);
        const double maxTilt = model == DeviceModel::DS3 ? 20.0 : 45.0;
        double t = 0.0, worst = 0.0, maxYawRate = 0.0, minYawRate = 1e9, tiltSeen = 0.0;
        std::uint32_t n = 0;
        MotionSample previous{};
        double previousT = 0.0;
        // Irregular steps between 2 and 12 ms.
        while (t < 600.0) {
            const double next = t + 0.002 + 0.010 * ((n * 7919u) % 101u) / 100.0;
            const MotionSample s = generator.sample(t, next);
            PadReportData r{};
            r.accelX = s.accelX;
            r.accelY = s.accelY;
            r.accelZ = s.accelZ;
            if (n > 0 && model == DeviceModel::DS4) {
                PadReportData before{};
                before.accelX = previous.accelX;
                before.accelY = previous.accelY;
                before.accelZ = previous.accelZ;
                before.gyroPitch = previous.gyroPitch;
                before.gyroYaw = previous.gyroYaw;
                before.gyroRoll = previous.gyroRoll;
                const Vec predicted = seenAfterTurn(upOf(before), rateOf(before), t - previousT);
                worst = std::max(worst, distance(predicted, upOf(r)));
            }
            tiltSeen = std::max(tiltSeen, tiltDegrees(r));
            maxYawRate = std::max(maxYawRate, double(s.gyroYaw));
            minYawRate = std::min(minYawRate, double(s.gyroYaw));
            if (model == DeviceModel::DS3) {
                ASSERT_EQ(s.gyroPitch, 0.0f);
                ASSERT_EQ(s.gyroRoll, 0.0f);
            }
            previous = s;
            previousT = t;
            t = next;
            ++n;
        }
        SCOPED_TRACE(model == DeviceModel::DS3 ? "DS3" : "DS4");
        EXPECT_LT(worst, 1e-5);
        EXPECT_LT(tiltSeen, maxTilt) << "the controller tips over";
        EXPECT_GT(tiltSeen, maxTilt / 4) << "the controller hardly tilts";
        // Turning slowly: tens of degrees per second, and not at one steady rate.
        EXPECT_LT(maxYawRate, 90.0);
        EXPECT_GT(maxYawRate - minYawRate, 20.0);
    }
}

TEST(MotionGeneratorTest, Ds3YawRateNeverLooksLikeARestingGyro) {
    // A DS3 viewer re-learns the gyro zero from 64 samples whose raw values (123 counts per 90
    // degrees per second) stay within 2 counts of each other; a moving controller must not
    // look like that, or its turning would be taken for an offset.
    MotionGenerator generator(DeviceModel::DS3, 1.7);
    std::vector<long> raw;
    for (int n = 0; n < 50 * 600; ++n) {
        const MotionSample s = generator.sample(n / 50.0, (n + 1) / 50.0);
        raw.push_back(std::lround(s.gyroYaw * 123.0 / 90.0) + 512);
    }
    for (std::size_t start = 0; start + 64 <= raw.size(); ++start) {
        const auto [low, high] = std::minmax_element(raw.begin() + std::ptrdiff_t(start),
                                                     raw.begin() + std::ptrdiff_t(start + 64));
        ASSERT_GT(*high - *low, 4) << "flat yaw rate from sample " << start;
    }
}

TEST(MotionGeneratorTest, JumpInTimeRestartsFromThePathInsteadOfSpinning) {
    MotionGenerator generator(DeviceModel::DS4, 0.0);
    generator.sample(0.0, 0.004);
    // The next sample comes 30 s late (a paused stream): it must not carry a huge turn.
    const MotionSample late = generator.sample(30.0, 30.004);
    EXPECT_LT(std::abs(late.gyroPitch) + std::abs(late.gyroYaw) + std::abs(late.gyroRoll), 200.0f);
    const Rotation expected = generator.pathAttitude(30.004);
    const Rotation& actual = generator.attitude();
    EXPECT_NEAR(std::abs(expected.w * actual.w + expected.x * actual.x + expected.y * actual.y +
                         expected.z * actual.z),
                1.0, 1e-9);
}

TEST(TouchAnimatorTest, ContactsStayOnThePadLiftAndComeBackWithNewIds) {
    const TouchAnimator touch(1.7);
    std::array<TouchContact, 2> previous = touch.contactsAt(0.0);
    std::array<int, 2> lifts{}, newTouches{};
    for (double t = 0.005; t < 60.0; t += 0.005) {
        const auto contacts = touch.contactsAt(t);
        for (std::size_t k = 0; k < 2; ++k) {
            const TouchContact& c = contacts[k];
            const TouchContact& p = previous[k];
            ASSERT_LT(c.x, 1920);
            ASSERT_LT(c.y, 942);
            if (p.active && !c.active) {
                ++lifts[k];
                EXPECT_EQ(c.id, p.id) << "a lifted contact keeps its id";
            }
            if (!p.active && c.active) {
                ++newTouches[k];
                EXPECT_NE(c.id, p.id) << "a new touch needs a new id";
            }
            if (p.active && c.active) {
                EXPECT_EQ(c.id, p.id);
                // A finger glides; it does not jump across the pad between 5 ms samples.
                EXPECT_LT(std::abs(int(c.x) - int(p.x)) + std::abs(int(c.y) - int(p.y)), 60);
            }
        }
        if (contacts[0].active && contacts[1].active) {
            ASSERT_NE(contacts[0].id, contacts[1].id);
        }
        previous = contacts;
    }
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_GE(lifts[k], 8) << "contact " << k;
        EXPECT_GE(newTouches[k], 8) << "contact " << k;
    }
}

TEST(ControlAnimatorTest, EveryControlMovesAndCrossStaysBelowTheResetPress) {
    for (DeviceModel model : {DeviceModel::DS4, DeviceModel::DS3, DeviceModel::Generic}) {
        const ControlAnimator controls(model, 0.0);
        std::uint8_t buttons1Seen = 0, buttons2Seen = 0, buttons1Clear = 0, buttons2Clear = 0;
        std::uint8_t homeSeen = 0, touchSeen = 0, minStick = 255, maxStick = 0, maxCross = 0;
        for (double t = 0.0; t < 40.0; t += 0.004) {
            PadReportData r{};
            controls.fill(r, t);
            buttons1Seen |= r.buttons1;
            buttons2Seen |= r.buttons2;
            buttons1Clear |= static_cast<std::uint8_t>(~r.buttons1);
            buttons2Clear |= static_cast<std::uint8_t>(~r.buttons2);
            homeSeen |= r.homeButton;
            touchSeen |= r.touchButton;
            minStick =
                std::min({minStick, r.leftStickX, r.leftStickY, r.rightStickX, r.rightStickY});
            maxStick =
                std::max({maxStick, r.leftStickX, r.leftStickY, r.rightStickX, r.rightStickY});
            maxCross = std::max(maxCross, r.analogCross);
        }
        SCOPED_TRACE(static_cast<int>(model));
        EXPECT_EQ(buttons1Seen, 0xFF);
        EXPECT_EQ(buttons2Seen, 0xFF);
        EXPECT_EQ(buttons1Clear, 0xFF) << "every button is also released";
        EXPECT_EQ(buttons2Clear, 0xFF);
        EXPECT_EQ(homeSeen, 1);
        EXPECT_EQ(touchSeen, model == DeviceModel::DS4 ? 1 : 0);
        EXPECT_LE(minStick, 1);
        EXPECT_GE(maxStick, 254);
        EXPECT_LT(maxCross, 102);
        EXPECT_GT(maxCross, 90);
    }
}
