// The plan of a report box's edits without any widget: one table of shown and new texts, each row
// checked for the lines and spans that change, whether each is edited in place, and the runs to
// repaint; and against a simple computation of its own: the edits applied to the shown text give
// the new text, and the runs are exactly the characters that differ.

#include "ReportTextPlan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

using namespace nem;

namespace {

struct ExpectedChange {
    int line = 0;
    std::size_t first = 0;
    std::size_t removed = 0;
    std::string inserted;
    bool inPlaceInOneRow = false; // in a font of fixed pitch, the line one row
    bool inPlaceWrapped = false;  // in a font of fixed pitch, the line wrapped over three rows
    std::vector<CharacterRun> runs;
};

struct PlanCase {
    std::string name;
    std::string shown;
    std::string text;
    bool setWhole = false;
    std::vector<ExpectedChange> changes;
};

const std::vector<PlanCase> planCases = {
    {"UnchangedText", "Pad 0\nType: DS4\n", "Pad 0\nType: DS4\n", false, {}},
    {"EmptyText", "", "", false, {}},
    {"ChangedSpanInOneLine",
     "Pad 0\nTS: 12.345 DT: 4.000\nsteady",
     "Pad 0\nTS: 12.391 DT: 4.000\nsteady",
     false,
     {{1, 8, 2, "91", true, true, {{8, 10}}}}},
    {"DigitRunsApartInOneSpan",
     "X +0.12 Y -0.34",
     "X +0.15 Y -0.31",
     false,
     {{0, 6, 9, "5 Y -0.31", true, true, {{6, 7}, {14, 15}}}}},
    {"DigitRunsOneCharacterApart",
     "1234",
     "9294",
     false,
     {{0, 0, 3, "929", true, true, {{0, 1}, {2, 3}}}}},
    {"SignChangeKeepsCellsButNotTheBreaks",
     "X +0.12",
     "X -0.12",
     false,
     {{0, 2, 1, "-", true, false, {{2, 3}}}}},
    {"LineWhoseLengthChanges",
     "PacketNum: 999 Addr",
     "PacketNum: 1000 Addr",
     false,
     {{0, 11, 3, "1000", false, false, {}}}},
    {"SpanAtTheLineEnd",
     "Pad 0\nvalue 7",
     "Pad 0\nvalue 8",
     false,
     {{1, 6, 1, "8", true, true, {{6, 7}}}}},
    {"LineGrowsAtItsEnd",
     "Pad 0\nabc\n",
     "Pad 0\nabcde\n",
     false,
     {{1, 3, 0, "de", false, false, {}}}},
    {"LineEmptied", "a\nbcd\ne", "a\n\ne", false, {{1, 0, 3, "", false, false, {}}}},
    {"EmptyLineFilled", "a\n\ne", "a\nxy\ne", false, {{1, 0, 0, "xy", false, false, {}}}},
    {"TextIntoAnEmptyBox", "", "Pad 0", false, {{0, 0, 0, "Pad 0", false, false, {}}}},
    {"WholeTextReplaced",
     "abc\ndef",
     "xyz\nuvw",
     false,
     {{0, 0, 3, "xyz", true, false, {{0, 3}}}, {1, 0, 3, "uvw", true, false, {{0, 3}}}}},
    {"RepeatedCharacterDroppedCountedOnce", "aaa", "aa", false, {{0, 2, 1, "", false, false, {}}}},
    {"RepeatedPairDroppedCountedOnce", "abab", "ab", false, {{0, 2, 2, "", false, false, {}}}},
    {"TabComesMovesTheRest",
     "L: 1.x R: 2",
     "L: 1\tx R: 2",
     false,
     {{0, 4, 1, "\t", false, false, {}}}},
    {"TabGoesMovesTheRest",
     "L: 1\tx R: 2",
     "L: 1.x R: 3",
     false,
     {{0, 4, 7, ".x R: 3", false, false, {}}}},
    {"DigitsBesideAnUnchangedTab",
     "L: 1 \t R: 2",
     "L: 3 \t R: 4",
     false,
     {{0, 3, 8, "3 \t R: 4", true, true, {{3, 4}, {10, 11}}}}},
    {"LineAddedAtTheEnd", "a\nb\n", "a\nb\nc\n", true, {}},
    {"LineRemovedAtTheEnd", "a\nb\nc\n", "a\nb\n", true, {}},
    {"LineBreakAddedAtTheEnd", "a", "a\n", true, {}},
};

// A failing row shows its name rather than its bytes.
void PrintTo(const PlanCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines(1);
    for (const char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

class Planning : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Planning, ChangesInPlaceAndRepaints) {
    const PlanCase& c = GetParam();
    const ReportTextPlan plan = planReportText(c.shown, c.text);
    const std::vector<std::string> shownLines = linesOf(c.shown);
    const std::vector<std::string> textLines = linesOf(c.text);
    EXPECT_EQ(plan.lines, static_cast<int>(textLines.size()));
    EXPECT_EQ(plan.setWhole, c.setWhole);
    ASSERT_EQ(plan.changes.size(), c.changes.size());
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
        const LineChange& got = plan.changes[i];
        const ExpectedChange& expected = c.changes[i];
        SCOPED_TRACE("change " + std::to_string(i));
        EXPECT_EQ(got.line, expected.line);
        EXPECT_EQ(got.first, expected.first);
        EXPECT_EQ(got.removed, expected.removed);
        EXPECT_EQ(got.inserted, expected.inserted);
        EXPECT_EQ(editedInPlace(got, true, 1), expected.inPlaceInOneRow);
        EXPECT_EQ(editedInPlace(got, true, 3), expected.inPlaceWrapped);
        // A proportional font moves characters with any change; a line not laid out has no
        // places to keep.
        EXPECT_FALSE(editedInPlace(got, false, 1));
        EXPECT_FALSE(editedInPlace(got, true, 0));
        const std::span<const CharacterRun> runs = plan.runsOf(got);
        EXPECT_EQ(std::vector<CharacterRun>(runs.begin(), runs.end()), expected.runs);
    }
    if (plan.setWhole)
        return;

    // The edits applied to the shown lines give the new lines; the lines left out are the same.
    ASSERT_EQ(shownLines.size(), textLines.size());
    std::vector<std::string> edited = shownLines;
    for (const LineChange& change : plan.changes) {
        const auto line = static_cast<std::size_t>(change.line);
        ASSERT_LT(line, edited.size());
        EXPECT_EQ(change.shownLength, shownLines[line].size());
        ASSERT_LE(change.first + change.removed, edited[line].size());
        edited[line].replace(change.first, change.removed, change.inserted);
        EXPECT_NE(shownLines[line], textLines[line]);
    }
    EXPECT_EQ(edited, textLines);

    // Where the characters keep their places, the runs cover exactly those that differ, apart.
    for (const LineChange& change : plan.changes) {
        if (!editedInPlace(change, true, 1))
            continue;
        const std::string& before = shownLines[static_cast<std::size_t>(change.line)];
        const std::string& after = textLines[static_cast<std::size_t>(change.line)];
        ASSERT_EQ(before.size(), after.size());
        std::vector<bool> inRun(before.size(), false);
        const std::span<const CharacterRun> runs = plan.runsOf(change);
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const CharacterRun& run = runs[r];
            EXPECT_LT(run.from, run.to);
            if (r > 0) {
                EXPECT_GT(run.from, runs[r - 1].to) << "runs " << r - 1 << " and " << r;
            }
            for (std::size_t k = run.from; k < run.to && k < inRun.size(); ++k)
                inRun[k] = true;
        }
        for (std::size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(inRun[k], before[k] != after[k]) << "character " << k;
    }
}

std::string rowName(const ::testing::TestParamInfo<PlanCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Planning, ::testing::ValuesIn(planCases), rowName);

} // namespace
