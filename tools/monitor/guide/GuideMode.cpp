#include "GuideMode.h"

#include "AxisGuideRun.h"
#include "CheckText.h"
#include "GuideView.h"
#include "OutputTally.h"
#include "PcapReader.h"
#include "ProgressLine.h"
#include "StandardOutput.h"

#include <chrono>
#include <iostream>

namespace nem {

namespace {

// Seconds without a first report after which the slot is taken to send nothing.
constexpr double kFirstReportSeconds = 5.0;

// The width prompts are wrapped to; a terminal too narrow for them gets them unwrapped at 80.
std::size_t promptColumns() {
    const std::size_t columns = terminalColumns(kStandardOutput).value_or(80);
    return columns >= 20 ? columns : 80;
}

// The verdict on standard output; the exit code for it, or for output that could not be written.
int printVerdict(const AxisVerdict& verdict, bool json) {
    const std::string text = json ? verdictJson(verdict).dump() + '\n' : renderVerdictText(verdict);
    return printStandardOutput(text) ? guideExitCode(verdict) : kOutputNotWrittenExitCode;
}

} // namespace

int runGuideFromCapture(const GuideSettings& settings) {
    CaptureGuideResult result;
    try {
        result = guideFromCapture(settings.fromPath, settings.slot);
    } catch (const CaptureError& error) {
        // The reader's reason starts with the path.
        std::cerr << "nem-monitor: cannot read " << error.what() << '\n';
        return 2;
    }
    const std::string& damage = result.contents.damage;
    if (result.reports == 0 && !damage.empty()) {
        std::cerr << "nem-monitor: cannot read " << settings.fromPath
                  << ": its records stop before a report of slot " << int{settings.slot} << ": "
                  << damage << '\n';
        return 2;
    }
    if (result.reports == 0) {
        std::cerr << "nem-monitor: "
                  << missingSlotReason(result.contents, settings.fromPath, settings.slot) << '\n';
        return 3;
    }
    if (!damage.empty())
        std::cerr << "nem-monitor: " << settings.fromPath << ": its records stop early, after "
                  << result.reports << " reports of slot " << int{settings.slot}
                  << ", judged below: " << damage << '\n';
    return printVerdict(result.verdict, settings.json);
}

int runGuideLive(const GuideSettings& settings, StopRequests& stopRequests) {
    using Clock = std::chrono::steady_clock;
    // Progress goes where the verdict does not: standard error with --json.
    std::ostream& out = settings.json ? std::cerr : std::cout;
    const bool terminal = isTerminal(settings.json ? kStandardError : kStandardOutput);
    const bool showProgress = !settings.json || terminal;
    GuidePrompts prompts(terminal, terminal ? promptColumns() : 80);

    LiveAxisGuide guide(settings.server, settings.slot, settings.recordPath);
    guide.start();
    const Clock::time_point start = Clock::now();
    const std::string source =
        "slot " + std::to_string(settings.slot) + " of " + formatServerAddress(settings.server);
    if (showProgress)
        out << guideOpening(source) << (isTerminal(kStandardInput) ? guideKeys() : "")
            << std::flush;
    // Read whether or not a person sits at it, so that a script can repeat a step too.
    TypedLines typed(kStandardInput);

    bool stopped = false;
    bool gaveUp = false;
    for (;;) {
        stopped = stopRequests.waitFor(std::chrono::milliseconds(100));
        for (const std::string& line : typed.take())
            if (asksToRepeat(line))
                guide.repeatStep();
        const GuideSnapshot snapshot = guide.snapshot();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (snapshot.reports == 0 && elapsed > kFirstReportSeconds && !stopped) {
            guide.stop();
            out << prompts.close() << std::flush;
            std::cerr << "nem-monitor: " << source << " sends nothing: no report in "
                      << fixed(kFirstReportSeconds, 0) << " s\n";
            return 3;
        }
        gaveUp = settings.duration && elapsed >= *settings.duration;
        if (snapshot.done || stopped || gaveUp)
            break;
        if (showProgress)
            out << prompts.show(snapshot) << std::flush;
    }
    guide.stop();
    out << prompts.close() << std::flush;
    if (showProgress && (stopped || gaveUp))
        out << guideCutShort(stopped) << std::flush;
    for (const std::string& line : guide.recordSummary())
        std::cerr << "nem-monitor: " << line << '\n';
    const int verdictCode = printVerdict(guide.verdict(), settings.json);
    return guide.recordFailed() ? kOutputNotWrittenExitCode : verdictCode;
}

} // namespace nem
