// What the motion-axes guide prints while it runs, on a terminal and as plain lines, for known
// moments of the guide.

#include "GuideView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace nem;

namespace {

// A moment of the guide at one of its first two steps, with reports coming.
GuideSnapshot moment(std::size_t step, const std::string& status, double progress = 0.0,
                     std::optional<double> secondsSinceReport = 0.01) {
    GuideSnapshot s;
    s.step = step;
    s.stepName = step == 0 ? "flat" : "front-up";
    s.instruction = step == 0 ? "Lay the controller flat, face up, and hold it still"
                              : "Tilt the front up until it stands on its grips, face toward you, "
                                "and hold it still";
    s.status = status;
    s.progress = progress;
    s.reports = 10;
    s.secondsSinceReport = secondsSinceReport;
    return s;
}

GuideSnapshot beforeAnyReport() {
    GuideSnapshot s = moment(0, "waiting for reports");
    s.reports = 0;
    s.secondsSinceReport.reset();
    return s;
}

// "Step 1 of 7 (flat):" and its line break.
std::string head(int number, const std::string& name) {
    return "Step " + std::to_string(number) + " of " + std::to_string(kGuideStepCount) + " (" +
           name + "):\n";
}

const std::string kFlatPrompt =
    head(1, "flat") + "  Lay the controller flat, face up, and hold it still\n";
const std::string kFrontUpPrompt =
    head(2, "front-up") +
    "  Tilt the front up until it stands on its grips, face toward you, and hold it\n"
    "  still\n";
const std::string kTakeBack = "\r\033[K";

struct PromptCase {
    const char* name;
    bool terminal;
    std::size_t columns;
    std::vector<GuideSnapshot> moments; // shown one after another
    bool closed;                        // close() after the last moment
    std::string printed;                // everything shown, in order
};

[[maybe_unused]] void PrintTo(const PromptCase& row, std::ostream* out) {
    *out << row.name;
}

class GuidePromptsShown : public testing::TestWithParam<PromptCase> {};

TEST_P(GuidePromptsShown, PrintsWhatIsNewAndNothingElse) {
    const PromptCase& c = GetParam();
    GuidePrompts prompts(c.terminal, c.columns);
    std::string printed;
    for (const GuideSnapshot& s : c.moments)
        printed += prompts.show(s);
    if (c.closed)
        printed += prompts.close();
    EXPECT_EQ(printed, c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, GuidePromptsShown,
    testing::Values(
        PromptCase{"NothingBeforeTheFirstReport", false, 80, {beforeAnyReport()}, true, ""},
        PromptCase{"StepPromptThenItsStatus",
                   false,
                   80,
                   {moment(0, "waiting for reports")},
                   false,
                   kFlatPrompt + "  waiting for reports\n"},
        PromptCase{"SameStatusPrintedOnce",
                   false,
                   80,
                   {moment(0, "already in this pose: tilt it"),
                    moment(0, "already in this pose: tilt it")},
                   false,
                   kFlatPrompt + "  already in this pose: tilt it\n"},
        // The flicker between moving and holding still, and the step just done, which the next
        // prompt says, are left out.
        PromptCase{"FlickerAndDoneStepLeftOut",
                   false,
                   80,
                   {moment(0, "still moving"), moment(0, "hold it still"),
                    moment(1, "done: flat; next: tilt the front up")},
                   false,
                   kFlatPrompt + kFrontUpPrompt},
        // Said once however long it lasts; when reports come back the status is said again,
        // even one that would flicker.
        PromptCase{"SilenceSaidOnceThenTheStatusAgain",
                   false,
                   80,
                   {moment(0, "hold it still"), moment(0, "hold it still", 0.0, 3.2),
                    moment(0, "hold it still", 0.0, 4.0), moment(0, "hold it still")},
                   false,
                   kFlatPrompt + "  no report for 3 s: is the server still sending?\n" +
                       "  hold it still\n"},
        PromptCase{"NoLineToTakeBack", false, 80, {moment(0, "hold it still")}, true, kFlatPrompt},
        // A step repeated: its prompt again, and what the guide asks first.
        PromptCase{"RepeatedStepPromptedAgain",
                   false,
                   80,
                   {moment(0, "hold it still"), moment(1, "still moving"),
                    moment(0, "lay the controller flat, face up, and hold it still")},
                   false,
                   kFlatPrompt + kFrontUpPrompt + kFlatPrompt +
                       "  lay the controller flat, face up, and hold it still\n"}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Terminal, GuidePromptsShown,
    testing::Values(
        PromptCase{"NothingBeforeTheFirstReport", true, 80, {beforeAnyReport()}, true, ""},
        PromptCase{"StatusLineRedrawnInPlace",
                   true,
                   80,
                   {moment(0, "hold it still", 0.5), moment(0, "hold it still", 0.55)},
                   false,
                   kFlatPrompt + "  [##########..........] 50%  hold it still" + kTakeBack +
                       "  [###########.........] 55%  hold it still"},
        PromptCase{"NewStepTakesBackTheStatusLine",
                   true,
                   80,
                   {moment(0, "hold it still", 1.0 / 7.0), moment(1, "still moving", 2.0 / 7.0)},
                   true,
                   kFlatPrompt + "  [###.................] 14%  hold it still" + kTakeBack +
                       kFrontUpPrompt + "  [######..............] 29%  still moving" + kTakeBack},
        PromptCase{"SilenceOnTheStatusLine",
                   true,
                   80,
                   {moment(0, "hold it still", 0.1, 12.6)},
                   false,
                   kFlatPrompt + "  [##..................] 10%  no report for 13 s: is the server "
                                 "still sending?"},
        // The prompt wraps to the width less its indent, the status line is cut short of the
        // last column.
        PromptCase{"NarrowTerminal",
                   true,
                   30,
                   {moment(0, "hold it still", 1.0)},
                   false,
                   head(1, "flat") + "  Lay the controller flat,\n  face up, and hold it still\n" +
                       "  [####################] 100%"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GuidePrompts, AnOpenStatusLineIsTakenBackOnce) {
    GuidePrompts prompts(true, 80);
    EXPECT_EQ(prompts.close(), "");
    prompts.show(moment(0, "hold it still"));
    EXPECT_EQ(prompts.close(), kTakeBack);
    EXPECT_EQ(prompts.close(), "");
}

struct KeyCase {
    const char* name;
    const char* line; // as typed, without its line end
    bool repeats;
};

[[maybe_unused]] void PrintTo(const KeyCase& row, std::ostream* out) {
    *out << row.name;
}

class TypedKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(TypedKeys, OnlyRAsksToRepeat) {
    EXPECT_EQ(asksToRepeat(GetParam().line), GetParam().repeats);
}

INSTANTIATE_TEST_SUITE_P(Lines, TypedKeys,
                         testing::Values(KeyCase{"R", "r", true}, KeyCase{"CapitalR", "R", true},
                                         KeyCase{"RBetweenSpaces", "  r\t", true},
                                         KeyCase{"EmptyLine", "", false},
                                         KeyCase{"OtherKey", "q", false},
                                         KeyCase{"AWord", "repeat", false},
                                         KeyCase{"TwoKeys", "r r", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GuideLines, TheKeysAreSaidInTheGuidesWords) {
    EXPECT_EQ(guideKeys(), "Type r and Enter to go back one step and do it again.\n");
}

TEST(GuideLines, OpeningAndTheLineBeforeAnEarlyVerdict) {
    EXPECT_EQ(guideOpening("slot 2 of 127.0.0.1:26760"),
              "Motion-axes guide for slot 2 of 127.0.0.1:26760: waiting for reports\n");
    EXPECT_EQ(guideCutShort(true), "Stopped before the guide's end; the verdict so far:\n");
    EXPECT_EQ(guideCutShort(false), "Time is up before the guide's end; the verdict so far:\n");
}

} // namespace
