// The report timer's tick for four live DS4 slots: building the four texts alone, showing them,
// the window's whole onTimerTimeout with and without new reports, and a tick together with the
// reports and the repaint that come with it.

#include "DrawingWidget.h"
#include "LinkStatistics.h"
#include "LinkStatusLabel.h"
#include "LinkStatusLine.h"
#include "PadMetaTypes.h"
#include "PadReportText.h"
#include "VarnelWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

using namespace nem;

namespace {

constexpr std::size_t slotCount = 4;
constexpr std::uint64_t reportPeriod = 4000; // microseconds: a DS4 on USB
constexpr int reportsPerTick = 4;            // 16 ms of a 250 Hz stream

// Report i of a DS4 in slot s, waving about all axes with one finger on the touchpad.
PadReportData liveReport(std::size_t s, std::uint64_t i) {
    PadReportData r{};
    r.slot = static_cast<std::uint8_t>(s);
    r.slotState = SlotState::Connected;
    r.deviceModel = DeviceModel::DS4;
    r.connectionType = ConnectionType::Usb;
    r.macAddress[5] = static_cast<std::uint8_t>(0x10 + s);
    r.batteryStatus = BatteryStatus::High;
    r.packetNumber = static_cast<std::uint32_t>(i);
    r.leftStickX = r.leftStickY = r.rightStickX = r.rightStickY = 127;
    r.analogR2 = static_cast<std::uint8_t>(i);
    r.motionTimestamp = 1000 + i * reportPeriod;
    const float t = static_cast<float>(i % 4096) * 0.01f;
    r.accelX = 0.4f * std::sin(t * 3.0f);
    r.accelY = -0.9f + 0.1f * std::cos(t * 2.0f);
    r.accelZ = 0.3f * std::cos(t * 5.0f);
    r.gyroPitch = 120.0f * std::cos(t * 3.0f);
    r.gyroYaw = 80.0f * std::sin(t * 2.0f);
    r.gyroRoll = -60.0f * std::sin(t * 5.0f);
    r.touches[0] = {1, 0x21, static_cast<std::uint16_t>(i % 1920), 400};
    return r;
}

// A shown window whose report timer is stopped, so only the benchmark ticks it.
struct BenchWindow {
    std::unique_ptr<VarnelWindow> window = std::make_unique<VarnelWindow>();
    std::uint64_t next = 0;

    BenchWindow() {
        for (QTimer* timer : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->interval() == 16)
                timer->stop();
        window->show();
        QCoreApplication::processEvents();
        feedTick();
        QCoreApplication::processEvents();
    }

    // The reports of one tick for every slot, as the queued signal would deliver them.
    void feedTick() {
        for (int k = 0; k < reportsPerTick; ++k, ++next)
            for (std::size_t s = 0; s < slotCount; ++s)
                window->onPadDataArrived(liveReport(s, next));
    }

