// Cost of the motion plot's data side: feeding one report into a slot's ring (at report rate),
// and per drawn frame the view of four slots over the longest span decimated to a plot's width.

#include "MotionPlot.h"
#include "PlotColumns.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace nem;

namespace {

constexpr std::int64_t kPeriod = 4'000; // microseconds: 250 reports a second

PadReportData waving(std::uint8_t slot, std::uint32_t i) {
    PadReportData r{};
    r.slot = slot;
    r.packetNumber = i;
    r.motionTimestamp = std::uint64_t{i} * 4000;
    const float t = static_cast<float>(i) * 0.01f;
    r.accelX = 0.4f * std::sin(t * 3.0f);
    r.accelY = -0.9f + 0.1f * std::cos(t * 2.0f);
    r.accelZ = 0.3f * std::cos(t * 5.0f);
    r.gyroPitch = 120.0f * std::cos(t * 3.0f);
    r.gyroYaw = 80.0f * std::sin(t * 2.0f);
    r.gyroRoll = -60.0f * std::sin(t * 5.0f);
    return r;
}

void AddReport(benchmark::State& state) {
    MotionPlot plot;
    std::vector<PadReportData> reports;
    for (std::uint32_t i = 0; i < 4096; ++i)
        reports.push_back(waving(static_cast<std::uint8_t>(i % 4), i));
    std::int64_t arrival = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        plot.add(reports[next], arrival += kPeriod / 4);
        next = (next + 1) % reports.size();
    }
    benchmark::DoNotOptimize(plot.recording(0).size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AddReport);

// Four slots at `rate` reports a second, 30 s shown in `width` columns: one frame's data work when
// every column is folded again (the first frame of a view, or after a scale changed), and below
// when the view moved on by one frame (16 ms) since the frame before.
void DecimateFourSlots(benchmark::State& state) {
    const auto rate = static_cast<std::int64_t>(state.range(0)); // reports a second per slot
    const int width = static_cast<int>(state.range(1));          // pixels
    const std::int64_t period = 1'000'000 / rate;
    MotionPlot plot;
    const std::int64_t reportsPerSlot = 32 * rate; // a little over the span
    for (std::int64_t i = 0; i < reportsPerSlot; ++i)
        for (std::uint8_t slot = 0; slot < 4; ++slot)
            plot.add(waving(slot, static_cast<std::uint32_t>(i)), i * period + slot);
    const std::int64_t now = reportsPerSlot * period;
    std::array<PlotColumns, 4> columns;
    std::vector<PlotPoint> points;
    std::size_t drawn = 0;
    for (auto _ : state) {
        const PlotGrid grid = plotGrid(kPlotLongestSpan, now, width);
        const PlotView view = plot.viewBetween(kPlotAllSlots, grid.from, grid.to);
        for (std::size_t i = 0; i < view.slots.size(); ++i) {
            columns[i].reset();
            columns[i].moveTo(grid, width);
            columns[i].fold(view.slots[i].samples);
            for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
                columns[i].points(static_cast<PlotSeries>(series), points);
                drawn += points.size();
            }
        }
    }
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(state.iterations() * 4 * 30 * rate);
}
BENCHMARK(DecimateFourSlots)->Args({250, 900})->Args({1000, 900})->Args({250, 1800});

void FrameFourSlots(benchmark::State& state) {
    const auto rate = static_cast<std::int64_t>(state.range(0)); // reports a second per slot
    const int width = static_cast<int>(state.range(1));          // pixels
    const std::int64_t period = 1'000'000 / rate;
    const std::int64_t frame = 16'000; // microseconds
    MotionPlot plot;
    std::int64_t now = 0;
    std::uint32_t number = 0;
    const auto feedUntil = [&](std::int64_t until) {
        for (; now < until; now += period, ++number)
            for (std::uint8_t slot = 0; slot < 4; ++slot)
                plot.add(waving(slot, number), now + slot);
    };
    std::array<PlotColumns, 4> columns;
    std::vector<PlotPoint> points;
    std::size_t drawn = 0;
    // What the window does per paint: fold in what came, the scales' ranges, and the points of
    // the columns that changed (the newest two) of every series.
    const auto draw = [&] {
        const PlotGrid grid = plotGrid(kPlotLongestSpan, now, width);
        const PlotView view = plot.viewBetween(kPlotAllSlots, grid.from, grid.to);
        for (std::size_t i = 0; i < view.slots.size(); ++i) {
            columns[i].moveTo(grid, width);
            columns[i].fold(view.slots[i].samples);
            drawn += columns[i].ranges()[0].has_value() ? 1U : 0U;
            for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
                columns[i].points(static_cast<PlotSeries>(series), width - 3, width - 1, points);
                drawn += points.size();
            }
        }
    };
    feedUntil(32 * 1'000'000);
    draw();
    for (auto _ : state) {
        state.PauseTiming();
        feedUntil(now + frame);
        state.ResumeTiming();
        draw();
    }
    benchmark::DoNotOptimize(drawn);
}
BENCHMARK(FrameFourSlots)->Args({250, 900})->Args({1000, 900})->Args({250, 1800});

void Pause(benchmark::State& state) {
    MotionPlot plot;
    for (std::uint32_t i = 0; i < 4 * MotionPlotRing::kDefaultCapacity; ++i)
        plot.add(waving(static_cast<std::uint8_t>(i % 4), i), std::int64_t{i} * 1000);
    for (auto _ : state) {
        plot.pause(0);
        plot.resume();
    }
}
BENCHMARK(Pause);

} // namespace

BENCHMARK_MAIN();
