// nem-monitor: watches a NEM server's slots live, or checks the server against the protocol.

#include "CheckCatalogue.h"
#include "CheckReport.h"
#include "CheckRun.h"
#include "CheckText.h"
#include "LiveMonitor.h"
#include "MonitorCommandLine.h"
#include "ProgressLine.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

using namespace nem;

namespace {

void listChecks(bool json) {
    for (const CheckDefinition& check : checkCatalogue()) {
        if (json)
            std::cout << nlohmann::ordered_json{{"name", check.name},
                                                {"description", check.description}}
                             .dump()
                      << '\n';
        else
            std::printf("%-32s %s\n", std::string(check.name).c_str(),
                        std::string(check.description).c_str());
    }
}

int runCheckMode(const MonitorOptions& options) {
    CheckRunSettings settings;
    settings.server = options.server;
    if (options.duration)
        settings.duration = std::chrono::milliseconds(std::llround(*options.duration * 1000.0));
    for (const CheckDefinition& check : checkCatalogue())
        if (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), check.name) != options.only.end())
            settings.checks.push_back(&check);
    if (!options.slots.empty()) {
        settings.slots = {};
        for (const int slot : options.slots)
            settings.slots[static_cast<std::size_t>(slot)] = true;
    }
    settings.maxJitterMs = options.maxJitterMs;

    // Progress goes to a terminal only; a log or a pipe gets the results alone.
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    const auto progress = [showProgress](const std::string& running, double secondsLeft) {
        if (!showProgress)
            return;
        // Asked each time, so a resized terminal is followed.
        const std::size_t columns = terminalColumns(STDERR_FILENO).value_or(80);
        std::fputs(progressLine(running, secondsLeft, columns).c_str(), stderr);
        std::fflush(stderr);
    };
    const CheckRunOutcome outcome = runChecks(settings, progress);
    if (showProgress)
        std::fputs("\r\033[K", stderr);

    if (options.json)
        writeCheckJson(std::cout, outcome, options.server);
    else
        writeCheckText(std::cout, outcome, options.server);
    if (!options.junitPath.empty()) {
        std::ofstream junit(options.junitPath);
        writeCheckJunit(junit, outcome, options.server);
        if (!junit) {
            std::cerr << "nem-monitor: cannot write " << options.junitPath << '\n';
            return 2;
        }
    }
    if (!outcome.serverAnswered)
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(options.server) << '\n';
    return summarize(outcome).exitCode;
}

// The terminal's width in columns, read again for every frame so that a resize takes effect.
std::size_t terminalWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// How long live mode waits for a first answer before it says on standard error that none came.
constexpr double kAnswerPatience = 2.0; // seconds

// Until the duration is over or SIGINT or SIGTERM comes, one frame per interval: redrawn in place
// on a terminal (header included, fitted to its width, so no line wraps and none is left over),
// appended as plain lines (or JSON lines) otherwise. The signals are blocked in every thread and
// taken here synchronously, so no handler has to reach into the monitor. Exits 3 if the server
// never answered, as --check does.
int runLiveMode(const MonitorOptions& options, const sigset_t& stopSignals) {
    using Clock = std::chrono::steady_clock;
    const bool terminal = !options.json && ::isatty(STDOUT_FILENO) == 1;
    LiveMonitor monitor(options);
    monitor.start();
    const Clock::time_point start = Clock::now();
    const auto interval = std::chrono::duration<double>(options.interval);
    // Without a duration the end never comes.
    const Clock::time_point end =
        options.duration ? start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(*options.duration))
                         : Clock::time_point::max();
    if (!options.json && !terminal)
        std::cout << liveTableHeader() << '\n' << std::flush;
    std::size_t drawnLines = 0;
    bool answered = false;
    bool toldNoAnswer = false;
    for (std::uint64_t tick = 1;; ++tick) {
        Clock::time_point next = start + std::chrono::duration_cast<Clock::duration>(
                                             interval * static_cast<double>(tick));
        const bool last = next >= end;
        if (last)
            next = end;
        const auto wait = std::max(Clock::duration::zero(), next - Clock::now());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const timespec timeout{
            seconds.count(),
            static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
        const bool stopped = ::sigtimedwait(&stopSignals, nullptr, &timeout) > 0;

        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const LiveFrame frame = monitor.frame(elapsed);
        answered = answered || frame.serverAnswered;
        if (!answered && !toldNoAnswer && elapsed >= kAnswerPatience) {
            toldNoAnswer = true;
            std::cout << std::flush;
            std::cerr << "nem-monitor: no answer from " << formatServerAddress(options.server)
                      << " after " << fixed(elapsed, 1) << " s\n"
                      << std::flush;
            // The message took the line below the table: draw the next frame below it.
            drawnLines = 0;
        }
        if (options.json) {
            std::cout << liveJsonLine(frame, options.server) << '\n';
        } else if (terminal) {
            const std::size_t width = terminalWidth();
            std::vector<std::string> lines = liveTableLines(frame, width);
            lines.insert(lines.begin(), liveTableHeader(width));
            if (drawnLines > 0)
                std::cout << "\033[" << drawnLines << 'F';
            for (const std::string& line : lines)
                std::cout << "\033[K" << line << '\n';
            // Whatever an earlier, longer frame left below is cleared.
            std::cout << "\033[J";
            drawnLines = lines.size();
        } else {
            // Each frame is appended; say when it was taken.
            std::cout << "at " << fixed(elapsed, 1) << " s\n";
            for (const std::string& line : liveTableLines(frame))
                std::cout << line << '\n';
        }
        std::cout << std::flush;
        if (stopped || last)
            break;
    }
    monitor.stop();
    for (const std::string& line : monitor.outputSummary())
        std::cerr << "nem-monitor: " << line << '\n';
    if (!answered) {
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(options.server) << '\n';
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const MonitorCommandLine line = MonitorCommandLine::parse(argc, argv);
    if (line.exitCode) {
        if (*line.exitCode == 0) {
            std::cout << line.output;
        } else {
            std::cerr << "nem-monitor: " << line.error << '\n'
                      << "Try 'nem-monitor --help' for more information.\n";
        }
        return *line.exitCode;
    }
    const MonitorOptions& options = line.options;
    try {
        if (options.list) {
            listChecks(options.json);
            return 0;
        }
        if (options.check)
            return runCheckMode(options);
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        // Blocked before any thread starts, so every thread inherits the mask.
        ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        return runLiveMode(options, stopSignals);
    } catch (const std::exception& error) {
        std::cerr << "nem-monitor: " << error.what() << '\n';
        return 1;
    }
}
