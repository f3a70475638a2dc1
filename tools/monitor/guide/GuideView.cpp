#include "GuideView.h"

#include "CheckText.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace nem {

namespace {

// Words of a line broken to fit the width, for prompts on a terminal.
std::vector<std::string> wrappedWords(const std::string& text, std::size_t width) {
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

bool silentFor(const GuideSnapshot& s) {
    return s.secondsSinceReport && *s.secondsSinceReport > kSilenceSeconds;
}

} // namespace

std::string guideOpening(const std::string& source) {
    return "Motion-axes guide for " + source + ": waiting for reports\n";
}

std::string guideKeys() {
    return "Type r and Enter to go back one step and do it again.\n";
}

bool asksToRepeat(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t");
    return first != std::string_view::npos && first == last &&
           (line[first] == 'r' || line[first] == 'R');
}

std::string guideStepTitle(const GuideSnapshot& s) {
    if (s.step >= kGuideStepCount)
        return "Done: all " + std::to_string(kGuideStepCount) + " steps";
    return "Step " + std::to_string(s.step + 1) + " of " + std::to_string(kGuideStepCount) + " (" +
           s.stepName + ")";
}

std::string guideStatusText(const GuideSnapshot& s) {
    if (silentFor(s))
        return "no report for " + fixed(*s.secondsSinceReport, 0) +
               " s: is the server still sending?";
    return s.status;
}

std::string guideCutShort(bool stopped) {
    return std::string(stopped ? "Stopped" : "Time is up") +
           " before the guide's end; the verdict so far:\n";
}

GuidePrompts::GuidePrompts(bool terminal_, std::size_t columns_)
    : terminal(terminal_), columns(columns_) {}

std::string GuidePrompts::show(const GuideSnapshot& s) {
    if (s.reports == 0)
        return {};
    std::string text;
    std::string prompt; // whole lines to print before the status line
    if (shownStep != s.step) {
        shownStep = s.step;
        prompt = guideStepTitle(s) + ":\n";
        for (const std::string& line : wrappedWords(s.instruction, columns - 3))
            prompt += "  " + line + '\n';
    }
    const bool silent = silentFor(s);
    const std::string status = guideStatusText(s);
    if (terminal) {
        text = close() + prompt;
        const int filled = static_cast<int>(std::lround(s.progress * 20.0));
        std::string bar = "  [" + std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(20 - filled), '.') + "] " +
                          fixed(100.0 * s.progress, 0) + "%  " + status;
        if (bar.size() > columns - 1)
            bar.resize(columns - 1);
        text += bar;
        statusLineOpen = true;
        return text;
    }
    text = prompt;
    // Plain lines: the judgements, not the flicker between moving and holding still, and not
    // the step just done, which the next step's prompt already says.
    const bool flicker =
        status == "still moving" || status == "hold it still" || status.rfind("done: ", 0) == 0;
    if (silent != silenceShown || (!flicker && !silent && status != shownStatus)) {
        text += "  " + status + '\n';
        shownStatus = status;
    }
    silenceShown = silent;
    return text;
}

std::string GuidePrompts::close() {
    if (!statusLineOpen)
        return {};
    statusLineOpen = false;
    return "\r\033[K";
}

} // namespace nem
