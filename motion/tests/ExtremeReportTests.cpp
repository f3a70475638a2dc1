// Reports come from the network: any float may be huge, infinite or not a number. Such reports
// must not crash anything, and once a gap or a controller change has reset the state, the slot
// must work exactly as if the corrupt reports had carried zeros.

#include "MatrixMath.h"
#include "MotionState.h"
#include "TestReports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

using namespace nem;

namespace {

constexpr float kHuge = 3.4e38f;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PoisonCase {
    const char* name;
    Motion motion;
};

const PoisonCase kPoisons[] = {
    {"HugeGyro", {{0.0f, -1.0f, 0.0f}, {kHuge, kHuge, -kHuge}}},
    {"InfiniteGyro", {{0.0f, -1.0f, 0.0f}, {kInf, -kInf, kInf}}},
    {"NaNGyro", {{0.0f, -1.0f, 0.0f}, {kNaN, kNaN, kNaN}}},
    {"HugeAccel", {{kHuge, -kHuge, kHuge}, {}}},
    {"InfiniteAccel", {{-kInf, kInf, 0.0f}, {}}},
    {"NaNAccel", {{kNaN, 0.0f, kNaN}, {}}},
    {"AllInfinite", {{kInf, kInf, kInf}, {kInf, kInf, kInf}}},
    {"AllNaN", {{kNaN, kNaN, kNaN}, {kNaN, kNaN, kNaN}}},
    {"Subnormal", {{1e-45f, -1e-45f, 1e-45f}, {1e-45f, -1e-45f, 1e-45f}}},
};

enum class Recovery { Gap, ControllerChange };

using Params = std::tuple<int, DeviceModel, Recovery>;

class ExtremeReports : public ::testing::TestWithParam<Params> {};

Motion normal(int i) {
    const float t = static_cast<float>(i) * 0.05f;
    return {{0.3f * std::sin(t), -0.9f, 0.3f * std::cos(t)},
            {60.0f * std::sin(t), 25.0f, -45.0f * std::cos(t)}};
}

std::uint64_t at(int i) {
    return 1000 + static_cast<std::uint64_t>(i) * 4000;
}

struct Outputs {
    MotionAverages averages{};
    std::uint32_t averaged = 0;
    float angles[3] = {};
    float quaternion[5] = {};
    bool hasQuaternion = false;
    double estimator[3] = {};
    bool hasEstimator = false;
    D3DMATRIX orientation{}, display{}, preview{};
    PeriodStatistics periods{};
};

Outputs outputsOf(MotionState& state) {
    Outputs out;
    out.averaged = state.takeAverages(out.averages);
    state.integratedAngles(out.angles[0], out.angles[1], out.angles[2], false);
    float* q = out.quaternion;
    out.hasQuaternion = state.filterQuaternion(q[0], q[1], q[2], q[3], q[4]);
    out.hasEstimator = state.estimatorAngles(out.estimator[0], out.estimator[1], out.estimator[2]);
    out.orientation = state.orientationMatrix();
    out.display = state.displayMatrix();
    out.preview = state.previewMatrix();
    out.periods = state.periodStatistics();
    return out;
}

void expectFinite(const D3DMATRIX& m) {
    for (const auto& row : m.m)
        for (const float value : row)
            EXPECT_TRUE(std::isfinite(value));
}

// Feeds 20 ordinary reports, three reports carrying `middle` (averaged as a tick would), the
// recovery report and 40 more, taking the averages once more on the way.
Outputs run(MotionState& state, DeviceModel model, const Motion& middle, Recovery recovery) {
    for (int i = 0; i < 20; ++i)
        state.update(makeReport(model, ConnectionType::Usb, at(i), normal(i)));
    for (int i = 20; i < 23; ++i) {
        state.update(makeReport(model, ConnectionType::Usb, at(i), middle));
        float q[5];
        if (state.filterQuaternion(q[0], q[1], q[2], q[3], q[4])) {
            for (const float value : q)
                EXPECT_TRUE(std::isfinite(value)) << "the filter keeps its last good estimate";
        }
        expectFinite(state.previewMatrix());
    }
    // A report tick while the corrupt readings are in the sums.
    MotionAverages duringCorruption{};
    state.takeAverages(duringCorruption);
    const std::uint64_t resumed = recovery == Recovery::Gap ? at(23) + 2000000 : at(23);
    const std::uint8_t mac = recovery == Recovery::Gap ? 0x01 : 0x02;
    state.update(makeReport(model, ConnectionType::Usb, resumed, normal(23), mac));
    auto feedNormal = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            state.update(
                makeReport(model, ConnectionType::Usb, resumed + at(i) - at(23), normal(i), mac));
    };
    // The DS3 tilt averages 16 samples, so its angles (and the rates taken from their change)
    // shake off the corrupt readings 16 reports after the gap; compare the averaging window
    // after that.
    feedNormal(24, 40);
    MotionAverages firstAfterReset{};
    state.takeAverages(firstAfterReset);
    // Only clean reports are in this window: nothing of the corrupt ones may show.
    EXPECT_TRUE(std::isfinite(firstAfterReset.magnitude));
    EXPECT_TRUE(std::isfinite(firstAfterReset.magnitudeChange));
    feedNormal(40, 64);
    return outputsOf(state);
}

