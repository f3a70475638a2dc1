// nem-monitor as a program against the nem-sim program, both real processes on loopback: a clean
// server passes every check, and a server set up wrong fails the check that is about it.

#include "ChildProcess.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
    // On a free port, or on `port` (a restarted server).
    explicit SimulatorProcess(std::vector<std::string> args, const std::string& port = "0") {
        args.insert(args.begin(), {kSimulator, "--port", port});
        child = std::make_unique<ChildProcess>(args);
        const auto banner = child->readLine(kPatience);
        const std::string prefix = "nem-sim listening on ";
        if (!banner || banner->rfind(prefix, 0) != 0)
            throw std::runtime_error("nem-sim did not start: " + child->errorOutput());
        address = banner->substr(prefix.size());
    }

    std::string address; // "127.0.0.1:PORT" or "[::1]:PORT"
    std::string port() const { return address.substr(address.rfind(':') + 1); }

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

// A simulator on ::1, or null with the reason where the machine has no IPv6 loopback.
std::unique_ptr<SimulatorProcess> simulatorOnIpv6Loopback(std::string& why) {
    try {
        return std::make_unique<SimulatorProcess>(std::vector<std::string>{"--address", "::1"});
    } catch (const std::runtime_error& error) {
        why = error.what();
        return nullptr;
    }
}

// The probes reach a server on the IPv6 loopback as they reach one on IPv4.
TEST(MonitorProgram, ChecksAServerOnIpv6Loopback) {
    std::string why;
    const std::unique_ptr<SimulatorProcess> simulator = simulatorOnIpv6Loopback(why);
    if (!simulator)
        GTEST_SKIP() << "no IPv6 loopback here: " << why;
    ASSERT_EQ(simulator->address.rfind("[::1]:", 0), 0u) << simulator->address;
    const char* const checks[] = {"reply.well-formed", "port-info.answered", "subscription.by-slot",
                                  "reports.sequence", "reports.sender"};
    std::string only;
    for (const char* check : checks)
        only += (only.empty() ? "" : ",") + std::string(check);
    const MonitorRun run = runMonitor(
        {"--check", "--json", "--server", simulator->address, "-d", "1.5", "--only", only});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.summary["server"], simulator->address);
    for (const char* check : checks) {
        ASSERT_TRUE(run.checks.count(check)) << check << " not reported; " << run.errors;
        EXPECT_EQ(run.checks.at(check)["verdict"], "pass")
            << check << ": " << run.checks.at(check)["reason"];
    }
}

// Live mode reaches the same server through an IPv6 socket of its client: every report is taken
// as the server's, none as a foreign sender's.
TEST(MonitorProgram, LiveJsonFromAServerOnIpv6Loopback) {
    std::string why;
    const std::unique_ptr<SimulatorProcess> simulator = simulatorOnIpv6Loopback(why);
    if (!simulator)
        GTEST_SKIP() << "no IPv6 loopback here: " << why;
    ChildProcess monitor({kMonitor, "--json", "--server", simulator->address, "--slots", "0",
                          "--duration", "2.2", "--interval", "0.5"});
    ASSERT_EQ(monitor.waitForExit(kPatience), 0) << monitor.errorOutput();
    std::istringstream lines(monitor.restOfOutput());
    std::optional<nlohmann::json> last;
    for (std::string line; std::getline(lines, line);)
        last = nlohmann::json::parse(line);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["server"], simulator->address);
    EXPECT_EQ((*last)["serverAnswered"], true);
    EXPECT_EQ((*last)["discarded"]["foreign-sender"], 0) << *last;
    const nlohmann::json& slot = (*last)["slots"][0];
    EXPECT_EQ(slot["link"], "reporting") << slot;
    EXPECT_GT(slot["received"].get<int>(), 200) << slot;
    EXPECT_EQ(slot["model"], "ds4") << slot;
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

// Refused before any traffic: with no server there, a run would otherwise end with 3.
TEST(MonitorProgram, UnwritableOutputFileExitsTwoBeforeAnyTraffic) {
    for (const char* option : {"--junit", "--record", "--csv"}) {
        const bool check = std::string(option) == "--junit";
        std::vector<std::string> args{kMonitor, "--server", "127.0.0.1:9",          "-d",
                                      "1",      option,     "/nonexistent/out.file"};
        if (check)
            args.push_back("--check");
        ChildProcess monitor(args);
        EXPECT_EQ(monitor.waitForExit(kPatience), 2) << option;
        EXPECT_NE(monitor.errorOutput().find(
                      "nem-monitor: cannot write /nonexistent/out.file: No such file or directory"),
                  std::string::npos)
            << option << ": " << monitor.errorOutput();
    }
}

