#include "ReportTextPlan.h"

#include <algorithm>

namespace nem {

namespace {

int lineCount(std::string_view text) {
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The line starting at `start`, up to its "\n" or the end; `start` moves past it.
std::string_view nextLine(std::string_view text, std::size_t& start) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

// Where a changed line differs: the characters [first, shownEnd) of the shown line became
// [first, textEnd) of the new one; what lies before and after is the same in both.
struct ChangedSpan {
    std::size_t first = 0;
    std::size_t shownEnd = 0;
    std::size_t textEnd = 0;
};

ChangedSpan changedSpan(std::string_view before, std::string_view after) {
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t first = 0;
    while (first < shorter && before[first] == after[first])
        ++first;
    std::size_t same = 0; // characters alike at the end, not overlapping the start
    while (same < shorter - first &&
           before[before.size() - 1 - same] == after[after.size() - 1 - same])
        ++same;
    return {first, before.size() - same, after.size() - same};
}

// Where the characters of a changed line stand after the span is replaced; for characters that
// keep their places, appends each run of changed characters of the span.
CharacterPlaces placesAndRuns(std::string_view before, std::string_view after,
                              const ChangedSpan& span, std::vector<CharacterRun>& runs) {
    if (span.shownEnd != span.textEnd)
        return CharacterPlaces::moved;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t runsBefore = runs.size();
    bool onlyDigits = true;
    std::size_t k = span.first;
    while (k < span.shownEnd) {
        while (k < span.shownEnd && before[k] == after[k])
            ++k;
        const std::size_t from = k;
        for (; k < span.shownEnd && before[k] != after[k]; ++k) {
            // A tab's width depends on where it starts: a tab that comes or goes moves the rest
            // of its line even in a font of fixed pitch.
            if (before[k] == '\t' || after[k] == '\t') {
                runs.resize(runsBefore);
                return CharacterPlaces::moved;
            }
            onlyDigits = onlyDigits && digit(before[k]) && digit(after[k]);
        }
        if (k > from)
            runs.push_back({from, k});
    }
    // Digits changed into digits only: the line breaks of a wrapped line stay where they were,
    // since a digit breaks the line like any other.
    return onlyDigits ? CharacterPlaces::keptInEveryRow : CharacterPlaces::keptInOneRow;
}

} // namespace

std::span<const CharacterRun> ReportTextPlan::runsOf(const LineChange& change) const {
    return std::span<const CharacterRun>(runs).subspan(change.runsBegin,
                                                       change.runsEnd - change.runsBegin);
}

ReportTextPlan planReportText(std::string_view shown, std::string_view text) {
    ReportTextPlan plan;
    plan.lines = lineCount(text);
    if (plan.lines != lineCount(shown)) {
        plan.setWhole = true;
        return plan;
    }
    // Room for every line to change, in as many runs as its characters allow, so that neither
    // list grows during the tick.
    plan.changes.reserve(static_cast<std::size_t>(plan.lines));
    plan.runs.reserve(shown.size() / 2 + static_cast<std::size_t>(plan.lines));
    std::size_t shownStart = 0;
    std::size_t textStart = 0;
    for (int i = 0; i < plan.lines; ++i) {
        const std::string_view before = nextLine(shown, shownStart);
        const std::string_view after = nextLine(text, textStart);
        if (before == after)
            continue;
        const ChangedSpan span = changedSpan(before, after);
        LineChange& change = plan.changes.emplace_back();
        change.line = i;
        change.shownLength = before.size();
        change.first = span.first;
        change.removed = span.shownEnd - span.first;
        change.inserted = after.substr(span.first, span.textEnd - span.first);
        change.runsBegin = plan.runs.size();
        change.places = placesAndRuns(before, after, span, plan.runs);
        change.runsEnd = plan.runs.size();
    }
    return plan;
}

bool editedInPlace(const LineChange& change, bool fixedPitch, int rows) {
    if (!fixedPitch || rows < 1)
        return false;
    switch (change.places) {
    case CharacterPlaces::moved:
        return false;
    case CharacterPlaces::keptInOneRow:
        return rows == 1;
    case CharacterPlaces::keptInEveryRow:
        return true;
    }
    return false;
}

} // namespace nem