    void setStatistics(bool statistics) {
        if (statistics)
            for (std::size_t s = 0; s < slotCount; ++s)
                window->toggleMotionStats(s);
    }
};

void BM_ReportTextFourSlots(benchmark::State& state) {
    const bool statistics = state.range(0) != 0;
    std::array<MotionState, slotCount> motion;
    std::array<PadReportData, slotCount> latest{};
    std::uint64_t next = 0;
    for (; next < 64; ++next)
        for (std::size_t s = 0; s < slotCount; ++s)
            motion[s].update(latest[s] = liveReport(s, next));
    const TrackedTouches tracked{{0x21, 0xFF}, {700, 0}, {400, 0}, {1, 0}, {0, 0}};
    std::size_t characters = 0;
    for (auto _ : state) {
        for (std::size_t s = 0; s < slotCount; ++s) {
            const std::string text = padReportText(s, latest[s], motion[s], statistics, tracked);
            characters = text.size();
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["chars_per_slot"] = static_cast<double>(characters);
}
BENCHMARK(BM_ReportTextFourSlots)->ArgName("statistics")->Arg(0)->Arg(1);

// Only the four setPlainText calls, alternating between the texts of two live ticks so every
// call changes the box.
void BM_SetPlainTextFourSlots(benchmark::State& state) {
    BenchWindow bench;
    std::array<QPlainTextEdit*, slotCount> edits{};
    std::array<std::array<QString, slotCount>, 2> texts;
    const TrackedTouches tracked{{0x21, 0xFF}, {700, 0}, {400, 0}, {1, 0}, {0, 0}};
    for (std::size_t s = 0; s < slotCount; ++s) {
        edits[s] =
            bench.window->findChild<QPlainTextEdit*>(QStringLiteral("textEdit%1").arg(s + 1));
        MotionState motion;
        for (std::size_t k = 0; k < 2; ++k) {
            const PadReportData r = liveReport(s, 100 + k);
            motion.update(r);
            texts[k][s] = QString::fromStdString(padReportText(s, r, motion, false, tracked));
        }
    }
    std::size_t k = 0;
    for (auto _ : state) {
        for (std::size_t s = 0; s < slotCount; ++s)
            edits[s]->setPlainText(texts[k][s]);
        k ^= 1;
    }
}
BENCHMARK(BM_SetPlainTextFourSlots);

// The window's whole onTimerTimeout with four live slots: four texts built and shown, touchpad
// and cross checks. The reports of the tick and the repaint the previous tick asked for run
// outside the timing.
void BM_TimerTick(benchmark::State& state) {
    BenchWindow bench;
    bench.setStatistics(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        bench.feedTick();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        bench.window->onTimerTimeout();
    }
}
BENCHMARK(BM_TimerTick)->ArgName("statistics")->Arg(0)->Arg(1);

// The tick with no report since the last one: every text comes out as shown already.
void BM_TimerTickNoNewReports(benchmark::State& state) {
    BenchWindow bench;
    bench.setStatistics(state.range(0) != 0);
    bench.window->onTimerTimeout();
    bench.window->onTimerTimeout();
    for (auto _ : state)
        bench.window->onTimerTimeout();
}
BENCHMARK(BM_TimerTickNoNewReports)->ArgName("statistics")->Arg(0)->Arg(1);

// What a live tick leaves for the event loop: the dots of the tick's reports and the repaint of
// the four boxes and the canvas. The reports and the tick itself run outside the timing.
void BM_RepaintAfterTick(benchmark::State& state) {
    BenchWindow bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.feedTick();
        bench.window->onTimerTimeout();
        state.ResumeTiming();
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_RepaintAfterTick);

// One tick's worth of live work on the GUI thread: four reports per slot through
// onPadDataArrived (motion update and touch tracking), their dots and the repaint the previous
// tick asked for delivered, then the tick.
void BM_LiveTick(benchmark::State& state) {
    BenchWindow bench;
    bench.setStatistics(state.range(0) != 0);
    for (auto _ : state) {
        bench.feedTick();
        QCoreApplication::sendPostedEvents();
        bench.window->onTimerTimeout();
    }
    state.SetItemsProcessed(state.iterations() * reportsPerTick * static_cast<int>(slotCount));
}
BENCHMARK(BM_LiveTick)->ArgName("statistics")->Arg(0)->Arg(1);

// One refresh of the status line below the form, which comes four times a second: the client's
// statistics taken and aged, the port information read, the line worded and set if it changed.
void BM_StatusLineRefresh(benchmark::State& state) {
    BenchWindow bench;
    auto* line = bench.window->findChild<LinkStatusLabel*>();
    if (line == nullptr) {
        state.SkipWithError("the window has no status line");
        return;
    }
    for (auto _ : state)
        line->refresh();
}
BENCHMARK(BM_StatusLineRefresh);

// The same line's words from four slots whose statistics windows are full, as in a live run: the
// snapshot taken and aged, then worded. The window's refresh does this on top of the above.
void BM_StatusLineFourLiveSlots(benchmark::State& state) {
    LinkStatistics statistics;
    const std::int64_t start = linkClockNow();
    constexpr auto step = static_cast<std::int64_t>(reportPeriod); // microseconds
    constexpr std::uint32_t reports = 2 * kRateWindow;
    for (std::uint32_t i = 0; i < reports; ++i)
        for (std::uint8_t s = 0; s < slotCount; ++s)
            statistics.recordReport(s, i, 1000 + std::uint64_t{i} * reportPeriod,
                                    start + std::int64_t{i} * step);
    LinkStatusInput input;
    input.started = true;
    input.server = "127.0.0.1:26760";
    input.infoRequested = input.dataRequested = true;
    input.sincePortInfo = 100'000;
    const std::int64_t now = start + std::int64_t{reports} * step;
    for (auto _ : state) {
        input.link = ageLinkSnapshot(statistics.snapshot(), now);
        benchmark::DoNotOptimize(linkStatusLine(input));
    }
}
BENCHMARK(BM_StatusLineFourLiveSlots);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    registerPadMetaTypes();
    VarnelWindow::setApplicationAttributes();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
