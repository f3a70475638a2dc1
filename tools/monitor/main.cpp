// nem-monitor: watches a NEM server's slots live, or checks the server against the protocol.

#include "AxisGuideRun.h"
#include "CheckCatalogue.h"
#include "CheckReport.h"
#include "CheckRun.h"
#include "CheckText.h"
#include "Console.h"
#include "LiveMonitor.h"
#include "MonitorCommandLine.h"
#include "PcapReader.h"
#include "ProgressLine.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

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

// What to look at when a server never answered.
constexpr const char* kNoAnswerAdvice =
    "expected replies to the requests sent every second; check that the server runs, listens on "
    "this address and UDP port, and that no firewall drops its replies";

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
    const bool showProgress = isTerminal(kStandardError);
    const auto progress = [showProgress](const std::string& running, double secondsLeft) {
        if (!showProgress)
            return;
        // Asked each time, so a resized terminal is followed.
        const std::size_t columns = terminalColumns(kStandardError).value_or(80);
        std::fputs(progressLine(running, secondsLeft, columns).c_str(), stderr);
        std::fflush(stderr);
    };
    const CheckRunOutcome outcome = runChecks(settings, progress);
    if (showProgress)
        std::fputs("\r\033[K", stderr);

    if (options.json)
        writeCheckJson(std::cout, outcome, options.server);
    else
        writeCheckText(std::cout, outcome, options.server,
                       isTerminal(kStandardOutput) ? terminalColumns(kStandardOutput).value_or(80)
                                                   : 0);
    if (!options.junitPath.empty()) {
        std::ofstream junit(options.junitPath);
        writeCheckJunit(junit, outcome, options.server);
        if (!junit) {
            std::cerr << "nem-monitor: cannot write " << options.junitPath << '\n';
            return 2;
        }
    }
    if (!outcome.serverAnswered)
        std::cerr << "nem-monitor: no answer from " << formatServerAddress(options.server) << ": "
                  << kNoAnswerAdvice << '\n';
    return summarize(outcome).exitCode;
}

// The terminal's width in columns, read again for every frame so that a resize takes effect.
std::size_t terminalWidth() {
    return terminalColumns(kStandardOutput).value_or(80);
}

// How long live mode waits for a first answer before it says on standard error that none came.
constexpr double kAnswerPatience = 2.0; // seconds

