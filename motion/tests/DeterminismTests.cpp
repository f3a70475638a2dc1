// The same reports must give the same digits on every machine and in every build (debug,
// release, sanitizers). The DS4 filter, the averages and the integrated angles use only
// arithmetic and square roots, which IEEE 754 fixes exactly, so their bits are pinned here; a
// compiler that fused a*b+c or reordered sums would change them.

#include "MotionState.h"
#include "TestReports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <iterator>

using namespace nem;

namespace {

// Readings from a fixed pseudo-random sequence; power-of-two steps keep every product exact, so
// the readings are the same whatever the compiler does with the test's own arithmetic.
class Readings {
public:
    float next(float step) {
        state = state * 1103515245u + 12345u;
        const auto counts = static_cast<int>((state >> 16) % 2001u) - 1000;
        return static_cast<float>(counts) * step;
    }

private:
    std::uint32_t state = 20261216u;
};

TEST(Determinism, Ds4StreamGivesPinnedBits) {
    MotionState state;
    Readings readings;
    for (std::uint64_t i = 0; i < 500; ++i) {
        Motion motion;
        motion.accel = {readings.next(0x1p-11f), -1.0f + readings.next(0x1p-12f),
                        readings.next(0x1p-11f)};
        motion.gyro = {readings.next(0.125f), readings.next(0.125f), readings.next(0.125f)};
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb,
                                1000 + i * 4000 + (i % 3) * 250, motion));
    }
    float x, y, z, w, beta;
    ASSERT_TRUE(state.filterQuaternion(x, y, z, w, beta));
    float pitch, yaw, roll;
    state.integratedAngles(pitch, yaw, roll, false);
    MotionAverages averages{};
    ASSERT_EQ(state.takeAverages(averages), 500u);
    const PeriodStatistics periods = state.periodStatistics();

    const float got[] = {x,
                         y,
                         z,
                         w,
                         beta,
                         pitch,
                         yaw,
                         roll,
                         averages.accelX,
                         averages.accelY,
                         averages.accelZ,
                         averages.magnitude,
                         averages.pitchRate,
                         averages.yawRate,
                         averages.rollRate,
                         periods.mean};
    const float pinned[] = {-0x1.62ee7p-5f, 0x1.3480ecp-3f,  0x1.1f1178p-6f,  0x1.f9977cp-1f,
                            0x1.a689dap-4f, 0x1.e8571ap-7f,  -0x1.61abd4p-5f, 0x1.d29b04p-7f,
                            0x1.ad6042p-8f, -0x1.fff842p-1f, -0x1.c48b44p-8f, 0x1.fffe32p-1f,
                            0x1.04cd2cp-7f, -0x1.6ff7fep-6f, 0x1.c7cb34p-8f,  0x1.06666cp-8f};
    static_assert(std::size(pinned) == std::size(got));
    for (std::size_t i = 0; i < std::size(got); ++i)
        EXPECT_EQ(got[i], pinned[i]) << "output " << i << " is " << std::hexfloat << got[i];
}

// A DS4 lying still on USB, one report every 3,994 microseconds: nothing turns it, so only the
// gain moves, decaying from 10 towards the double 0.1. A floor of 0.1f widened to double gives
// the same gain up to report 66 and then one last bit more from report 67 on, for hundreds of
// reports. The gain after each listed report (printed with %.9g in the comment).
TEST(Determinism, RestingDs4GainDecaysTowardsTheDoubleFloor) {
    struct Pin {
        int report; // 1-based: the first report is a gap and leaves the gain at 10
        float beta;
    };
    const Pin pins[] = {
        {1, 10.0f},
        {2, 0x1.3af056p+3f},    // 9.84183788
        {66, 0x1.c9a6cep+1f},   // 3.57540298
        {67, 0x1.c28b6cp+1f},   // 3.51987982
        {80, 0x1.6fdab6p+1f},   // 2.87386203
        {250, 0x1.1e33f2p-2f},  // 0.279495031
        {500, 0x1.a6b78cp-4f},  // 0.103202388
        {1000, 0x1.999aaep-4f}, // 0.10000103
    };
    MotionState state;
    std::size_t next = 0;
    for (int report = 1; next < std::size(pins); ++report) {
        state.update(makeReport(DeviceModel::DS4, ConnectionType::Usb,
                                1000 + static_cast<std::uint64_t>(report - 1) * 3994, kFlat));
        if (report != pins[next].report)
            continue;
        float x, y, z, w, beta;
        ASSERT_TRUE(state.filterQuaternion(x, y, z, w, beta));
        EXPECT_EQ(beta, pins[next].beta)
            << "after report " << report << " the gain is " << std::hexfloat << beta;
        ++next;
    }
}

} // namespace
