#include "LiveMode.h"

#include "CheckText.h"
#include "LiveOutput.h"
#include "NoAnswerAdvice.h"
#include "OutputTally.h"
#include "ProgressLine.h"
#include "ReceiveBuffer.h"
#include "StandardOutput.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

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
    bool printed = printStandardOutput(output.opening());
    bool answered = false;
    bool toldNoAnswer = false;
    bool toldReceiveBuffer = false;
    bool toldOutputFailure = false;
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
        // Once the client's socket is open: told once, as it stays for the run.
        if (!toldReceiveBuffer && frame.receiveBuffer.asked > 0) {
            toldReceiveBuffer = true;
            const std::vector<std::string> warning = receiveBufferWarning(frame.receiveBuffer);
            if (!warning.empty()) {
                std::cout << std::flush;
                for (std::size_t i = 0; i < warning.size(); ++i)
                    std::cerr << (i == 0 ? "nem-monitor: " : "  ") << warning[i] << '\n';
                std::cerr << std::flush;
                output.lineWrittenBelow();
            }
        }
        // Said when it happens, not only at the end of a run that may go on for hours.
        if (!toldOutputFailure && monitor.outputFailed()) {
            toldOutputFailure = true;
            std::cout << std::flush;
            std::cerr << "nem-monitor: " << monitor.outputFailure() << "; the run goes on\n"
                      << std::flush;
            output.lineWrittenBelow();
        }
        // The terminal's width is read again for every frame, so that a resize takes effect.
        const std::size_t width = form == LiveForm::Terminal
                                      ? terminalColumns(kStandardOutput).value_or(80)
                                      : kUnlimitedWidth;
        // Standard output that takes nothing more (a full disk) ends the run.
        printed = printed && printStandardOutput(output.frame(frame, width));
        if (stopped || last || !printed)
            break;
    }
    monitor.stop();
    for (const std::string& line : monitor.outputSummary())
        std::cerr << "nem-monitor: " << line << '\n';
    if (!answered)
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(settings.server) << '\n';
    // A lost recording or report outweighs a silent server: what was asked for is not there.
    if (monitor.outputFailed() || !printed)
        return kOutputNotWrittenExitCode;
    return answered ? 0 : 3;
}

} // namespace nem
