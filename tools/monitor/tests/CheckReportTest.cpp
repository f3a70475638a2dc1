// The three ways a check run is told: the exit code in the summary, JSON lines, JUnit XML.

#include "CheckReport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

// Wraps verdicts in the outcome of a run whose server answered, so that what the writers and the
// summary make of it depends on the results alone. A test that wants a silent server leaves a
// CheckRunOutcome as constructed instead.
CheckRunOutcome outcomeOf(std::vector<CheckResult> results) {
    CheckRunOutcome outcome;
    outcome.serverAnswered = true;
    outcome.results = std::move(results);
    outcome.seconds = 2.5;
    return outcome;
}

const ServerAddress kServer{0x7F000001, 26760};

TEST(CheckSummary, ExitCodeFollowsTheWorstVerdict) {
    // A warning does not raise the exit code, and neither does a skipped check; a single failure
    // among passes makes it 1.
    EXPECT_EQ(
        summarize(outcomeOf({{"a.b", Verdict::Pass, ""}, {"a.c", Verdict::Warn, ""}})).exitCode, 0);
    EXPECT_EQ(summarize(outcomeOf({{"a.b", Verdict::Skipped, ""}})).exitCode, 0);
    EXPECT_EQ(
        summarize(outcomeOf({{"a.b", Verdict::Pass, ""}, {"a.c", Verdict::Fail, ""}})).exitCode, 1);
    // With no answer there are no verdicts to rank, so the run gets a code of its own, 3, apart
    // from the 1 of a failed check.
    CheckRunOutcome silent;
    EXPECT_EQ(summarize(silent).exitCode, 3);
}

TEST(CheckJson, OneObjectPerCheckThenTheSummary) {
    std::ostringstream out;
    writeCheckJson(
        out,
        outcomeOf({{"reports.sequence", Verdict::Fail, "slot 0: 3 lost", "0 lost", "3 lost"},
                   {"motion.gyro", Verdict::Skipped, "no \"reports\"\tarrived"}}),
        kServer);
    std::istringstream lines(out.str());
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["type"], "check");
    EXPECT_EQ(objects[0]["name"], "reports.sequence");
    EXPECT_EQ(objects[0]["verdict"], "fail");
    EXPECT_EQ(objects[0]["expected"], "0 lost");
    EXPECT_EQ(objects[0]["actual"], "3 lost");
    EXPECT_EQ(objects[1]["reason"], "no \"reports\"\tarrived");
    // A verdict that compared nothing carries neither field rather than two empty ones.
    EXPECT_FALSE(objects[1].contains("expected"));
    EXPECT_FALSE(objects[1].contains("actual"));
    EXPECT_EQ(objects[2]["type"], "summary");
    EXPECT_EQ(objects[2]["server"], "127.0.0.1:26760");
    EXPECT_EQ(objects[2]["failed"], 1);
    EXPECT_EQ(objects[2]["skipped"], 1);
    EXPECT_EQ(objects[2]["exitCode"], 1);
}

TEST(CheckJunit, EscapesReasonsAndMarksFailuresAndSkips) {
    std::ostringstream out;
    // The reasons hold characters that XML reserves and the control character 0x01, which XML 1.0
    // cannot carry even as a character reference.
    writeCheckJunit(out,
                    outcomeOf({{"reply.well-formed", Verdict::Pass, "fine"},
                               {"reports.rate", Verdict::Fail, "rate <5 Hz & \"odd\"\x01"},
                               {"motion.gyro", Verdict::Skipped, "DS3's yaw only"}}),
                    kServer);
    const std::string xml = out.str();
    // Searching backwards from position 0 can match only at the very start, where an XML
    // declaration has to stand.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(xml.find("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\""), std::string::npos)
        << xml;
    // The reserved characters become entities, while 0x01 is replaced by a question mark.
    EXPECT_NE(xml.find("<failure message=\"rate &lt;5 Hz &amp; &quot;odd&quot;?\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<skipped message=\"DS3&apos;s yaw only\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find('\x01'), std::string::npos);
    // The class name is the part of the check's name before the dot; the test case keeps the full
    // name.
    EXPECT_NE(xml.find("<testcase classname=\"reports\" name=\"reports.rate\">"), std::string::npos)
        << xml;
}

TEST(CheckJunit, NoServerIsAnError) {
    CheckRunOutcome silent;
    std::ostringstream out;
    writeCheckJunit(out, silent, kServer);
    EXPECT_NE(out.str().find("<error message=\"no answer from 127.0.0.1:26760\"/>"),
              std::string::npos)
        << out.str();
}

TEST(CheckText, OneLinePerCheckAndACountingSummary) {
    std::ostringstream out;
    writeCheckText(out,
                   outcomeOf({{"reports.sequence", Verdict::Pass, "ok"},
                              {"reports.rate", Verdict::Warn, "slow"}}),
                   kServer);
    // The verdict is padded to 8 characters and the name to 32, so reasons start at column 40.
    // BrokenToTheTerminalsWidth counts on the same columns.
    EXPECT_EQ(out.str(), "PASS    reports.sequence                ok\n"
                         "WARN    reports.rate                    slow\n"
                         "2 checks against 127.0.0.1:26760 in 2.5 s: 1 passed, 0 failed, "
                         "1 warned, 0 skipped\n");
}

// On a terminal a long reason goes on below its check's name, broken between words, and a word
// wider than a line (a hex dump) is cut: no line is wider than the terminal and no word is lost.
TEST(CheckText, BrokenToTheTerminalsWidth) {
    // 150 characters without a space fit on no 80-column line, which forces a cut inside a word.
    const std::string dump(150, 'a');
    const std::string reason = "slot 0: 9 duplicated (expected none) of 505 reports; first: packet "
                               "23 after packet 23, expected 24; first bad reply: " +
                               dump + " (docs/protocol.md#reportssequence)";
    std::ostringstream out;
    writeCheckText(out,
                   outcomeOf({{"reports.sequence", Verdict::Fail, reason},
                              {"reports.rate", Verdict::Pass, "ok"}}),
                   kServer, 80);
    std::istringstream lines(out.str());
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        seen.push_back(line);
    }
    ASSERT_GE(seen.size(), 5u) << out.str();
    EXPECT_EQ(seen[0].rfind("FAIL    reports.sequence                slot 0: 9 duplicated", 0), 0u)
        << out.str();
    EXPECT_EQ(seen[1].rfind("        ", 0), 0u) << out.str();
    // The reason again from the failing check's lines, its spaces aside.
    const auto withoutSpaces = [](std::string text) {
        // Spaces are dropped from both sides of the comparison because a break between words takes
        // the place of a space, while a cut inside the dump replaces none.
        std::erase(text, ' ');
        return text;
    };
    // The second check's line marks where the first check's continuation lines end.
    const auto pass =
        std::find(seen.begin(), seen.end(), "PASS    reports.rate                    ok");
    ASSERT_NE(pass, seen.end()) << out.str();
    // Skips the 8 columns of the verdict and 32 of the name; the continuation lines lose their
    // indent of 8 in the loop below.
    std::string joined = seen[0].substr(40);
    for (auto line = seen.begin() + 1; line != pass; ++line)
        joined += line->substr(8);
    EXPECT_EQ(withoutSpaces(joined), withoutSpaces(reason));
    // Unbroken, the summary would be 82 characters: 73 up to and including the space after "0
    // warned," and 9 for "0 skipped". Only its last word passes column 80, so that word stands
    // alone under the indent.
    EXPECT_EQ(seen.back(), "        skipped") << "the summary broken too";
}

} // namespace
