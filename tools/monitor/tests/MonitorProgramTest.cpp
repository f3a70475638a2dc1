// nem-monitor as a program against the nem-sim program, both real processes on loopback: a clean
// server passes every check, and a server set up wrong fails the check that is about it.

#include "ChildProcess.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

using namespace nem;

using namespace std::chrono_literals;

namespace {

const std::string kSimulator = NEM_SIM_PATH;
const std::string kMonitor = NEM_MONITOR_PATH;
// Generous: the programs may run under sanitizers on a loaded machine.
constexpr auto kPatience = 120s;

// A nem-sim child on a free port.
class SimulatorProcess {
public:
    explicit SimulatorProcess(std::vector<std::string> args) {
        args.insert(args.begin(), {kSimulator, "--port", "0"});
        child = std::make_unique<ChildProcess>(args);
        const auto banner = child->readLine(kPatience);
        const std::string prefix = "nem-sim listening on ";
        if (!banner || banner->rfind(prefix, 0) != 0)
            throw std::runtime_error("nem-sim did not start: " + child->errorOutput());
        address = banner->substr(prefix.size());
    }

    std::string address; // "127.0.0.1:PORT"

private:
    std::unique_ptr<ChildProcess> child;
};

struct MonitorRun {
    int exitCode = -1;
    std::map<std::string, nlohmann::json> checks; // by name
    nlohmann::json summary;
    std::string errors;
};

MonitorRun runMonitor(std::vector<std::string> args) {
    args.insert(args.begin(), kMonitor);
    ChildProcess monitor(args);
    MonitorRun run;
    const auto code = monitor.waitForExit(kPatience);
    run.exitCode = code.value_or(-2);
    run.errors = monitor.errorOutput();
    std::istringstream lines(monitor.restOfOutput());
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (object["type"] == "summary")
            run.summary = object;
        else
            run.checks[object["name"].get<std::string>()] = object;
    }
    return run;
}

TEST(MonitorProgram, CleanSimulatorPassesEveryCheck) {
    SimulatorProcess simulator({});
    const std::string junitPath =
        ::testing::TempDir() + "nem-monitor-clean-" + std::to_string(::getpid()) + ".xml";
    const MonitorRun run = runMonitor(
        {"--check", "--json", "--server", simulator.address, "-d", "3", "--junit", junitPath});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // Every check the program lists, judged and passed.
    ChildProcess list({kMonitor, "--list", "--json"});
    ASSERT_EQ(list.waitForExit(kPatience), 0);
    std::istringstream names(list.restOfOutput());
    std::size_t listed = 0;
    for (std::string line; std::getline(names, line); ++listed) {
        const std::string name = nlohmann::json::parse(line)["name"];
        ASSERT_TRUE(run.checks.count(name)) << name << " not reported";
        EXPECT_EQ(run.checks.at(name)["verdict"], "pass")
            << name << ": " << run.checks.at(name)["reason"];
    }
    EXPECT_EQ(run.checks.size(), listed);
    EXPECT_EQ(run.summary["exitCode"], 0);
    EXPECT_EQ(run.summary["server"], simulator.address);

    std::ifstream junit(junitPath);
    std::stringstream xml;
    xml << junit.rdbuf();
    EXPECT_NE(xml.str().find("failures=\"0\""), std::string::npos) << xml.str();
    EXPECT_NE(xml.str().find("name=\"reports.sequence\""), std::string::npos) << xml.str();
    std::remove(junitPath.c_str());
}

TEST(MonitorProgram, NoServerExitsThree) {
    // A port nothing listens on: the simulator's, once it has gone.
    std::string address;
    {
        SimulatorProcess gone({});
        address = gone.address;
    }
    const MonitorRun run = runMonitor({"--check", "--json", "--server", address});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.summary["serverAnswered"], false);
    EXPECT_NE(run.errors.find("no answer from " + address), std::string::npos) << run.errors;
}

