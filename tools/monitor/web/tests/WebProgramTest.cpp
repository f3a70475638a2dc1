// nem-monitor --web as a program against the nem-sim program, both real processes on loopback:
// it says where to open the page, serves it there with a stream of the four slots, tells on
// standard error when it listens beyond loopback or the server never answers, and stops cleanly
// on an interrupt.

#include "ChildProcess.h"
#include "WebTestClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <set>
#include <stdexcept>

using namespace nem;
using namespace std::chrono_literals;

namespace {

// Generous: the programs may run under sanitizers on a loaded machine.
constexpr auto kPatience = 120s;

// The line that starts with `prefix`, skipping others; throws with the child's errors if none.
std::string lineStarting(ChildProcess& child, const std::string& prefix) {
    while (const auto line = child.readLine(kPatience))
        if (line->rfind(prefix, 0) == 0)
            return line->substr(prefix.size());
    throw std::runtime_error("no line starting '" + prefix + "': " + child.errorOutput());
}

struct ViewProgram {
    explicit ViewProgram(const std::string& web)
        : simulator(std::vector<std::string>{NEM_SIM_PATH, "--port", "0"}) {
        const std::string server = lineStarting(simulator, "nem-sim listening on ");
        monitor = std::make_unique<ChildProcess>(
            std::vector<std::string>{NEM_MONITOR_PATH, "--server", server, "--web", web});
        // "Open http://127.0.0.1:PORT/ in a browser"
        const std::string open = lineStarting(*monitor, "Open http://");
        authority = open.substr(0, open.find('/'));
        port = static_cast<std::uint16_t>(std::stoi(authority.substr(authority.rfind(':') + 1)));
    }

    ChildProcess simulator;
    std::unique_ptr<ChildProcess> monitor;
    std::string authority; // "127.0.0.1:PORT"
    std::uint16_t port = 0;
};

TEST(WebProgram, ServesThePageAndStreamsFourSlotsUntilInterrupted) {
    ViewProgram program("0");
    EXPECT_EQ(program.authority.rfind("127.0.0.1:", 0), 0u) << program.authority;
    const HttpAnswer page = requestPage(program.port, "GET", "/", program.authority);
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("slot-card"), std::string::npos);

    boost::asio::io_context io;
    const auto stream = openStream(io, program.port, "http://" + program.authority);
    EXPECT_EQ(nlohmann::json::parse(readMessage(*stream))["type"], "view");
    std::set<int> slots;
    while (slots.size() < kSlotCount)
        slots.insert(nlohmann::json::parse(readMessage(*stream))["slot"].get<int>());

    program.monitor->signal(SIGINT);
    EXPECT_EQ(program.monitor->waitForExit(kPatience), 0) << program.monitor->errorOutput();
}

TEST(WebProgram, SaysSoWhenItListensBeyondLoopback) {
    // Listening only, for a moment: nothing is sent anywhere.
    ViewProgram program("0.0.0.0:0");
    program.monitor->signal(SIGINT);
    ASSERT_TRUE(program.monitor->waitForExit(kPatience));
    EXPECT_NE(program.monitor->errorOutput().find("not on loopback"), std::string::npos)
        << program.monitor->errorOutput();
}

TEST(WebProgram, SaysWhenTheServerNeverAnswersAndExitsWithThree) {
    // A port the simulator held a moment ago: nothing answers there now.
    std::string server;
    {
        ChildProcess simulator({NEM_SIM_PATH, "--port", "0"});
        server = lineStarting(simulator, "nem-sim listening on ");
    }
    ChildProcess monitor({NEM_MONITOR_PATH, "--server", server, "--web", "0", "-d", "3"});
    lineStarting(monitor, "Open http://");
    EXPECT_EQ(monitor.waitForExit(kPatience), 3);
    EXPECT_NE(monitor.errorOutput().find("no answer from " + server + " after 2 s: expected"),
              std::string::npos)
        << monitor.errorOutput();
}

} // namespace
