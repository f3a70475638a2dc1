// The nem-monitor command line: what it accepts, and what it refuses with exit code 2.

#include "MonitorCommandLine.h"
#include "HelpShape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

MonitorCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "nem-monitor");
    return MonitorCommandLine::parse(static_cast<int>(args.size()), args.data());
}

TEST(MonitorCommandLine, CheckRunWithEveryOption) {
    const MonitorCommandLine line =
        parse({"--check", "--server", "10.0.0.2:4000", "-d", "2.5", "--json", "--junit", "r.xml",
               "--only", "reports.rate,motion.gyro", "--max-jitter", "2.5", "--slots", "1,3"});
    ASSERT_FALSE(line.exitCode) << line.error;
    const MonitorOptions& o = line.options;
    EXPECT_TRUE(o.check);
    EXPECT_EQ(o.server, (ServerAddress{0x0A000002, 4000}));
    EXPECT_EQ(o.duration, 2.5);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.junitPath, "r.xml");
    EXPECT_EQ(o.only, (std::vector<std::string>{"reports.rate", "motion.gyro"}));
    EXPECT_EQ(o.maxJitterMs, 2.5);
    EXPECT_EQ(o.slots, (std::vector<int>{1, 3}));
}

TEST(MonitorCommandLine, ServerByHostNameOrIpv6) {
    const MonitorCommandLine name = parse({"--server", "localhost:4000"});
    ASSERT_FALSE(name.exitCode) << name.error;
    EXPECT_EQ(name.options.server, (ServerAddress{0x7F000001, 4000}));
    // In a check run and live alike.
    for (const char* mode : {"--check", "--json"}) {
        for (const char* text : {"[::1]:4000", "::1"}) {
            const MonitorCommandLine v6 = parse({mode, "--server", text});
            ASSERT_FALSE(v6.exitCode) << mode << ' ' << text << ": " << v6.error;
            EXPECT_EQ(formatServerAddress(v6.options.server),
                      std::string("[::1]:") + (text[0] == '[' ? "4000" : "26760"));
        }
    }
}

TEST(MonitorCommandLine, LiveRunByProtocolSlotNumbersOrByMac) {
    const MonitorCommandLine slots = parse({"--slots", "0,3", "-i", "0.5"});
    ASSERT_FALSE(slots.exitCode) << slots.error;
    EXPECT_EQ(slots.options.slots, (std::vector<int>{0, 3}));
    EXPECT_EQ(slots.options.interval, 0.5);
    EXPECT_FALSE(slots.options.duration);

    const MonitorCommandLine mac = parse({"-m", "4c:b9:9b:2e:61:0a"});
    ASSERT_FALSE(mac.exitCode) << mac.error;
    EXPECT_EQ(mac.options.mac, (MacAddress{0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A}));
}

TEST(MonitorCommandLine, HelpAndVersionExitZero) {
    const MonitorCommandLine help = parse({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text :
         {"--server", "--check", "--list", "--only", "--junit", "--slots", "--mac", "--interval",
          "--duration", "--json", "0 to 3", "docs/protocol.md"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text << " missing:\n"
                                                             << help.output;
    // An 80-column terminal shows every line whole, and help2man sees no option's constraints
    // run into its description.
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(help.output.find("Excludes:"), std::string::npos);
    // --server in the words varnel's help uses too.
    EXPECT_NE(help.output.find("\n  -s, --server=HOST[:PORT]    the server to watch or check: an "
                               "IPv4 or IPv6\n"),
              std::string::npos)
        << help.output;
    EXPECT_EQ(help.output.find("Needs:"), std::string::npos);
    const MonitorCommandLine version = parse({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("nem-monitor ", 0), 0u) << version.output;
}

class MonitorHelpShape : public ::testing::TestWithParam<HelpShapeRow> {};

TEST_P(MonitorHelpShape, IsTheCommonOne) {
    EXPECT_EQ(GetParam().problem(parse({"--help"}).output, "nem-monitor"), "");
}

INSTANTIATE_TEST_SUITE_P(NemMonitor, MonitorHelpShape, ::testing::ValuesIn(helpShapeRows()),
                         HelpShapeRowName{});

struct UsageCase {
    const char* name;
    std::vector<const char*> args;
    const char* mentioned; // the error names this
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitTwoAndSayWhat) {
    const MonitorCommandLine line = parse(GetParam().args);
    EXPECT_EQ(line.exitCode, 2);
    EXPECT_NE(line.error.find(GetParam().mentioned), std::string::npos) << line.error;
    // One readable line, not a range of 300 digits.
    EXPECT_LT(line.error.size(), 160u) << line.error;
}

// Checking that an output file can be written leaves nothing behind.
TEST(MonitorCommandLine, OutputFileCheckCreatesNoFile) {
    const std::string path = ::testing::TempDir() + "nem-monitor-junit-check.xml";
    std::remove(path.c_str());
    const MonitorCommandLine line = parse({"--check", "--junit", path.c_str()});
    ASSERT_FALSE(line.exitCode) << line.error;
    EXPECT_FALSE(std::ifstream(path).good()) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, UsageErrors,
    ::testing::Values(
        UsageCase{"UnknownCheck", {"--check", "--only", "reports.speed"}, "reports.speed"},
        UsageCase{"OnlyWithoutCheck", {"--only", "reports.rate"}, "--check"},
        UsageCase{"JunitWithoutCheck", {"--junit", "r.xml"}, "--check"},
        UsageCase{"MaxJitterWithoutCheck", {"--max-jitter", "2"}, "--check"},
        UsageCase{"MaxJitterZero", {"--check", "--max-jitter", "0"}, "0"},
        UsageCase{
            "CheckSlotFour", {"--check", "--slots", "4"}, "slot '4' is not one of 0, 1, 2, 3"},
        UsageCase{"SlotFour", {"--slots", "4"}, "slot '4' is not one of 0, 1, 2, 3"},
        UsageCase{"SlotFive", {"--slots", "2,5"}, "5"},
        UsageCase{"SlotsAndMac", {"--slots", "1", "--mac", "4C:B9:9B:2E:61:0A"}, "--mac"},
        UsageCase{"BadMac", {"--mac", "4C:B9:9B"}, "4C:B9:9B"},
        UsageCase{"UnknownHost", {"--server", "no-such-host.invalid"}, "no-such-host.invalid"},
        UsageCase{"Ipv6ServerRecorded",
                  {"--server", "[::1]:26760", "--record", "x.pcap"},
                  "--record writes IPv4 captures; [::1]:26760 is an IPv6 server"},
        UsageCase{"BadServerPort", {"--server", "127.0.0.1:70000"}, "'70000' is not a port"},
        UsageCase{"NegativeDuration", {"--check", "-d", "-1"}, "more than 0 seconds, got -1"},
        UsageCase{"ZeroDuration", {"--check", "-d", "0"}, "more than 0 seconds, got 0"},
        UsageCase{"ZeroInterval", {"--interval", "0"}, "more than 0 seconds, got 0"},
        UsageCase{"UnwritableJunit",
                  {"--check", "--junit", "/nonexistent/x.xml"},
                  "cannot write /nonexistent/x.xml: No such file or directory"},
        UsageCase{"UnwritableRecord",
                  {"--record", "/nonexistent/x.pcap"},
                  "cannot write /nonexistent/x.pcap"},
        UsageCase{
            "UnwritableCsv", {"--csv", "/nonexistent/x.csv"}, "cannot write /nonexistent/x.csv"},
        UsageCase{"StrayArgument", {"--check", "now"}, "now"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
