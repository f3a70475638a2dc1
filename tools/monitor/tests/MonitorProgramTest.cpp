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

// A server set up wrong, the check that must catch it, and what the reason must say.
struct BrokenServer {
    const char* name;
    std::vector<std::string> simulatorArgs;
    const char* check;
    const char* symptom; // found in the failing check's reason
    // More checks to run beside it, e.g. for probes whose evidence its reason draws on.
    const char* alongWith = nullptr;
};

// Test listings name the row, not its bytes.
void PrintTo(const BrokenServer& broken, std::ostream* out) {
    *out << broken.name;
}

class BrokenServers : public ::testing::TestWithParam<BrokenServer> {};

TEST_P(BrokenServers, MatchingCheckFailsNamingTheSymptom) {
    const BrokenServer& broken = GetParam();
    SimulatorProcess simulator(broken.simulatorArgs);
    const std::string only =
        broken.alongWith ? std::string(broken.check) + ',' + broken.alongWith : broken.check;
    const MonitorRun run = runMonitor(
        {"--check", "--json", "--server", simulator.address, "-d", "1.5", "--only", only});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    ASSERT_TRUE(run.checks.count(broken.check)) << run.errors;
    const nlohmann::json& result = run.checks.at(broken.check);
    EXPECT_EQ(result["verdict"], "fail") << result["reason"];
    EXPECT_NE(result["reason"].get<std::string>().find(broken.symptom), std::string::npos)
        << result["reason"];
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, BrokenServers,
    ::testing::Values(
        BrokenServer{
            "RateFarAboveTheModel", {"--rate", "0=2000"}, "reports.rate", "slot 0 ds4 usb"},
        BrokenServer{"RateFarBelowTheModel", {"--rate", "1=2"}, "reports.rate", "outside the"},
        BrokenServer{"BadCrc", {"--fault", "bad-crc"}, "reply.well-formed", "bad CRC"},
        BrokenServer{
            "WrongVersion", {"--fault", "wrong-version"}, "reply.well-formed", "wrong version"},
        BrokenServer{
            "BadLength", {"--fault", "bad-length"}, "reply.well-formed", "length mismatch"},
        BrokenServer{
            "UnknownType", {"--fault", "unknown-type"}, "reply.well-formed", "unknown type"},
        BrokenServer{
            "BadEnum", {"--fault", "bad-enum"}, "port-info.answered", "outside its enumeration"},
        BrokenServer{"AnswerMalformed",
                     {"--fault", "answer-malformed"},
                     "request.malformed-ignored",
                     "request answered"},
        BrokenServer{"IgnoreSubscriptionBySlot",
                     {"--fault", "ignore-subscription"},
                     "subscription.by-slot",
                     "not asked for"},
        BrokenServer{"IgnoreSubscriptionByMac",
                     {"--fault", "ignore-subscription"},
                     "subscription.by-mac",
                     "not asked for"},
        BrokenServer{"PartialAll",
                     {"--fault", "partial-all"},
                     "subscription.all-controllers",
                     "no reports from connected slot 1 (ds3 bt"},
        BrokenServer{"PartialAllOfTheSlotSubscribedBySlot",
                     {"--fault", "partial-all@0"},
                     "subscription.all-controllers",
                     "no reports from connected slot 0 (ds4 usb 4C:B9:9B:2E:61:0A), though it "
                     "reported to a subscription by slot",
                     "subscription.by-slot"},
        BrokenServer{
            "IgnoreExpiry", {"--fault", "ignore-expiry"}, "subscription.expiry", "still arriving"},
        BrokenServer{"Drop", {"--fault", "drop"}, "reports.sequence", "lost"},
        BrokenServer{"Duplicate", {"--fault", "duplicate"}, "reports.sequence", "duplicated"},
        BrokenServer{"Reorder", {"--fault", "reorder"}, "reports.sequence", "reordered"},
        BrokenServer{"TimestampBackwards",
                     {"--fault", "timestamp-backwards"},
                     "reports.timestamps",
                     "not above the one before"},
        BrokenServer{"Jitter", {"--fault", "jitter"}, "reports.rate", "unsteady"},
        BrokenServer{"SecondSocket", {"--fault", "second-socket"}, "reports.sender", "came from"},
        BrokenServer{"MacMismatch", {"--fault", "mac-mismatch"}, "consistency.port-info", "MAC"},
        BrokenServer{
            "AccelScale", {"--fault", "accel-scale"}, "motion.gravity", "expected about 1 g"},
        BrokenServer{"GyroMismatch", {"--fault", "gyro-mismatch"}, "motion.gyro", "disagrees"},
        BrokenServer{"GyroPitchInverted",
                     {"--fault", "gyro-axes=-pitch,yaw,roll"},
                     "motion.gyro",
                     "gyro pitch has the wrong sign"},
        BrokenServer{"NonFiniteMotion",
                     {"--fault", "accel-scale=1e39@0"},
                     "motion.gravity",
                     "reports carried NaN or infinite motion values (accelX"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- the motion-axes guide against a simulated controller that performs it -------------------

struct GuideRun {
    int exitCode = -1;
    nlohmann::json verdict;
    std::string errors;
};

GuideRun runGuide(std::vector<std::string> args) {
    args.insert(args.begin(), {kMonitor, "--guide", "axes", "--json"});
    ChildProcess monitor(args);
    GuideRun run;
    run.exitCode = monitor.waitForExit(kPatience).value_or(-2);
    run.errors = monitor.errorOutput();
    const std::string output = monitor.restOfOutput();
    if (!output.empty())
        run.verdict = nlohmann::json::parse(output);
    return run;
}

bool mentions(const nlohmann::json& findings, const std::string& text) {
    for (const auto& finding : findings)
        if (finding.get<std::string>().find(text) != std::string::npos)
            return true;
    return false;
}

struct GuidedFault {
    const char* name;
    std::vector<std::string> faults; // --fault values, for slot 0
    int exitCode;
    std::vector<std::string> findings; // each named by some finding
};

class GuidedController : public ::testing::TestWithParam<GuidedFault> {};

// Each row is a whole guided pass in real time (about half a minute), so the rows are few and
// several faults share one; the table of every mapping runs in-process with the axes library.
TEST_P(GuidedController, GuideNamesWhatTheServerGotWrong) {
    const GuidedFault& row = GetParam();
    std::vector<std::string> simulatorArgs = {"--motion", "0=guided"};
    for (const std::string& fault : row.faults)
        simulatorArgs.insert(simulatorArgs.end(), {"--fault", fault});
    SimulatorProcess simulator(simulatorArgs);
    const std::string capture =
        ::testing::TempDir() + "nem-guide-" + row.name + "-" + std::to_string(::getpid()) + ".pcap";
    const GuideRun live =
        runGuide({"--server", simulator.address, "--slot", "0", "--record", capture});
    EXPECT_EQ(live.exitCode, row.exitCode) << live.errors << live.verdict.dump(2);
    for (const std::string& finding : row.findings)
        EXPECT_TRUE(mentions(live.verdict["findings"], finding))
            << "no finding names '" << finding << "': " << live.verdict.dump(2);

    // The recorded session gives the same verdict from its capture.
    const GuideRun recorded = runGuide({"--slot", "0", "--from", capture});
    EXPECT_EQ(recorded.exitCode, live.exitCode) << recorded.errors;
    EXPECT_EQ(recorded.verdict, live.verdict);
    std::remove(capture.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, GuidedController,
    ::testing::Values(GuidedFault{"NoFault", {}, 0, {"all axes right"}},
                      GuidedFault{"YawAndRollSwappedAccelZInverted",
                                  {"gyro-axes=pitch,roll,yaw@0", "accel-axes=x,y,-z@0"},
                                  1,
                                  {"gyro yaw and roll are swapped", "accel Z has the wrong sign"}},
                      GuidedFault{
                          "RadiansAsDegreesTimestampsInMilliseconds",
                          {"gyro-scale=57.3@0", "timestamp-unit=ms@0"},
                          1,
                          {"times too much: degrees per second converted as if they were radians",
                           "timestamps count milliseconds"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MonitorProgram, GuideOnASilentSlotExitsThree) {
    SimulatorProcess simulator({});
    const GuideRun run = runGuide({"--server", simulator.address, "--slot", "3"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.errors.find("slot 3 of " + simulator.address + " sends nothing"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(run.verdict.is_null()) << "no verdict without reports";
}

TEST(MonitorProgram, GuideWithoutASlotIsAUsageError) {
    const GuideRun run = runGuide({});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("--slot N"), std::string::npos) << run.errors;
}

} // namespace
