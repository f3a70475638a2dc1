// What a page may ask of the view over its WebSocket, against the in-process simulator: the Check
// gives the verdicts a check run of its own gives, one run at a time; a command outside the
// vocabulary is refused and starts nothing; the motion-axes guide sends its first step, and on a
// guided controller its verdict; each check's reference section is served.

#include "WebTestClient.h"

#include "CheckCatalogue.h"
#include "CheckRun.h"
#include "FaultSpec.h"
#include "NemSimulator.h"
#include "PageCommand.h"
#include "ReferencePage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <variant>
#include <vector>

using namespace nem;

namespace {

SimulatorOptions onFreePort() {
    SimulatorOptions options;
    options.port = 0;
    return options;
}

// The next message of the stream that is not a slot's picture.
nlohmann::json nextCommandAnswer(TestStream& page) {
    for (;;) {
        nlohmann::json message = nlohmann::json::parse(readMessage(page));
        if (message["type"] != "slot")
            return message;
    }
}

void sendCommand(TestStream& page, const std::string& text) {
    page.write(boost::asio::buffer(text));
}

class CommandedView : public testing::Test {
protected:
    explicit CommandedView(SimulatorOptions options = onFreePort())
        : simulator(std::move(options)), started((simulator.start(), true)),
          server(0x7F000001, simulator.localPort()), view(server) {}

    std::unique_ptr<TestStream> openPage() {
        auto page = openStream(io, view.port(), ownOrigin(view.port()));
        EXPECT_EQ(nlohmann::json::parse(readMessage(*page))["type"], "view");
        return page;
    }

