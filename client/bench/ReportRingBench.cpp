// The report ring's cost on each side: what the I/O thread adds per report (a push into a ring
// with room, and a push that finds it full and only counts), and a push with its pop.

#include "ReportRing.h"

#include <benchmark/benchmark.h>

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

} // namespace