TEST(MonitorProgram, UsageErrorExitsTwoOnStandardError) {
    ChildProcess monitor({kMonitor, "--check", "--only", "reports.speed"});
    ASSERT_EQ(monitor.waitForExit(kPatience), 2);
    EXPECT_EQ(monitor.restOfOutput(), "");
    const std::string errors = monitor.errorOutput();
    EXPECT_NE(errors.find("nem-monitor: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("--help"), std::string::npos) << errors;
}

struct ProgramUsageRow {
    const char* name;
    std::vector<std::string> arguments;
    const char* mentions; // the error names this
};

class MonitorProgramUsage : public ::testing::TestWithParam<ProgramUsageRow> {};

// Refused before any traffic: nothing is sent, to the group or the unset file alike.
TEST_P(MonitorProgramUsage, ExitsTwoSayingWhy) {
    std::vector<std::string> argv{kMonitor};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ChildProcess monitor(argv);
    ASSERT_EQ(monitor.waitForExit(kPatience), 2) << monitor.errorOutput();
    EXPECT_EQ(monitor.restOfOutput(), "");
    EXPECT_NE(monitor.errorOutput().find(GetParam().mentions), std::string::npos)
        << monitor.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, MonitorProgramUsage,
    ::testing::Values(
        ProgramUsageRow{"EmptyRecord", {"--record", ""}, "nem-monitor: --record: expected FILE"},
        ProgramUsageRow{"EmptyCsv", {"--csv="}, "nem-monitor: --csv: expected FILE, got an empty"},
        ProgramUsageRow{
            "EmptyJunit", {"--check", "--junit", ""}, "--junit: expected FILE, got an empty"},
        ProgramUsageRow{"EmptyMac", {"--mac", ""}, "--mac: expected XX:XX:XX:XX:XX:XX, got an"},
        ProgramUsageRow{"IntervalBelowTheFloor", {"-i", "1e-300"}, "0.01 to 3600 seconds"},
        ProgramUsageRow{"MulticastServer",
                        {"--check", "--server", "224.0.0.1:26760"},
                        "224.0.0.1 is a multicast address"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MonitorProgram, LiveJsonGivesTheChosenSlotsEveryInterval) {
    // Exact readings, so that the latest report's |accel| is 1 g to the hundredth.
    SimulatorProcess simulator({"--clean-sensors"});
    ChildProcess monitor({kMonitor, "--json", "--server", simulator.address, "--slots", "0,2",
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
        EXPECT_EQ(frame["slots"][0]["slot"], 0);
        EXPECT_EQ(frame["slots"][1]["slot"], 2);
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
        // From the kernel's stamp to the monitor's handling: plausible, whatever the load.
        const auto median = slot["handOverMedianUs"].get<std::int64_t>();
        EXPECT_GE(median, 0) << slot;
        EXPECT_LE(median, 1'000'000) << slot;
        EXPECT_GE(slot["handOverP99Us"].get<std::int64_t>(), median) << slot;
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

TEST(MonitorProgram, LiveModeWithoutAnAnswerSaysSoAndExitsThree) {
    std::string address;
    {
        SimulatorProcess gone({});
        address = gone.address;
    }
    ChildProcess monitor(
        {kMonitor, "--json", "--server", address, "--duration", "3", "--interval", "0.5"});
    ASSERT_EQ(monitor.waitForExit(kPatience), 3) << monitor.errorOutput();
    const std::string errors = monitor.errorOutput();
    EXPECT_NE(errors.find("no answer from " + address + " after "), std::string::npos) << errors;
    std::istringstream lines(monitor.restOfOutput());
    std::size_t frames = 0;
    for (std::string line; std::getline(lines, line); ++frames) {
        const nlohmann::json frame = nlohmann::json::parse(line);
        EXPECT_EQ(frame["serverAnswered"], false);
        for (const nlohmann::json& slot : frame["slots"])
            EXPECT_EQ(slot["link"], "no answer");
    }
    EXPECT_GE(frames, 5u);
}

// The next live JSON frame, parsed; nothing once the monitor has ended.
std::optional<nlohmann::json> nextFrame(ChildProcess& monitor) {
    const auto line = monitor.readLine(kPatience);
    if (!line)
        return std::nullopt;
    return nlohmann::json::parse(*line);
}

// Reads frames until `done` holds for slot 0 of one; returns that frame.
template <typename Done>
std::optional<nlohmann::json> frameWhere(ChildProcess& monitor, Done done) {
    while (auto frame = nextFrame(monitor))
        if (done((*frame)["slots"][0]))
            return frame;
    return std::nullopt;
}

// The server author's loop: the server is stopped, the slot reads silent with its rate at 0; the
// server starts again on the same port, counting from 0: one restart, no duplicates or losses.
TEST(MonitorProgram, LiveJsonShowsASilentSlotThenOneRestart) {
    auto simulator = std::make_unique<SimulatorProcess>(std::vector<std::string>{});
    const std::string address = simulator->address;
    const std::string port = simulator->port();
    ChildProcess monitor(
        {kMonitor, "--json", "--server", address, "--interval", "0.1", "--duration", "600"});
    ASSERT_TRUE(frameWhere(monitor, [](const nlohmann::json& slot) {
        return slot["link"] == "reporting" && slot["received"].get<int>() > 100;
    })) << monitor.errorOutput();

    simulator.reset();
    const auto stopped = std::chrono::steady_clock::now();
    const auto silent =
        frameWhere(monitor, [](const nlohmann::json& slot) { return slot["link"] == "silent"; });
    ASSERT_TRUE(silent) << monitor.errorOutput();
    std::printf("live JSON: slot 0 shown silent %.2f s after the simulator was stopped\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    const nlohmann::json& quiet = (*silent)["slots"][0];
    EXPECT_EQ(quiet["arrivalRateHz"], 0.0);
    EXPECT_EQ(quiet["timestampRateHz"], 0.0);
    EXPECT_GE(quiet["silentForS"].get<double>(), 0.5);

    simulator = std::make_unique<SimulatorProcess>(std::vector<std::string>{}, port);
    const auto back = frameWhere(monitor, [](const nlohmann::json& slot) {
        return slot["link"] == "reporting" && slot["restarts"].get<int>() > 0 &&
               slot["arrivalRateHz"].get<double>() > 0.0;
    });
    ASSERT_TRUE(back) << monitor.errorOutput();
    const nlohmann::json& slot = (*back)["slots"][0];
    EXPECT_EQ(slot["restarts"], 1) << slot;
    EXPECT_EQ(slot["duplicated"], 0) << slot;
    EXPECT_EQ(slot["lost"], 0) << slot;
    EXPECT_EQ(slot["reordered"], 0) << slot;
    EXPECT_EQ(slot["timestampFaults"], 0) << slot;
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.waitForExit(kPatience), 0) << monitor.errorOutput();
}

// Standard output of a shell command.
std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// A tmux server of the test's own (its own socket), with one detached session of a given size
// running one command; the server goes with the object.
class TmuxSession {
public:
    TmuxSession(int columns, int rows, const std::string& command)
        : tmux("tmux -L nem-monitor-test-" + std::to_string(::getpid()) + ' ') {
        started = std::system((tmux + "-f /dev/null new-session -d -s live -x " +
                               std::to_string(columns) + " -y " + std::to_string(rows) + " '" +
                               command + "'")
                                  .c_str()) == 0;
    }
    ~TmuxSession() { std::system((tmux + "kill-server 2>/dev/null").c_str()); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started = false;
    std::vector<std::string> screen() const {
        std::istringstream text(commandOutput(tmux + "capture-pane -p -t live"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
    void resize(int columns, int rows) const {
        std::system((tmux + "resize-window -t live -x " + std::to_string(columns) + " -y " +
                     std::to_string(rows))
                        .c_str());
    }

private:
    std::string tmux;
};

// What a redrawn live table must look like on screen: the header once, one row per slot 0 to 3
// once each, the discarded datagrams below, nothing left over from earlier frames, and no line
// wider than the terminal. Empty when it does; otherwise what is wrong.
std::string tableProblems(const std::vector<std::string>& screen, std::size_t columns) {
    std::string problems;
    std::size_t headers = 0;
    std::array<int, 4> rows{};
    bool discards = false;
    for (const std::string& line : screen) {
        if (line.size() > columns)
            problems += "wider than " + std::to_string(columns) + ": " + line + '\n';
        if (line.rfind("slot ", 0) == 0)
            ++headers;
        else if (line.size() > 2 && line[0] >= '0' && line[0] <= '3' && line[1] == ' ')
            ++rows[static_cast<std::size_t>(line[0] - '0')];
        else if (line.rfind("discarded", 0) == 0)
            discards = true;
        else if (!line.empty() && !(discards && line.rfind("  ", 0) == 0))
            problems += "left over: " + line + '\n';
    }
    if (headers != 1)
        problems += std::to_string(headers) + " header lines, expected 1\n";
    for (std::size_t slot = 0; slot < rows.size(); ++slot)
        if (rows[slot] != 1)
            problems += "slot " + std::to_string(slot) + " shown " + std::to_string(rows[slot]) +
                        " times, expected once\n";
    if (!discards)
        problems += "no line of discarded datagrams\n";
    return problems;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

// nem-monitor in an 80 x 24 terminal (tmux), redrawing ten times a second against a simulator
// that damages some datagrams: every frame fits, none leaves lines behind; a wider terminal
// gets more columns.
TEST(MonitorProgram, LiveTableFitsAnEightyColumnTerminal) {
    if (std::system("tmux -V > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is not installed";
    SimulatorProcess simulator({"--fault", "bad-crc@2"});
    TmuxSession terminal(
        80, 24, kMonitor + " --server " + simulator.address + " --interval 0.1 --duration 600");
    ASSERT_TRUE(terminal.started);
    // Until slot 2's damaged datagrams are counted, then a few redraws more.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::vector<std::string> screen;
    while (joined(screen = terminal.screen()).find("bad-crc") == std::string::npos)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << joined(screen);
    for (int look = 0; look < 10; ++look) {
        std::this_thread::sleep_for(150ms);
        screen = terminal.screen();
        EXPECT_EQ(tableProblems(screen, 80), "") << joined(screen);
    }
    EXPECT_EQ(screen.front().find("model"), std::string::npos) << "not at 80 columns";
    EXPECT_NE(screen.front().find("restart"), std::string::npos) << screen.front();
    EXPECT_NE(screen.front().find("tsfault"), std::string::npos) << screen.front();
    std::cout << "80 columns:\n" << joined(screen);

    terminal.resize(140, 24);
    while ((screen = terminal.screen()).front().find("pitch/yaw/roll") == std::string::npos)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << joined(screen);
    std::this_thread::sleep_for(300ms);
    screen = terminal.screen();
    EXPECT_EQ(tableProblems(screen, 140), "") << joined(screen);
    EXPECT_NE(screen.front().find("model"), std::string::npos) << screen.front();
}

// A server set up wrong, the check that must catch it, and what the reason must say.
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
    // Checks that must be skipped, with texts their reason holds: the check they point at.
    std::map<std::string, std::vector<std::string>> skipped = {};
    // Failing checks whose rule compared two values: what the rule asks for, exactly, and a text
    // what the server did holds.
    std::map<std::string, std::pair<std::string, std::string>> expectedAndActual = {};
    // Failing checks with the expected and the actual value their line must carry.
    std::map<std::string, std::pair<std::string, std::string>> compared = {};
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

const std::string kSeeSender = "see reports.sender";
const std::string kSeeWellFormed = "see reply.well-formed";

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
        // Every failure compared what came with a rule, and carries both as data.
        EXPECT_FALSE(run.checks.at(name).value("expected", "").empty()) << name << ": " << reason;
        EXPECT_FALSE(run.checks.at(name).value("actual", "").empty()) << name << ": " << reason;
    }
    for (const auto& [name, fields] : broken.expectedAndActual) {
        ASSERT_TRUE(run.checks.count(name)) << name;
        const nlohmann::json& result = run.checks.at(name);
        EXPECT_EQ(result.value("expected", ""), fields.first) << name << ": " << result;
        EXPECT_NE(result.value("actual", "").find(fields.second), std::string::npos)
            << name << ": " << result;
    }
    for (const std::string& name : broken.judged) {
        ASSERT_TRUE(run.checks.count(name)) << name;
        EXPECT_NE(run.checks.at(name)["verdict"], "skipped")
            << name << ": " << run.checks.at(name)["reason"];
    }
    for (const auto& [name, texts] : broken.skipped) {
        ASSERT_TRUE(run.checks.count(name)) << name;
        const std::string reason = run.checks.at(name)["reason"];
        EXPECT_EQ(run.checks.at(name)["verdict"], "skipped") << name << ": " << reason;
        for (const std::string& text : texts)
            EXPECT_NE(reason.find(text), std::string::npos) << name << ": " << reason;
    }
    for (const auto& [name, values] : broken.compared) {
        ASSERT_TRUE(run.checks.count(name)) << name;
        const nlohmann::json& result = run.checks.at(name);
        EXPECT_EQ(result.value("expected", ""), values.first) << name << ": " << result.dump();
        EXPECT_EQ(result.value("actual", ""), values.second) << name << ": " << result.dump();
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
             {"request.malformed-ignored", {"slot 4 request answered with", "expected none"}}},
            {},
            {},
            {},
            {},
            {{"subscription.by-slot", {"reports of slot 0 only", "for slot 1"}},
             {"subscription.by-mac",
              {"reports of 1C:A0:B8:D5:3E:77 only", "of other controllers"}}}},
        BrokenServer{"PartialAll",
                     {"--fault", "partial-all"},
                     {{"subscription.all-controllers",
                       {"no reports from connected slot 1 (ds3 bt", "expected about"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"subscription.all-controllers",
                       {"reports of slot 0, slot 1, slot 2", "none of slot 1, slot 2"}}}},
        BrokenServer{"PartialAllOfTheSlotSubscribedBySlot",
                     {"--fault", "partial-all@0"},
                     {{"subscription.all-controllers",
                       {"no reports from connected slot 0 (ds4 usb 4C:B9:9B:2E:61:0A), though it "
                        "reported to a subscription by slot"}}}},
        BrokenServer{"IgnoreExpiry",
                     {"--fault", "ignore-expiry"},
                     {{"subscription.expiry", {"still arriving", "should end within 5 s + 2 s"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"subscription.expiry", {"stop within 7 s", "still arriving after"}}}},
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
        // In the short run of this table, as in a long one.
        BrokenServer{"TimestampsTenPercentSlow",
                     {"--fault", "timestamp-rate=0.9"},
                     {{"reports.timestamps",
                       {"expected the same within 5%: the timestamps' clock runs 10.0% slow"}}}},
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
        // Nothing from the server's own port: the checks that read its replies point there.
        BrokenServer{"SecondSocket",
                     {"--fault", "second-socket"},
                     {{"reports.sender",
                       {"came from", " pad data)",
                        ", not 127.0.0.1:", "none came from the server's own port"}}},
                     {},
                     {},
                     {},
                     {{"port-info.answered", {"no port-information reply came from", kSeeSender}},
                      {"subscription.by-slot", {"no report came from", kSeeSender}},
                      {"subscription.expiry", {kSeeSender}},
                      {"reports.sequence", {kSeeSender}},
                      {"motion.gyro", {kSeeSender}}}},
        BrokenServer{"MacMismatch",
                     {"--fault", "mac-mismatch"},
                     {{"consistency.port-info", {"MAC", ", port information "}}}},
        BrokenServer{"AccelScale",
                     {"--fault", "accel-scale"},
                     {{"motion.gravity", {"median |accel| ", "expected 0.85-1.15 g"}}}},
        BrokenServer{"GyroMismatch",
                     {"--fault", "gyro-mismatch"},
                     {{"motion.gyro", {"disagrees", "unexplained"}}}},
        BrokenServer{"GyroPitchInverted",
                     {"--fault", "gyro-axes=-pitch,yaw,roll"},
                     {{"motion.gyro", {"gyro pitch has the wrong sign"}}}},
        BrokenServer{"NonFiniteMotion",
                     {"--fault", "infinite-accel@0"},
                     {{"motion.gravity", {"reports carried NaN or infinite motion values (accelX"}},
                      {"motion.gyro", {"reports carried NaN or infinite motion values (accelX"}}}},
        // Two clients at once: the one limitation is named, and the other probes, run again
        // one after another, find nothing else wrong.
        BrokenServer{
            "OneClient",
            {"--fault", "one-client"},
            {{"subscription.concurrent-clients",
              {"only one of two clients subscribed at once got reports: the server "
               "serves one client at a time",
               "expected at least 75%",
               "the other probes then ran one after "
               "another"}}},
            {},
            {},
            {},
            {},
            {{"subscription.concurrent-clients", {"both served at once 75% of the time", "%"}}}},
        // Every report fails its CRC, port information is right: the checks that read reports
        // point at the one that owns it instead of finding no reports.
        BrokenServer{"EveryReportFailsItsCrc",
                     {"--fault", "bad-crc=1"},
                     {{"reply.well-formed", {"bad CRC (first: CRC 0x", ", computed 0x"}}},
                     {},
                     {},
                     {"port-info.answered", "request.malformed-ignored", "reports.sender"},
                     {{"subscription.by-slot", {"every report failed its CRC", kSeeWellFormed}},
                      {"subscription.all-controllers", {kSeeWellFormed}},
                      {"subscription.concurrent-clients", {kSeeWellFormed}},
                      {"subscription.expiry", {kSeeWellFormed}},
                      {"reports.rate", {kSeeWellFormed}},
                      {"consistency.port-info", {kSeeWellFormed}},
                      {"motion.gravity", {kSeeWellFormed}}}},
        // One slot from another port: the other slots are judged, that one is reports.sender's.
        BrokenServer{"SecondSocketForOneSlot",
                     {"--fault", "second-socket@0"},
                     {{"reports.sender", {"came from", ", not 127.0.0.1:", "from the server"}}},
                     {},
                     {},
                     {"port-info.answered", "subscription.all-controllers", "reports.sequence",
                      "reports.rate", "motion.gyro"}},
        // The window's own pattern, two slots by slot from one socket, against a server that
        // keeps only the latest request's subscription: one slot is lost.
        // Which of the clients is told first depends on how the requests met the server's
        // turns on a loaded machine; each of them loses a slot.
        BrokenServer{"OneSubscriptionPerClient",
                     {"--fault", "one-subscription"},
                     {{"subscription.several-per-client",
                       {"on one socket got no reports of slot",
                        "keep each of a client's subscriptions until it runs out"}}},
                     {},
                     {},
                     {},
                     {}},
        BrokenServer{"ReportPerMatchingSubscription",
                     {"--fault", "report-per-subscription"},
                     {{"subscription.several-per-client",
                       {"a client holding slot 0 by slot and MAC 4C:B9:9B:2E:61:0A on one socket "
                        "got slot 0's reports 2.0 times each",
                        "expected once"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"subscription.several-per-client", {"each report once", "2.0 copies"}}}},
        // Sooner than a client renewing every 2 or 3 s can keep up with.
        BrokenServer{"ShortExpiry",
                     {"--fault", "short-expiry=2"},
                     {{"subscription.expiry",
                       {"s after the last request, expected 5 s", "renewing every 2 or 3 s"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"subscription.expiry", {"5 s", "2.0 s"}}}},
        // A stream that stops while clients renew is no expiry: the renewal check names it and
        // the expiry check, whose probe saw the same stop, says why it does not judge.
        BrokenServer{"StreamStopsWhileSubscribed",
                     {"--fault", "stream-stop"},
                     {{"subscription.renewal",
                       {"the stream stopped while subscribed: a client renewing every 1 s got no "
                        "reports of slot",
                        "to the end"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"subscription.renewal", {"reports while subscribed", "none after 1.0 s"}}}},
        // A server that falls silent at the malformed-request probe: the request after which it
        // went silent is named once, and every check whose probe came after says why it did not
        // judge instead of blaming its own subject.
        BrokenServer{"SilentAfterAMalformedRequest",
                     {"--fault", "silent-after-malformed"},
                     {{"request.malformed-ignored",
                       {"the server went silent", "right after a port-information request with a "
                                                  "bad CRC from the malformed requests probe"}}},
                     {},
                     {},
                     {},
                     {{"port-info.answered", {"see request.malformed-ignored"}},
                      {"subscription.by-slot", {"see request.malformed-ignored"}},
                      {"subscription.by-mac", {"see request.malformed-ignored"}},
                      {"subscription.all-controllers", {"see request.malformed-ignored"}},
                      {"subscription.concurrent-clients", {"see request.malformed-ignored"}},
                      {"reports.sequence", {"see request.malformed-ignored"}}}},
        // Right when asked for every slot at once, wrong when asked for one: a server that
        // answers every slot it has, whatever the request lists.
        BrokenServer{"PortInfoForEverySlotWhateverIsListed",
                     {"--fault", "port-info-all-slots"},
                     {{"port-info.answered",
                       {"asked for slot 0's port information alone (2 requests), got port "
                        "information for slot 1, slot 2, slot 3 too"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"port-info.answered", {"slot 0 only", "also slot 1, slot 2, slot 3"}}}},
        // Lifetimes counted from the first request: the expiry probe, asking once, cannot tell;
        // the renewing clients lose the stream 5 s after their first request.
        BrokenServer{"RenewalDoesNotExtend",
                     {"--fault", "no-refresh"},
                     {{"subscription.renewal",
                       {"got no reports of slot", "from 5.0 s after the first request",
                        "a request renews the subscription for 5 s from then"}}},
                     {},
                     {},
                     {},
                     {},
                     {{"subscription.renewal", {"no break", "s without reports"}}}},
        // Numbers from 0 again, the clock carried on: a restart told once, and the gyroscope,
        // the timestamps and the rate judged within the runs, none of them across it.
        BrokenServer{"CounterRestart",
                     {"--fault", "counter-restart"},
                     {},
                     {{"reports.sequence", {"1 counter restart of", "packet 0 after packet"}}},
                     {},
                     {"motion.gyro", "reports.timestamps", "reports.rate"}},
        BrokenServer{
            "PacketNumbersBigEndian",
            {"--fault", "big-endian-numbers"},
            {{"reports.sequence",
              {"packet numbers sent big-endian",
               "count by one only with the bytes "
               "reversed",
               "expected little-endian"}}},
            {},
            {},
            {"reports.timestamps", "reports.rate", "motion.gyro"},
            {},
            {},
            {{"reports.sequence", {"packetNumber little-endian", "packetNumber big-endian"}}}},
        // The rate comes from the reports that arrived, whatever their numbers say.
        BrokenServer{
            "CounterSharedBySlots",
            {"--fault", "shared-counter"},
            {{"reports.sequence",
              {"slots 0, 1 and 2 share one counter", "expected a counter per slot"}}},
            {},
            {},
            {"reports.rate"},
            {},
            {},
            {{"reports.sequence", {"a counter per slot", "one counter for slots 0, 1 and 2"}}}},
        BrokenServer{"CounterPerDatagramSent",
                     {"--fault", "counter-per-datagram"},
                     {{"reports.sequence",
                       {"the counter advances about", "where the timestamps show no report missing",
                        "not per datagram sent or per subscriber"}}},
                     {},
                     {},
                     {"reports.rate"}},
        BrokenServer{"CrcOverThePayloadOnly",
                     {"--fault", "crc-payload-only"},
                     {{"reply.well-formed",
                       {"the CRC covers the payload only; expected the whole message with the CRC "
                        "field zeroed"}}}},
        BrokenServer{
            "CrcStoredBigEndian",
            {"--fault", "crc-big-endian"},
            {{"reply.well-formed", {"the right CRC stored big-endian; expected little-endian"}}}},
        // bad-length claims 16 bytes more: what a payloadLength counting the header claims.
        BrokenServer{"PayloadLengthCountsTheHeader",
                     {"--fault", "bad-length"},
                     {{"reply.well-formed",
                       {"-byte datagram): payloadLength counts the 16-byte header too"}}}},
        // A unit the timestamps check names; the rate and the gyroscope read the timestamps in it.
        BrokenServer{"TimestampsInMilliseconds",
                     {"--fault", "timestamp-unit=ms"},
                     {{"reports.timestamps",
                       {"slot 0: timestamps count milliseconds; microseconds expected"}}},
                     {},
                     {},
                     {"reports.rate", "motion.gyro"},
                     {},
                     {},
                     {{"reports.timestamps", {"microseconds", "milliseconds"}}}},
        BrokenServer{"TimestampsInNanoseconds",
                     {"--fault", "timestamp-unit=ns"},
                     {{"reports.timestamps",
                       {"slot 0: timestamps count nanoseconds; microseconds expected"}}},
                     {},
                     {},
                     {"reports.rate", "motion.gyro"},
                     {},
                     {},
                     {{"reports.timestamps", {"microseconds", "nanoseconds"}}}},
        BrokenServer{
            "GyroInRadiansPerSecond",
            {"--fault", "gyro-scale=0.01745"},
            {{"motion.gyro", {"times too little: radians per second sent as degrees per second"}}}},
        BrokenServer{"GyroDegreesConvertedAsRadians",
                     {"--fault", "gyro-scale=57.3"},
                     {{"motion.gyro",
                       {"times too much: degrees per second converted as if they were radians"}}}},
        BrokenServer{"AccelInMetresPerSecondSquared",
                     {"--fault", "accel-scale=9.80665"},
                     {{"motion.gravity",
                       {"expected 0.85-1.15 g", ": metres per second squared sent as g?"}}}},
        // Turns mostly about one axis leave a swap of the other two only partly unexplained.
        BrokenServer{"GyroYawAndRollSwapped",
                     {"--fault", "gyro-axes=pitch,roll,yaw"},
                     {{"motion.gyro", {"gyro yaw and roll are swapped"}}},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {{"motion.gyro",
                       {"gyro axes as in docs/motion-axes.md", "gyro yaw and roll are swapped"}}}},
        // The turns cannot tell an accelerometer axis inverted from two gyro axes inverted.
        BrokenServer{"AccelYInverted",
                     {"--fault", "accel-axes=x,-y,z"},
                     {{"motion.gyro",
                       {"gyro pitch has the wrong sign, gyro roll has the wrong sign",
                        "or, the same to this check, accel Y has the wrong sign: --guide axes "
                        "tells the two apart"}}}},
        // The rate, the sequence and the gyroscope read the timestamps as the server meant them.
        BrokenServer{"TimestampsBigEndian",
                     {"--fault", "big-endian-timestamps"},
                     {{"reports.timestamps",
                       {"timestamps sent big-endian", "expected little-endian like every field"}}},
                     {},
                     {},
                     {"reports.rate", "motion.gyro"},
                     {},
                     {},
                     {{"reports.timestamps",
                       {"motionTimestamp little-endian", "motionTimestamp big-endian"}}}},
        BrokenServer{"CrcOverTheCrcItHeld",
                     {"--fault", "crc-not-zeroed"},
                     {{"reply.well-formed",
                       {"the CRC computed with the CRC field not zeroed (it held the message's "
                        "CRC); expected it taken as zero"}}}}),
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

// The person types r and Enter, as the window's "Repeat step" is pressed: the guide goes back one
// step and asks for it again.
TEST(MonitorProgram, GuideGoesBackAStepWhenRIsTyped) {
    SimulatorProcess simulator({"--motion", "0=guided"});
    ChildProcess monitor(
        {kMonitor, "--guide", "axes", "--slot", "0", "--server", simulator.address});
    std::string shown; // the plain lines so far
    const auto waitFor = [&](const std::string& words) {
        while (const auto line = monitor.readLine(kPatience)) {
            shown += *line + "\n";
            if (line->find(words) != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor("Step 3 of 7 (flat-from-front):")) << shown;
    monitor.writeInput("r\n");
    ASSERT_TRUE(waitFor("Step 2 of 7 (front-up):")) << shown;
    EXPECT_TRUE(waitFor("again: put it back lying flat, face up, then tilt the front up")) << shown;
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.waitForExit(kPatience), 1);
    EXPECT_NE(monitor.restOfOutput().find("Stopped before the guide's end"), std::string::npos);
}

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

namespace {

// argv run by a shell that first caps the size of any file the program writes (ulimit -f, in
// 512-byte blocks) and ignores SIGXFSZ, so that a write past the cap fails with EFBIG.
std::vector<std::string> withFileSizeLimit(int blocks, std::vector<std::string> argv) {
    argv.insert(argv.begin(),
                {"/bin/sh", "-c",
                 "ulimit -f " + std::to_string(blocks) + " && trap '' XFSZ && exec \"$0\" \"$@\""});
    return argv;
}

// The first number after `before` in text, if `before` is there.
std::optional<std::uint64_t> numberAfter(const std::string& text, const std::string& before) {
    const std::size_t at = text.find(before);
    if (at == std::string::npos)
        return std::nullopt;
    return std::stoull(text.substr(at + before.size()));
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whole records in what an output file holds: pcap packets (a packet cut short by the end of
// the file is not one), CSV rows after the header; a JUnit report is one document.
std::uint64_t wholeRecords(const std::string& option, const std::string& text) {
    if (option == "--csv") {
        std::uint64_t lines = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at + 2))
            ++lines;
        return lines == 0 ? 0 : lines - 1;
    }
    std::uint64_t packets = 0;
    constexpr std::size_t kFileHeader = 24; // bytes
    constexpr std::size_t kRecordHeader = 16;
    for (std::size_t at = kFileHeader; at + kRecordHeader <= text.size();) {
        std::uint32_t captured = 0;
        std::memcpy(&captured, text.data() + at + 8, sizeof captured);
        at += kRecordHeader + captured;
        if (at > text.size())
            break;
        ++packets;
    }
    return packets;
}

enum class Obstacle { FullDevice, FileSizeLimit };

struct WriteFailureCase {
    const char* name;
    const char* option; // --record, --csv or --junit
    Obstacle obstacle;
    int limitBlocks;     // with FileSizeLimit: 512-byte blocks a file may hold
    const char* records; // how the message names the records; nullptr for the JUnit report
    const char* cause;
};

void PrintTo(const WriteFailureCase& row, std::ostream* out) {
    *out << row.name;
}

class OutputWriteFailure : public ::testing::TestWithParam<WriteFailureCase> {};

// An output whose writes fail part way, or at once: exit status 4, the cause and what to change
// on standard error, and counts that are what the file holds, to the byte and the record.
TEST_P(OutputWriteFailure, SaysWhatReachedTheFileAndExitsFour) {
    const WriteFailureCase& row = GetParam();
    SimulatorProcess simulator({});
    const bool limited = row.obstacle == Obstacle::FileSizeLimit;
    const std::string path = limited ? ::testing::TempDir() + "nem-monitor-" + row.name + "-" +
                                           std::to_string(::getpid())
                                     : "/dev/full";
    std::vector<std::string> argv{kMonitor,   "--server", simulator.address, "-d", "1",
                                  row.option, path};
    const bool junit = std::string(row.option) == "--junit";
    if (junit)
        argv.insert(argv.end(), {"--check", "--only", "reports.rate", "--json"});
    ChildProcess monitor(limited ? withFileSizeLimit(row.limitBlocks, argv) : argv);
    ASSERT_EQ(monitor.waitForExit(kPatience), 4) << monitor.errorOutput();
    const std::string errors = monitor.errorOutput();
    if (junit) {
        // The summary's exit code is the program's, not the passed check's.
        std::string last;
        std::istringstream lines(monitor.restOfOutput());
        for (std::string line; std::getline(lines, line);)
            last = line;
        EXPECT_EQ(nlohmann::json::parse(last)["exitCode"], 4) << last;
    }

    EXPECT_NE(errors.find("nem-monitor: cannot write " + path + ": " + row.cause + "\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(limited ? "(ulimit -f)" : "free space on its disk"), std::string::npos)
        << errors;
    if (row.records != nullptr) {
        // Live mode says it when it happens, before the counts at the end.
        EXPECT_NE(errors.find("nem-monitor: cannot write " + path + ": " + row.cause +
                              "; the run goes on\n"),
                  std::string::npos)
            << errors;
    }
    const auto holds = numberAfter(errors, "the file holds ");
    const auto lost = numberAfter(errors, " bytes; ");
    ASSERT_TRUE(holds && lost) << errors;
    EXPECT_GT(*lost, 0u) << errors;
    const std::string text = limited ? fileText(path) : "";
    EXPECT_EQ(*holds, text.size()) << errors;
    if (limited) {
        EXPECT_EQ(text.size(), static_cast<std::size_t>(row.limitBlocks) * 512);
    }

    if (row.records != nullptr) {
        const std::string verb = row.option == std::string("--record") ? "recorded " : "wrote ";
        const auto done = numberAfter(errors, verb);
        const auto total = numberAfter(errors, verb + std::to_string(done.value_or(0)) + " of ");
        const auto notDone = numberAfter(errors, path + ", ");
        ASSERT_TRUE(done && total && notDone) << errors;
        EXPECT_EQ(*done + *notDone, *total) << errors;
        EXPECT_GT(*notDone, 0u) << errors;
        EXPECT_NE(errors.find(std::string(" ") + row.records + " to " + path), std::string::npos)
            << errors;
        EXPECT_EQ(*done, wholeRecords(row.option, text)) << errors;
        if (limited) {
            EXPECT_GT(*done, 0u) << "the cap leaves room for some records: " << errors;
        }
    }
    // Only a file of the test's own is removed, never the device.
    if (limited)
        std::remove(path.c_str());
}

const WriteFailureCase writeFailureCases[] = {
    {"RecordToFullDevice", "--record", Obstacle::FullDevice, 0, "datagrams",
     "No space left on device"},
    {"RecordPastFileSizeLimit", "--record", Obstacle::FileSizeLimit, 8, "datagrams",
     "File too large"},
    {"CsvToFullDevice", "--csv", Obstacle::FullDevice, 0, "reports", "No space left on device"},
    {"CsvPastFileSizeLimit", "--csv", Obstacle::FileSizeLimit, 8, "reports", "File too large"},
    {"JunitToFullDevice", "--junit", Obstacle::FullDevice, 0, nullptr, "No space left on device"},
    // The report of one check is a few hundred bytes: one block holds part of it.
    {"JunitPastFileSizeLimit", "--junit", Obstacle::FileSizeLimit, 1, nullptr, "File too large"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, OutputWriteFailure, ::testing::ValuesIn(writeFailureCases),
                         [](const auto& row) { return std::string(row.param.name); });

// What can never hold an output is refused before any traffic, as a usage error.
TEST(MonitorProgram, PathThatHoldsNoDataIsRefusedBeforeAnyTraffic) {
    const std::string folder = ::testing::TempDir();
    const std::pair<std::string, std::string> refused[] = {
        {folder, "Is a directory"},
        {"/proc/version", "a kernel interface file (/proc)"},
    };
    for (const auto& [path, reason] : refused)
        for (const char* option : {"--junit", "--record", "--csv"}) {
            std::vector<std::string> args{kMonitor, "--server", "127.0.0.1:9", "-d",
                                          "1",      option,     path};
            if (std::string(option) == "--junit")
                args.push_back("--check");
            ChildProcess monitor(args);
            EXPECT_EQ(monitor.waitForExit(kPatience), 2) << option << " " << path;
            EXPECT_NE(
                monitor.errorOutput().find("nem-monitor: cannot write " + path + ": " + reason),
                std::string::npos)
                << option << ": " << monitor.errorOutput();
        }
}

// A report to standard output that takes nothing is a lost report, in every mode that prints one.
TEST(MonitorProgram, StandardOutputThatTakesNothingExitsFour) {
    SimulatorProcess simulator({});
    const std::vector<std::string> modes[] = {
        {"--json", "-d", "1"},
        {"--check", "--only", "reports.rate", "--json", "-d", "1"},
        {"--check", "--only", "reports.rate", "-d", "1"},
        {"--list", "--json"},
    };
    for (const std::vector<std::string>& mode : modes) {
        std::vector<std::string> argv{"/bin/sh", "-c",       "exec \"$0\" \"$@\" >/dev/full",
                                      kMonitor,  "--server", simulator.address};
        argv.insert(argv.end(), mode.begin(), mode.end());
        ChildProcess monitor(argv);
        EXPECT_EQ(monitor.waitForExit(kPatience), 4) << mode[0] << ": " << monitor.errorOutput();
        EXPECT_NE(monitor.errorOutput().find(
                      "nem-monitor: cannot write standard output: No space left on device\n"),
                  std::string::npos)
            << mode[0] << ": " << monitor.errorOutput();
    }
}

TEST(MonitorProgram, CaptureThatCannotBeReadIsNamedOnce) {
    const std::string path = ::testing::TempDir() + "no-such-capture.pcap";
    const GuideRun run = runGuide({"--slot", "0", "--from", path});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("nem-monitor: cannot read " + path + ": No such file or directory\n"),
              std::string::npos)
        << run.errors;
}

} // namespace