std::string rowName(const Params& params) {
    return std::string(kPoisons[std::get<0>(params)].name) +
           (std::get<1>(params) == DeviceModel::DS3 ? "Ds3" : "Ds4") +
           (std::get<2>(params) == Recovery::Gap ? "ThenGap" : "ThenNewController");
}

TEST_P(ExtremeReports, StateRecoversAfterAReset) {
    const auto [poisonIndex, model, recovery] = GetParam();
    const PoisonCase& poison = kPoisons[poisonIndex];
    MotionState poisoned, clean;
    const Outputs got = run(poisoned, model, poison.motion, recovery);
    const Outputs want = run(clean, model, Motion{}, recovery);

    const float averages[] = {got.averages.accelX,          got.averages.accelY,
                              got.averages.accelZ,          got.averages.magnitude,
                              got.averages.magnitudeChange, got.averages.tiltHorizontal,
                              got.averages.tiltVertical,    got.averages.pitchRate,
                              got.averages.yawRate,         got.averages.rollRate};
    for (const float value : averages)
        EXPECT_TRUE(std::isfinite(value));
    for (const float angle : got.angles)
        EXPECT_TRUE(std::isfinite(angle));
    expectFinite(got.orientation);
    expectFinite(got.display);
    expectFinite(got.preview);

    // Orientation, averages and timing are exactly what the clean run shows.
    EXPECT_EQ(got.averaged, want.averaged);
    EXPECT_EQ(got.averages.accelX, want.averages.accelX);
    EXPECT_EQ(got.averages.magnitude, want.averages.magnitude);
    EXPECT_EQ(got.averages.pitchRate, want.averages.pitchRate);
    EXPECT_EQ(got.averages.yawRate, want.averages.yawRate);
    EXPECT_EQ(got.hasQuaternion, want.hasQuaternion);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got.quaternion[i], want.quaternion[i]);
    EXPECT_EQ(got.hasEstimator, want.hasEstimator);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got.estimator[i], want.estimator[i]);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(got.preview.m[i][j], want.preview.m[i][j]);
    EXPECT_EQ(got.periods.count, want.periods.count);
    EXPECT_EQ(got.periods.mean, want.periods.mean);
    // A clamped DS3 reading is a real (if wild) turn that a gap does not undo; the DS4 drops
    // increments no float can hold, and a controller change clears everything.
    if (model == DeviceModel::DS4 || recovery == Recovery::ControllerChange) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got.angles[i], want.angles[i]);
    }

    // The user's zeroing still works.
    poisoned.setDisplayedAngles(0.0f, 0.0f, 0.0f);
    float shown[3] = {1, 1, 1};
    poisoned.integratedAngles(shown[0], shown[1], shown[2], true);
    for (const float angle : shown)
        EXPECT_EQ(angle, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtremeReports,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kPoisons))),
                       ::testing::Values(DeviceModel::DS3, DeviceModel::DS4),
                       ::testing::Values(Recovery::Gap, Recovery::ControllerChange)),
    [](const auto& testInfo) { return rowName(testInfo.param); });

} // namespace
