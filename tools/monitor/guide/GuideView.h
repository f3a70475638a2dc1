#pragma once
// What the motion-axes guide shows while it runs: the current step as a prompt, then its progress,
// redrawn in place on a terminal; without a terminal each new step and each new judgement as a
// plain line.

#include "AxisGuideRun.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nem {

// Seconds without a report after which the guide says the reports stopped.
inline constexpr double kSilenceSeconds = 2.0;

// The first line, before any report: "Motion-axes guide for slot 0 of 127.0.0.1:26760: waiting
// for reports" with its line break; source names the slot and the server.
std::string guideOpening(const std::string& source);
// The keys a person can type while the guide runs, with its line break; shown when they can.
std::string guideKeys();
// True for the line that asks to go back one step: "r".
bool asksToRepeat(std::string_view line);
// "Step 3 of 9 (front-up)", or once every step is seen "Done: all 9 steps".
std::string guideStepTitle(const GuideSnapshot& snapshot);
// What the guide sees now, or after kSilenceSeconds without a report, that the reports stopped.
std::string guideStatusText(const GuideSnapshot& snapshot);
// The line before the verdict so far, when a stop request or the duration ended the guide early.
std::string guideCutShort(bool stopped);

class GuidePrompts {
public:
    // terminal: the status line is redrawn in place, cut to fit `columns`; the prompts are
    // wrapped to `columns` either way.
    GuidePrompts(bool terminal, std::size_t columns);

    // What to write for the guide as it is now: a new step's prompt, then the status line on a
    // terminal, or the status as a plain line when it says something new. Nothing before the
    // first report.
    std::string show(const GuideSnapshot& snapshot);
    // What takes back a status line left open on a terminal, so that the next text starts on a
    // clean line; empty when none is open.
    std::string close();

private:
    bool terminal;
    std::size_t columns;
    std::optional<std::size_t> shownStep;
    std::string shownStatus;   // plain lines: the status printed last
    bool silenceShown = false; // plain lines: the silence was said and has not ended
    bool statusLineOpen = false;
};

} // namespace nem