    NemSimulator simulator;
    bool started;
    ServerAddress server;
    ServedView view;
    boost::asio::io_context io;
};

// The view against a simulator set up otherwise.
template <SimulatorOptions (*Options)()> class ViewOf : public CommandedView {
protected:
    ViewOf() : CommandedView(Options()) {}
};

using Verdicts = std::vector<std::pair<std::string, std::string>>; // name, verdict

// Commands a page could send that are not in the vocabulary: each is refused, and none of them
// starts a run, so the Check that follows is the only one and is accepted.
const char* const kMalformed[] = {
    "check",                                              // not JSON
    "[\"check\"]",                                        // not an object
    "{\"kind\":\"check\"}",                               // no type
    "{\"type\":\"check\",\"server\":\"10.0.0.1:26760\"}", // names an address
    "{\"type\":\"probe\"}",                               // unknown type
    "{\"type\":\"guide\",\"slot\":4}",                    // no such slot
    "{\"type\":\"guide\",\"slot\":\"0\"}",                // a slot as text
    "{\"type\":\"guide\"}",                               // no slot
    "{\"type\":3}",                                       // type not a text
};

TEST_F(CommandedView, CheckGivesTheCheckRunsVerdictsOneRunAtATime) {
    const auto page = openPage();
    const auto other = openPage();
    for (const char* malformed : kMalformed) {
        SCOPED_TRACE(malformed);
        sendCommand(*page, malformed);
        const nlohmann::json answer = nextCommandAnswer(*page);
        EXPECT_EQ(answer["type"], "refused");
        EXPECT_NE(answer["reason"].get<std::string>().find("{\"type\":\"check\"}"),
                  std::string::npos);
    }

    sendCommand(*page, R"({"type":"check"})");
    const nlohmann::json first = nextCommandAnswer(*page);
    ASSERT_EQ(first["type"], "check-progress") << first.dump();
    EXPECT_FALSE(first["note"].get<std::string>().empty());
    // While it runs, a second run is refused to another page and to the one that asked.
    sendCommand(*other, R"({"type":"check"})");
    const nlohmann::json refusedOther = nextCommandAnswer(*other);
    EXPECT_EQ(refusedOther["type"], "check-refused");
    EXPECT_NE(refusedOther["reason"].get<std::string>().find("another page"), std::string::npos);
    sendCommand(*page, R"({"type":"check"})");

    nlohmann::json report;
    bool refusedSame = false;
    for (;;) {
        report = nextCommandAnswer(*page);
        if (report["type"] == "check-refused")
            refusedSame =
                report["reason"].get<std::string>().find("this page") != std::string::npos;
        else if (report["type"] != "check-progress")
            break;
    }
    EXPECT_TRUE(refusedSame);
    ASSERT_EQ(report["type"], "check-report") << report.dump();
    EXPECT_TRUE(report["serverAnswered"].get<bool>());

    Verdicts shown;
    for (const nlohmann::json& result : report["results"]) {
        shown.emplace_back(result["name"], result["verdict"]);
        EXPECT_EQ(result["reference"], "/" + documentationOf(result["name"].get<std::string>()));
    }
    CheckRunSettings settings;
    settings.server = server;
    for (const CheckDefinition& check : checkCatalogue())
        settings.checks.push_back(&check);
    Verdicts direct;
    for (const CheckResult& result : runChecks(settings, {}).results)
        direct.emplace_back(result.name, std::string(verdictName(result.verdict)));
    EXPECT_EQ(shown, direct);
    // nem-sim serves every client: the run disturbed nothing the page should explain.
    EXPECT_EQ(report["note"], "");
    // The text report's summary line, whole.
    EXPECT_EQ(report["summary"].get<std::string>().rfind(
                  std::to_string(direct.size()) + " checks against 127.0.0.1:", 0),
              0u)
        << report["summary"];
    EXPECT_NE(report["summary"].get<std::string>().find(" skipped"), std::string::npos);
}

SimulatorOptions servingOneClient() {
    SimulatorOptions options = onFreePort();
    options.faults.push_back(std::get<FaultSpec>(parseFaultSpec("one-client")));
    return options;
}

using OneClientView = ViewOf<&servingOneClient>;

// Its probes take the stream of a server that serves one client at a time from the view's own
// client: the verdicts come with why the live figures show losses since the run began. (The run
// is repeated one probe at a time, about half a minute.)
TEST_F(OneClientView, CheckSaysTheLiveFiguresLossesCameFromTheRun) {
    const auto page = openPage();
    sendCommand(*page, R"({"type":"check"})");
    nlohmann::json report;
    do
        report = nextCommandAnswer(*page);
    while (report["type"] == "check-progress");
    ASSERT_EQ(report["type"], "check-report") << report.dump();
    EXPECT_NE(report["note"].get<std::string>().find("one client at a time"), std::string::npos)
        << report["note"];
}

TEST_F(CommandedView, GuideSendsItsFirstStepForSlotZero) {
    const auto page = openPage();
    sendCommand(*page, R"({"type":"guide","slot":0})");
    for (;;) {
        const nlohmann::json guide = nextCommandAnswer(*page);
        ASSERT_EQ(guide["type"], "guide") << guide.dump();
        EXPECT_EQ(guide["slot"], 0);
        EXPECT_EQ(guide["title"].get<std::string>().rfind("Step 1 of ", 0), 0u);
        EXPECT_FALSE(guide["instruction"].get<std::string>().empty());
        EXPECT_FALSE(guide["canRepeat"].get<bool>());
        if (guide["reports"].get<std::uint64_t>() > 0)
            break;
    }
}

SimulatorOptions guidedSlotZero() {
    SimulatorOptions options = onFreePort();
    options.perSlot[0].motion = MotionKind::Guided;
    return options;
}

using GuidedView = ViewOf<&guidedSlotZero>;

// A whole guided pass in real time (about half a minute, a second pass at most when the guide
// starts in the middle of one).
TEST_F(GuidedView, GuideReachesTheVerdictOnAGuidedController) {
    const auto page = openPage();
    sendCommand(*page, R"({"type":"guide","slot":0})");
    nlohmann::json guide;
    double progress = 0.0;
    do {
        guide = nextCommandAnswer(*page);
        ASSERT_EQ(guide["type"], "guide") << guide.dump();
        progress = std::max(progress, guide["progress"].get<double>());
    } while (!guide["done"].get<bool>());
    EXPECT_EQ(guide["title"].get<std::string>().rfind("Done: all ", 0), 0u);
    EXPECT_EQ(progress, 1.0);
    EXPECT_EQ(guide["verdict"]["outcome"], "all axes right") << guide["findingsText"];
    EXPECT_FALSE(guide["verdict"]["rows"].empty());
    EXPECT_NE(guide["findingsText"].get<std::string>().find("all axes right"), std::string::npos);
}

struct CommandRow {
    const char* name;
    const char* text;
    int kind; // the PageCommand alternative's index
    int slot; // StartGuideCommand's
};

class PageCommands : public testing::TestWithParam<CommandRow> {};

TEST_P(PageCommands, ReadsTheVocabularyAndNothingElse) {
    const CommandRow& row = GetParam();
    const PageCommand command = readPageCommand(row.text);
    EXPECT_EQ(static_cast<int>(command.index()), row.kind);
    if (const auto* guide = std::get_if<StartGuideCommand>(&command)) {
        EXPECT_EQ(guide->slot, row.slot);
    }
    if (const auto* refused = std::get_if<RefusedCommand>(&command)) {
        EXPECT_LE(refused->reason.size(), 240u) << "a refusal stays short: " << refused->reason;
    }
}

constexpr int kRefused = 4;
INSTANTIATE_TEST_SUITE_P(
    Web, PageCommands,
    testing::Values(CommandRow{"Check", R"({"type":"check"})", 0, 0},
                    CommandRow{"GuideSlotZero", R"({"type":"guide","slot":0})", 1, 0},
                    CommandRow{"GuideSlotThree", R"({"slot":3,"type":"guide"})", 1, 3},
                    CommandRow{"Repeat", R"({"type":"guide-repeat"})", 2, 0},
                    CommandRow{"Stop", R"({"type":"guide-stop"})", 3, 0},
                    CommandRow{"GuideSlotMinusOne", R"({"type":"guide","slot":-1})", kRefused, 0},
                    CommandRow{"GuideSlotFraction", R"({"type":"guide","slot":0.5})", kRefused, 0},
                    CommandRow{"CheckWithAnAddress", R"({"type":"check","to":"::1"})", kRefused, 0},
                    CommandRow{
                        "LongUnknownType",
                        R"({"type":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})",
                        kRefused, 0},
                    CommandRow{"Empty", "", kRefused, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// Every check's "docs/protocol.md#..." opens its own section of the built-in reference.
TEST(ReferencePage, ServesASectionForEveryCheck) {
    ServedView view;
    const HttpAnswer answer = requestPage(view.port(), "GET", std::string(kReferencePath),
                                          "127.0.0.1:" + std::to_string(view.port()));
    ASSERT_EQ(answer.status, 200u);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    for (const CheckDefinition& check : checkCatalogue()) {
        const std::string link = documentationOf(check.name);
        const std::string anchor = link.substr(link.find('#') + 1);
        EXPECT_NE(answer.body.find("<b id=\"" + anchor + "\">### " + std::string(check.name)),
                  std::string::npos)
            << link;
    }
    // Markdown's own markup is shown as text, never taken for the page's.
    EXPECT_NE(renderReferencePage("a <b> & c").find("a &lt;b&gt; &amp; c"), std::string::npos);
}

} // namespace
