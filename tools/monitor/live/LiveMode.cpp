#include "LiveMode.h"

#include "CheckText.h"
#include "LiveOutput.h"
#include "NoAnswerAdvice.h"
#include "ProgressLine.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace nem {

namespace {

LiveForm liveForm(bool json) {
    if (json)
        return LiveForm::Json;
    return isTerminal(kStandardOutput) ? LiveForm::Terminal : LiveForm::Plain;
}

} // namespace

int runLiveMode(const LiveSettings& settings, StopRequests& stopRequests) {
    using Clock = std::chrono::steady_clock;
    const LiveForm form = liveForm(settings.json);
    LiveOutput output(form, settings.server);
    LiveMonitor monitor(settings);
    monitor.start();
    const Clock::time_point start = Clock::now();
    const auto interval = std::chrono::duration<double>(settings.interval);
    // Without a duration the end never comes.
    const Clock::time_point end =
        settings.duration ? start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*settings.duration))
                          : Clock::time_point::max();
    std::cout << output.opening() << std::flush;
    bool answered = false;
    bool toldNoAnswer = false;
    for (std::uint64_t tick = 1;; ++tick) {
        Clock::time_point next = start + std::chrono::duration_cast<Clock::duration>(
                                             interval * static_cast<double>(tick));
        const bool last = next >= end;
        if (last)
            next = end;
        const auto wait = std::max(Clock::duration::zero(), next - Clock::now());
        const bool stopped = stopRequests.waitFor(wait);

        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const LiveFrame frame = monitor.frame(elapsed);
        answered = answered || frame.serverAnswered;
        if (!answered && !toldNoAnswer && elapsed >= kAnswerPatience) {
            toldNoAnswer = true;
            std::cout << std::flush;
            std::cerr << "nem-monitor: no answer from " << formatServerAddress(settings.server)
                      << " after " << fixed(elapsed, 1) << " s: " << kNoAnswerAdvice << '\n'
                      << std::flush;
            output.lineWrittenBelow();
        }
        // The terminal's width is read again for every frame, so that a resize takes effect.
        const std::size_t width = form == LiveForm::Terminal
                                      ? terminalColumns(kStandardOutput).value_or(80)
                                      : kUnlimitedWidth;
        std::cout << output.frame(frame, width) << std::flush;
        if (stopped || last)
            break;
    }
    monitor.stop();
    for (const std::string& line : monitor.outputSummary())
        std::cerr << "nem-monitor: " << line << '\n';
    if (!answered) {
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(settings.server) << '\n';
        return 3;
    }
    return 0;
}

} // namespace nem
