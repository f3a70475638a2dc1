// Cost of MotionState::update per controller report, and of the per-tick queries of the report.

#include "MotionState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace nem;

namespace {

// The stream is replayed in a loop, so the readings jump once per 4096 reports, from the last
// entry back to the first.
constexpr std::size_t kStreamLength = 4096;

// A controller waving about all axes (or lying still), one report per period.
std::vector<PadReportData> makeStream(DeviceModel model, ConnectionType connection, bool resting) {
    std::vector<PadReportData> stream(kStreamLength);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        PadReportData& report = stream[i];
        report = PadReportData{};
        report.slotState = SlotState::Connected;
        report.deviceModel = model;
        report.connectionType = connection;
        // One fixed address for the whole stream, because a different MAC counts as a controller
        // change and would reset the state in the middle of a run.
        report.macAddress[5] = 0x42;
        const float t = static_cast<float>(i) * 0.01f;
        // At rest the factor 0 leaves a constant acceleration of (0, -0.9, 0). When waving, entry
        // 0 reads (0, -0.8, 0.3) with 120 degrees per second of pitch.
        const float wave = resting ? 0.0f : 1.0f;
        report.accelX = wave * 0.4f * std::sin(t * 3.0f);
        report.accelY = -0.9f + wave * 0.1f * std::cos(t * 2.0f);
        report.accelZ = wave * 0.3f * std::cos(t * 5.0f);
        report.gyroPitch = wave * 120.0f * std::cos(t * 3.0f);
        // The resting yaw rate is slightly off zero: 0.3 * 123 / 90 is about 0.41 counts, which
        // still rounds to the DS3's zero reading.
        report.gyroYaw = resting ? 0.3f : 80.0f * std::sin(t * 2.0f);
        report.gyroRoll = wave * -60.0f * std::sin(t * 5.0f);
    }
    return stream;
}

void updateStream(benchmark::State& benchState, DeviceModel model, ConnectionType connection,
                  bool resting, std::uint64_t period) {
    const std::vector<PadReportData> stream = makeStream(model, connection, resting);
    MotionState motion;
    // Time runs on separately from the index, so wrapping to the start of the stream never sends a
    // timestamp backwards or creates a gap.
    std::uint64_t timestamp = 1000;
    std::size_t index = 0;
    for (auto _ : benchState) {
        // The stream stays const and a copy gets the timestamp, so this copy is part of the
        // measured time while building the stream is not.
        PadReportData report = stream[index];
        report.motionTimestamp = timestamp;
        motion.update(report);
        benchmark::ClobberMemory();
        timestamp += period;
        index = (index + 1) % stream.size();
    }
    // One iteration is one report, so the items per second shown are reports per second.
    benchState.SetItemsProcessed(benchState.iterations());
}

void BM_UpdateDs4Usb(benchmark::State& state) {
    updateStream(state, DeviceModel::DS4, ConnectionType::Usb, false, 4000);
}
void BM_UpdateDs3Usb(benchmark::State& state) {
    updateStream(state, DeviceModel::DS3, ConnectionType::Usb, false, 10000);
}
// The DS3's slowest path: the mean period every report and the full gyro-zero check at rest.
void BM_UpdateDs3BluetoothResting(benchmark::State& state) {
    updateStream(state, DeviceModel::DS3, ConnectionType::Bluetooth, true, 20000);
}

// What the report timer asks of one slot every tick.
void BM_TimerTickQueries(benchmark::State& benchState) {
    const std::vector<PadReportData> stream =
        makeStream(DeviceModel::DS4, ConnectionType::Usb, false);
    MotionState motion;
    // Fed before timing starts, so the queries work on a moving DS4 rather than on the start
    // state.
    for (std::size_t i = 0; i < 100; ++i) {
        PadReportData report = stream[i];
        report.motionTimestamp = 1000 + i * 4000;
        motion.update(report);
    }
    MotionAverages averages{};
    for (auto _ : benchState) {
        // Taking the averages starts a new window. The first pass therefore gets the 100 reports,
        // and later passes take an empty window because the loop feeds nothing.
        benchmark::DoNotOptimize(motion.takeAverages(averages));
        float pitch, yaw, roll;
        motion.integratedAngles(pitch, yaw, roll, true);
        const D3DMATRIX display = motion.displayMatrix();
        const D3DMATRIX preview = motion.previewMatrix();
        const PeriodStatistics periods = motion.periodStatistics();
        benchmark::DoNotOptimize(display);
        benchmark::DoNotOptimize(preview);
        benchmark::DoNotOptimize(periods);
        benchmark::DoNotOptimize(pitch);
    }
}

} // namespace

BENCHMARK(BM_UpdateDs4Usb);
BENCHMARK(BM_UpdateDs3Usb);
BENCHMARK(BM_UpdateDs3BluetoothResting);
BENCHMARK(BM_TimerTickQueries);

BENCHMARK_MAIN();
