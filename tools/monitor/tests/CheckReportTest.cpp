// The three ways a check run is told: the exit code in the summary, JSON lines, JUnit XML.

#include "CheckReport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace nem;

namespace {

CheckRunOutcome outcomeOf(std::vector<CheckResult> results) {
    CheckRunOutcome outcome;
    outcome.serverAnswered = true;
    outcome.results = std::move(results);
    outcome.seconds = 2.5;
    return outcome;
}

const ServerAddress kServer{0x7F000001, 26760};

TEST(CheckSummary, ExitCodeFollowsTheWorstVerdict) {
    EXPECT_EQ(
        summarize(outcomeOf({{"a.b", Verdict::Pass, ""}, {"a.c", Verdict::Warn, ""}})).exitCode, 0);
    EXPECT_EQ(summarize(outcomeOf({{"a.b", Verdict::Skipped, ""}})).exitCode, 0);
    EXPECT_EQ(
        summarize(outcomeOf({{"a.b", Verdict::Pass, ""}, {"a.c", Verdict::Fail, ""}})).exitCode, 1);
    CheckRunOutcome silent;
    EXPECT_EQ(summarize(silent).exitCode, 3);
}

TEST(CheckJson, OneObjectPerCheckThenTheSummary) {
    std::ostringstream out;
    writeCheckJson(out,
                   outcomeOf({{"reports.sequence", Verdict::Fail, "slot 0: 3 lost"},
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
    EXPECT_EQ(objects[1]["reason"], "no \"reports\"\tarrived");
    EXPECT_EQ(objects[2]["type"], "summary");
    EXPECT_EQ(objects[2]["server"], "127.0.0.1:26760");
    EXPECT_EQ(objects[2]["failed"], 1);
    EXPECT_EQ(objects[2]["skipped"], 1);
    EXPECT_EQ(objects[2]["exitCode"], 1);
}

TEST(CheckJunit, EscapesReasonsAndMarksFailuresAndSkips) {
    std::ostringstream out;
    writeCheckJunit(out,
                    outcomeOf({{"reply.well-formed", Verdict::Pass, "fine"},
                               {"reports.rate", Verdict::Fail, "rate <5 Hz & \"odd\"\x01"},
                               {"motion.gyro", Verdict::Skipped, "DS3's yaw only"}}),
                    kServer);
    const std::string xml = out.str();
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(xml.find("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<failure message=\"rate &lt;5 Hz &amp; &quot;odd&quot;?\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<skipped message=\"DS3&apos;s yaw only\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find('\x01'), std::string::npos);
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
    EXPECT_EQ(out.str(), "PASS    reports.sequence                ok\n"
                         "WARN    reports.rate                    slow\n"
                         "2 checks against 127.0.0.1:26760 in 2.5 s: 1 passed, 0 failed, "
                         "1 warned, 0 skipped\n");
}

} // namespace
