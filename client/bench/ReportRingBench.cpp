// The report ring's cost on each side: what the I/O thread adds per report (a push into a ring
// with room, and a push that finds it full and only counts), and a push with its pop. The same
// hand-over built on boost::lockfree::spsc_queue, with the same per-slot counters, runs beside it
// as the yardstick for keeping the hand-written ring.

#include "ReportRing.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

using namespace nem;

namespace {

PadReportData benchReport() {
    PadReportData r{};
    r.slot = 1;
    r.deviceModel = DeviceModel::DS4;
    r.motionTimestamp = 123456;
    return r;
}

void ReportRingPushAndPop(benchmark::State& state) {
    ReportRing ring(4096);
    PadReportData report = benchReport();
    PadReportData out{};
    for (auto _ : state) {
        ++report.packetNumber;
        ring.push(report);
        ring.pop(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(ReportRingPushAndPop);

void ReportRingPushWhenFull(benchmark::State& state) {
    ReportRing ring(4096);
    PadReportData report = benchReport();
    while (ring.push(report)) {
    }
    for (auto _ : state) {
        ++report.packetNumber;
        benchmark::DoNotOptimize(ring.push(report));
    }
}
BENCHMARK(ReportRingPushWhenFull);

// ReportRing's interface and counting over spsc_queue, sized at run time as the ring is.
class SpscReportRing {
public:
    explicit SpscReportRing(std::size_t capacity) : queue(capacity) {}

    bool push(const PadReportData& report) noexcept {
        Counted& counted = counts[report.slot < 4 ? report.slot : 4];
        counted.offered.store(counted.offered.load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
        if (!queue.push(report)) {
            counted.dropped.store(counted.dropped.load(std::memory_order_relaxed) + 1,
                                  std::memory_order_release);
            return false;
        }
        return true;
    }

    bool pop(PadReportData& out) noexcept {
        if (!queue.pop(out))
            return false;
        Counted& counted = counts[out.slot < 4 ? out.slot : 4];
        counted.handled.store(counted.handled.load(std::memory_order_relaxed) + 1,
                              std::memory_order_release);
        return true;
    }

private:
    struct Counted {
        std::atomic<std::uint64_t> offered{0};
        std::atomic<std::uint64_t> dropped{0};
        std::atomic<std::uint64_t> handled{0};
    };
    boost::lockfree::spsc_queue<PadReportData> queue;
    alignas(64) std::array<Counted, 5> counts;
};

void ReportRingSpscPushAndPop(benchmark::State& state) {
    SpscReportRing ring(4096);
    PadReportData report = benchReport();
    PadReportData out{};
    for (auto _ : state) {
        ++report.packetNumber;
        ring.push(report);
        ring.pop(out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(ReportRingSpscPushAndPop);

void ReportRingSpscPushWhenFull(benchmark::State& state) {
    SpscReportRing ring(4096);
    PadReportData report = benchReport();
    while (ring.push(report)) {
    }
    for (auto _ : state) {
        ++report.packetNumber;
        benchmark::DoNotOptimize(ring.push(report));
    }
}
BENCHMARK(ReportRingSpscPushWhenFull);

} // namespace
