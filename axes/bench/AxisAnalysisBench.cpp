// Cost of the motion-axes analysis of a recorded session: a 60-second capture of one controller
// performing the guide (and starting it again), analysed from its first report to the verdict.

#include "AxisGuide.h"
#include "GuidedSessionGenerator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace nem;

namespace {

std::vector<nem::AxisSample> sixtySeconds(double reportRate) {
    nem::GuidedSessionOptions options;
    options.seed = 17;
    options.reportRate = reportRate;
    nem::GuidedSessionGenerator generator(options);
    return generator.generate(60.0);
}

void BM_AnalyseSixtySecondCapture(benchmark::State& state) {
    const std::vector<nem::AxisSample> capture = sixtySeconds(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        nem::AxisVerdict verdict = nem::analyseRecording(capture);
        benchmark::DoNotOptimize(verdict);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(capture.size()));
    state.counters["reports"] = static_cast<double>(capture.size());
}

// The guide fed every report of the capture, as live, whether or not it has finished.
void BM_LiveGuidePerReport(benchmark::State& state) {
    const std::vector<nem::AxisSample> capture = sixtySeconds(250.0);
    nem::AxisGuide guide;
    std::size_t index = 0;
    for (auto _ : state) {
        if (index == capture.size()) {
            state.PauseTiming();
            guide = nem::AxisGuide();
            index = 0;
            state.ResumeTiming();
        }
        guide.add(capture[index++]);
    }
    state.SetItemsProcessed(state.iterations());
}

// Making the reports, for the simulator's guided motion.
void BM_GenerateGuidedReport(benchmark::State& state) {
    nem::GuidedSessionGenerator generator(nem::GuidedSessionOptions{});
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.next());
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_AnalyseSixtySecondCapture)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveGuidePerReport);
BENCHMARK(BM_GenerateGuidedReport);

BENCHMARK_MAIN();