TEST(MonitorProgram, UsageErrorExitsTwoOnStandardError) {
    ChildProcess monitor({kMonitor, "--check", "--only", "reports.speed"});
    ASSERT_EQ(monitor.waitForExit(kPatience), 2);
    EXPECT_EQ(monitor.restOfOutput(), "");
    const std::string errors = monitor.errorOutput();
    EXPECT_NE(errors.find("nem-monitor: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("--help"), std::string::npos) << errors;
}

TEST(MonitorProgram, LiveJsonGivesTheChosenSlotsEveryInterval) {
    SimulatorProcess simulator({});
    ChildProcess monitor({kMonitor, "--json", "--server", simulator.address, "--slots", "1,3",
                          "--duration", "2.2", "--interval", "0.5"});
    ASSERT_EQ(monitor.waitForExit(kPatience), 0) << monitor.errorOutput();
    std::istringstream lines(monitor.restOfOutput());
    std::vector<nlohmann::json> frames;
    for (std::string line; std::getline(lines, line);)
        frames.push_back(nlohmann::json::parse(line));
    ASSERT_GE(frames.size(), 4u);
    for (const nlohmann::json& frame : frames) {
        EXPECT_EQ(frame["type"], "live");
        ASSERT_EQ(frame["slots"].size(), 2u);
        EXPECT_EQ(frame["slots"][0]["slot"], 1);
        EXPECT_EQ(frame["slots"][1]["slot"], 3);
    }
    // By the end both slots stream: the simulator's DS4s over USB and Bluetooth, resting on
    // gravity.
    const nlohmann::json& last = frames.back();
    for (const auto& [index, connection] : {std::pair{0, "usb"}, std::pair{1, "bt"}}) {
        const nlohmann::json& slot = last["slots"][static_cast<std::size_t>(index)];
        EXPECT_EQ(slot["model"], "ds4");
        EXPECT_EQ(slot["connection"], connection);
        EXPECT_GT(slot["received"].get<int>(), 0);
        EXPECT_EQ(slot["lost"], 0);
        EXPECT_NEAR(slot["accelG"].get<double>(), 1.0, 0.01);
        EXPECT_TRUE(slot["orientationDeg"].is_object()) << slot;
    }
}

TEST(MonitorProgram, LiveModeStopsOnInterrupt) {
    SimulatorProcess simulator({});
    ChildProcess monitor({kMonitor, "--server", simulator.address, "--interval", "0.2"});
    const auto header = monitor.readLine(kPatience);
    ASSERT_TRUE(header) << monitor.errorOutput();
    EXPECT_NE(header->find("rate Hz"), std::string::npos) << *header;
    ASSERT_TRUE(monitor.readLine(kPatience)) << "no frame before the interrupt";
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.waitForExit(kPatience), 0) << monitor.errorOutput();
}

// A server set up wrong, and what a whole check run says about it: the checks about that fault
// fail (or warn), each with the value found and the value expected in its reason, and no other
// check fails.
struct BrokenServer {
    const char* name;
    std::vector<std::string> simulatorArgs;
    // Every check that must fail, with texts its reason holds.
    std::map<std::string, std::vector<std::string>> failing;
    // Checks that must warn, with texts their reason holds.
    std::map<std::string, std::vector<std::string>> warning = {};
    std::vector<std::string> monitorArgs = {};
    // Checks that must judge, not skip, although the fault might tempt them to.
    std::vector<std::string> judged = {};
};

// Test listings name the row, not its bytes.
void PrintTo(const BrokenServer& broken, std::ostream* out) {
    *out << broken.name;
}

// "docs/protocol.md#reportssequence" for "reports.sequence".
std::string documentOf(const std::string& check) {
    std::string anchor;
    for (const char c : check)
        if (c != '.')
            anchor += c;
    return "(docs/protocol.md#" + anchor + ")";
}

class BrokenServers : public ::testing::TestWithParam<BrokenServer> {};

TEST_P(BrokenServers, ExactlyTheMatchingChecksFailSayingWhatWasExpected) {
    const BrokenServer& broken = GetParam();
    SimulatorProcess simulator(broken.simulatorArgs);
    std::vector<std::string> args{"--check", "--json", "--server", simulator.address, "-d", "1.5"};
    args.insert(args.end(), broken.monitorArgs.begin(), broken.monitorArgs.end());
    const MonitorRun run = runMonitor(args);
    EXPECT_EQ(run.exitCode, broken.failing.empty() ? 0 : 1) << run.errors;
    ASSERT_FALSE(run.checks.empty()) << run.errors;
    for (const auto& [name, result] : run.checks) {
        const std::string reason = result["reason"];
        const std::string verdict = result["verdict"];
        const auto expected = broken.failing.find(name);
        if (expected == broken.failing.end()) {
            EXPECT_NE(verdict, "fail") << name << " fails too: " << reason;
            continue;
        }
        EXPECT_EQ(verdict, "fail") << name << ": " << reason;
        for (const std::string& text : expected->second)
            EXPECT_NE(reason.find(text), std::string::npos) << name << ": " << reason;
    }
    for (const auto& [name, texts] : broken.warning) {
        ASSERT_TRUE(run.checks.count(name)) << name;
        const std::string reason = run.checks.at(name)["reason"];
        EXPECT_EQ(run.checks.at(name)["verdict"], "warn") << name << ": " << reason;
        for (const std::string& text : texts)
            EXPECT_NE(reason.find(text), std::string::npos) << name << ": " << reason;
    }
    for (const auto& [name, texts] : broken.failing) {
        ASSERT_TRUE(run.checks.count(name)) << name << " not reported";
        // Each failure names where to read about it, at the end of its reason.
        const std::string reason = run.checks.at(name)["reason"];
        const std::string document = documentOf(name);
        EXPECT_EQ(reason.substr(reason.size() - std::min(reason.size(), document.size())), document)
            << reason;
    }
    for (const std::string& name : broken.judged) {
        ASSERT_TRUE(run.checks.count(name)) << name;
        EXPECT_NE(run.checks.at(name)["verdict"], "skipped")
            << name << ": " << run.checks.at(name)["reason"];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, BrokenServers,
    ::testing::Values(
        // 2000 Hz to every probe at once is more than a simulator under sanitizers keeps up
        // with on a loaded machine, so this one runs its own check only.
        BrokenServer{"RateFarAboveTheModel",
                     {"--rate", "0=2000"},
                     {{"reports.rate", {"slot 0 ds4 usb", "outside the 20-1100 Hz"}}},
                     {},
                     {"--only", "reports.rate"}},
        BrokenServer{"RateFarBelowTheModel",
                     {"--rate", "1=5"},
                     {{"reports.rate", {"slot 1 ds3 bt", "outside the 10-500 Hz"}}}},
        BrokenServer{"BadCrc",
                     {"--fault", "bad-crc"},
                     {{"reply.well-formed", {"bad CRC (first: CRC 0x", ", computed 0x"}}}},
        BrokenServer{
            "WrongVersion",
            {"--fault", "wrong-version"},
            {{"reply.well-formed", {"wrong version (first: version 1000, expected 1001)"}}}},
        BrokenServer{"BadLength",
                     {"--fault", "bad-length"},
                     {{"reply.well-formed",
                       {"length mismatch (first: payloadLength 100, expected 84 for a 100-byte "
                        "datagram)"}}}},
        BrokenServer{"UnknownType",
                     {"--fault", "unknown-type"},
                     {{"reply.well-formed",
                       {"unknown type (first: type 0x100003, expected 0x100001 or 0x100002)"}}}},
        BrokenServer{"BadEnum",
                     {"--fault", "bad-enum"},
                     {{"port-info.answered",
                       {"outside its enumerations", "slotState 7 (expected 0-2)",
                        "deviceModel 9 (expected 0-3)", "connectionType 5 (expected 0-2)"}}},
                     {},
                     {},
                     {"subscription.by-slot", "subscription.by-mac", "subscription.all-controllers",
                      "subscription.concurrent-clients", "consistency.port-info"}},
        BrokenServer{"AnswerMalformed",
                     {"--fault", "answer-malformed"},
                     {{"request.malformed-ignored", {"request answered", "expected none"}}}},
        // A subscription naming slot 4 gets every report too: the same fault, seen from a
        // request the server should have ignored.
        BrokenServer{
            "IgnoreSubscription",
            {"--fault", "ignore-subscription"},
            {{"subscription.by-slot", {"not asked for", "expected none"}},
             {"subscription.by-mac", {"not asked for", "expected none"}},
             {"request.malformed-ignored", {"slot 4 request answered with", "expected none"}}}},
        BrokenServer{"PartialAll",
                     {"--fault", "partial-all"},
                     {{"subscription.all-controllers",
                       {"no reports from connected slot 1 (ds3 bt", "expected about"}}}},
        BrokenServer{"PartialAllOfTheSlotSubscribedBySlot",
                     {"--fault", "partial-all@0"},
                     {{"subscription.all-controllers",
                       {"no reports from connected slot 0 (ds4 usb 4C:B9:9B:2E:61:0A), though it "
                        "reported to a subscription by slot"}}}},
        BrokenServer{"IgnoreExpiry",
                     {"--fault", "ignore-expiry"},
                     {{"subscription.expiry", {"still arriving", "should end within 5 s + 2 s"}}}},
        BrokenServer{"Drop",
                     {"--fault", "drop"},
                     {{"reports.sequence", {"lost (", "expected at most 0.2%)", "first: packet"}}}},
        BrokenServer{"Duplicate",
                     {"--fault", "duplicate"},
                     {{"reports.sequence", {"duplicated (expected none)"}}}},
        BrokenServer{"Reorder",
                     {"--fault", "reorder"},
                     {{"reports.sequence", {"reordered (expected none)"}}}},
        BrokenServer{"TimestampBackwards",
                     {"--fault", "timestamp-backwards"},
                     {{"reports.timestamps",
                       {"not above the one before (first: packet", " us after packet"}}}},
        // Late reports with right timestamps: a warning, a failure only beyond a bound.
        BrokenServer{"JitterWarns",
                     {"--fault", "jitter"},
                     {},
                     {{"reports.rate", {"arrival varies by up to"}}}},
        BrokenServer{"JitterBeyondABound",
                     {"--fault", "jitter"},
                     {{"reports.rate", {"unsteady", "more than the 1.0 ms --max-jitter allows"}}},
                     {},
                     {"--max-jitter", "1"}},
        BrokenServer{"SecondSocket",
                     {"--fault", "second-socket"},
                     {{"reports.sender", {"came from", ", not 127.0.0.1:"}}}},
        BrokenServer{"MacMismatch",
                     {"--fault", "mac-mismatch"},
                     {{"consistency.port-info", {"MAC", ", port information "}}}},
        BrokenServer{"AccelScale",
                     {"--fault", "accel-scale"},
                     {{"motion.gravity", {"median |accel| 2.0", "expected 0.85-1.15 g"}}}},
        BrokenServer{"GyroMismatch",
                     {"--fault", "gyro-mismatch"},
                     {{"motion.gyro", {"disagrees", "expected at most 30%"}}}},
        // Two clients at once: the one limitation is named, and the other probes, run again
        // one after another, find nothing else wrong.
        BrokenServer{"OneClient",
                     {"--fault", "one-client"},
                     {{"subscription.concurrent-clients",
                       {"only one of two clients subscribed at once got reports: the server "
                        "serves one client at a time",
                        "expected at least 75%",
                        "the other probes then ran one after "
                        "another"}}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MonitorProgram, CheckRunLimitedToSlotsJudgesOnlyThose) {
    // Reports of slot 0 dropped: a run limited to slot 2 neither fails nor mentions slot 0.
    SimulatorProcess simulator({"--fault", "drop=0.3@0"});
    const MonitorRun run = runMonitor({"--check", "--json", "--server", simulator.address, "-d",
                                       "1.5", "--slots", "2", "--only",
                                       "port-info.answered,reports.sequence,subscription.all-"
                                       "controllers"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_EQ(run.checks.size(), 3u) << run.errors;
    for (const auto& [name, result] : run.checks) {
        const std::string reason = result["reason"];
        EXPECT_EQ(result["verdict"], "pass") << name << ": " << reason;
        EXPECT_EQ(reason.find("slot 0"), std::string::npos) << name << ": " << reason;
    }
    EXPECT_NE(run.checks.at("subscription.all-controllers")["reason"].get<std::string>().find(
                  "for slot 2"),
              std::string::npos);
}

} // namespace
