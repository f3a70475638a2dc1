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

// Whether the span changes digits into digits only: the line breaks of a wrapped line stay
// where they were, since a digit breaks the line like any other.
bool onlyDigitsChange(std::string_view before, std::string_view after, const ChangedSpan& span) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t k = span.first; k < span.shownEnd; ++k) {
        if (before[k] != after[k] && !(digit(before[k]) && digit(after[k])))
            return false;
    }
    return true;
}

// A tab's width depends on where it starts: a tab that comes or goes moves the rest of its line
// even in a font of fixed pitch.
bool changesTab(std::string_view before, std::string_view after, const ChangedSpan& span) {
    for (std::size_t k = span.first; k < span.shownEnd; ++k) {
        if (before[k] != after[k] && (before[k] == '\t' || after[k] == '\t'))
            return true;
    }
    return false;
}

CharacterPlaces placesAfter(std::string_view before, std::string_view after,
                            const ChangedSpan& span) {
    if (span.shownEnd != span.textEnd || changesTab(before, after, span))
        return CharacterPlaces::moved;
    return onlyDigitsChange(before, after, span) ? CharacterPlaces::keptInEveryRow
                                                 : CharacterPlaces::keptInOneRow;
}

// Appends each run of differing characters among [begin, end) of two lines of equal length.
void appendChangedRuns(std::string_view before, std::string_view after, std::size_t begin,
                       std::size_t end, std::vector<CharacterRun>& runs) {
    std::size_t k = begin;
    while (k < end) {
        while (k < end && before[k] == after[k])
            ++k;
        const std::size_t from = k;
        while (k < end && before[k] != after[k])
            ++k;
        if (k > from)
            runs.push_back({from, k});
    }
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
    std::size_t shownStart = 0;
    std::size_t textStart = 0;
    for (int i = 0; i < plan.lines; ++i) {
        const std::string_view before = nextLine(shown, shownStart);
        const std::string_view after = nextLine(text, textStart);
        if (before == after)
            continue;
        const ChangedSpan span = changedSpan(before, after);
        LineChange change;
        change.line = i;
        change.shownLength = before.size();
        change.first = span.first;
        change.removed = span.shownEnd - span.first;
        change.inserted = after.substr(span.first, span.textEnd - span.first);
        change.places = placesAfter(before, after, span);
        change.runsBegin = plan.runs.size();
        if (change.places != CharacterPlaces::moved)
            appendChangedRuns(before, after, span.first, span.shownEnd, plan.runs);
        change.runsEnd = plan.runs.size();
        plan.changes.push_back(change);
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