// Until the duration is over or SIGINT or SIGTERM comes, one frame per interval: redrawn in place
// on a terminal (header included, fitted to its width, so no line wraps and none is left over),
// appended as plain lines (or JSON lines) otherwise. Exits 3 if the server never answered, as
// --check does.
int runLiveMode(const MonitorOptions& options, StopRequests& stopRequests) {
    using Clock = std::chrono::steady_clock;
    const bool terminal = !options.json && isTerminal(kStandardOutput);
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
        const bool stopped = stopRequests.waitFor(wait);

        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const LiveFrame frame = monitor.frame(elapsed);
        answered = answered || frame.serverAnswered;
        if (!answered && !toldNoAnswer && elapsed >= kAnswerPatience) {
            toldNoAnswer = true;
            std::cout << std::flush;
            std::cerr << "nem-monitor: no answer from " << formatServerAddress(options.server)
                      << " after " << fixed(elapsed, 1) << " s: " << kNoAnswerAdvice << '\n'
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

// Words of a line broken to fit the width, for prompts on a terminal.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string line;
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The width prompts are wrapped to; a terminal too narrow for them gets them unwrapped at 80.
std::size_t promptColumns() {
    const std::size_t columns = terminalColumns(kStandardOutput).value_or(80);
    return columns >= 20 ? columns : 80;
}

int printVerdict(const AxisVerdict& verdict, bool json) {
    if (json)
        std::cout << verdictJson(verdict).dump() << '\n';
    else
        std::cout << renderVerdictText(verdict);
    std::cout << std::flush;
    return guideExitCode(verdict);
}

int runGuideFromCapture(const MonitorOptions& options) {
    const auto slot = static_cast<std::uint8_t>(*options.guideSlot);
    CaptureGuideResult result;
    try {
        result = guideFromCapture(options.fromPath, slot);
    } catch (const CaptureError& error) {
        std::cerr << "nem-monitor: cannot read " << options.fromPath << ": " << error.what()
                  << '\n';
        return 2;
    }
    if (result.reports == 0) {
        std::cerr << "nem-monitor: " << options.fromPath << " holds no report of slot " << int{slot}
                  << '\n';
        return 3;
    }
    return printVerdict(result.verdict, options.json);
}

// Seconds without a first report after which the slot is taken to send nothing.
constexpr double kFirstReportSeconds = 5.0;
// Seconds without a report after which the guide says the reports stopped.
constexpr double kSilenceSeconds = 2.0;

// The guide live: the current step as a prompt, then its progress redrawn in place on a terminal;
// without a terminal each new step and each new judgement as a plain line. The verdict at the
// end, or the verdict so far when stopped by a signal or --duration.
int runGuideLive(const MonitorOptions& options, StopRequests& stopRequests) {
    using Clock = std::chrono::steady_clock;
    const auto slot = static_cast<std::uint8_t>(*options.guideSlot);
    // Progress goes where the verdict does not: standard error with --json.
    std::ostream& out = options.json ? std::cerr : std::cout;
    const bool terminal = isTerminal(options.json ? kStandardError : kStandardOutput);
    const bool showProgress = !options.json || terminal;
    const std::size_t columns = terminal ? promptColumns() : 80;

    LiveAxisGuide guide(options.server, slot, options.recordPath);
    guide.start();
    const Clock::time_point start = Clock::now();
    const std::string source =
        "slot " + std::to_string(slot) + " of " + formatServerAddress(options.server);
    if (showProgress)
        out << "Motion-axes guide for " << source << ": waiting for reports\n" << std::flush;

    std::optional<std::size_t> shownStep;
    std::string shownStatus;
    bool silenceShown = false;
    bool statusLineOpen = false;
    bool stopped = false;
    bool gaveUp = false;
    for (;;) {
        stopped = stopRequests.waitFor(std::chrono::milliseconds(100));
        const GuideSnapshot s = guide.snapshot();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (s.reports == 0 && elapsed > kFirstReportSeconds && !stopped) {
            guide.stop();
            if (statusLineOpen)
                out << "\r\033[K" << std::flush;
            std::cerr << "nem-monitor: " << source << " sends nothing: no report in "
                      << fixed(kFirstReportSeconds, 0) << " s\n";
            return 3;
        }
        gaveUp = options.duration && elapsed >= *options.duration;
        if (s.done || stopped || gaveUp)
            break;
        if (!showProgress || s.reports == 0)
            continue;

        std::vector<std::string> lines; // whole lines to print before the status line
        if (shownStep != s.step) {
            shownStep = s.step;
            const std::string head = "Step " + std::to_string(s.step + 1) + " of " +
                                     std::to_string(kGuideStepCount) + " (" + s.stepName + "):";
            lines.push_back(head);
            for (const std::string& line : wrapped(s.instruction, columns - 3))
                lines.push_back("  " + line);
        }
        const bool silent = s.secondsSinceReport && *s.secondsSinceReport > kSilenceSeconds;
        std::string status = s.status;
        if (silent)
            status = "no report for " + fixed(*s.secondsSinceReport, 0) +
                     " s: is the server still "
                     "sending?";
        if (terminal) {
            if (statusLineOpen)
                out << "\r\033[K";
            for (const std::string& line : lines)
                out << line << '\n';
            const int filled = static_cast<int>(std::lround(s.progress * 20.0));
            std::string bar = "  [" + std::string(static_cast<std::size_t>(filled), '#') +
                              std::string(static_cast<std::size_t>(20 - filled), '.') + "] " +
                              fixed(100.0 * s.progress, 0) + "%  " + status;
            if (bar.size() > columns - 1)
                bar.resize(columns - 1);
            out << bar << std::flush;
            statusLineOpen = true;
        } else {
            for (const std::string& line : lines)
                out << line << '\n';
            // Plain lines: the judgements, not the flicker between moving and holding still.
            // and not the step just done, which the next step's prompt already says.
            const bool flicker = status == "still moving" || status == "hold it still" ||
                                 status.rfind("done: ", 0) == 0;
            if (silent != silenceShown || (!flicker && !silent && status != shownStatus)) {
                out << "  " << status << '\n';
                shownStatus = status;
            }
            silenceShown = silent;
            out << std::flush;
        }
    }
    guide.stop();
    if (statusLineOpen)
        out << "\r\033[K" << std::flush;
    if (showProgress && (stopped || gaveUp))
        out << (stopped ? "Stopped" : "Time is up")
            << " before the guide's end; the verdict so far:\n"
            << std::flush;
    const std::string summary = guide.recordSummary();
    if (!summary.empty())
        std::cerr << "nem-monitor: " << summary << '\n';
    return printVerdict(guide.verdict(), options.json);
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
        if (!options.guide.empty() && !options.fromPath.empty())
            return runGuideFromCapture(options);
        // Before any thread starts.
        StopRequests stopRequests;
        if (!options.guide.empty())
            return runGuideLive(options, stopRequests);
        return runLiveMode(options, stopRequests);
    } catch (const std::exception& error) {
        std::cerr << "nem-monitor: " << error.what() << '\n';
        return 1;
    }
}
