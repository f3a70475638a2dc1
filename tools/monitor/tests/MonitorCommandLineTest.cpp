// The nem-monitor command line: what it accepts, and what it refuses with exit code 2.

#include "MonitorCommandLine.h"

#include <gtest/gtest.h>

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

TEST(MonitorCommandLine, LiveRunByWindowSlotNumbersOrByMac) {
    const MonitorCommandLine slots = parse({"--slots", "1,4", "-i", "0.5"});
    ASSERT_FALSE(slots.exitCode) << slots.error;
    EXPECT_EQ(slots.options.slots, (std::vector<int>{1, 4}));
    EXPECT_EQ(slots.options.interval, 0.5);
    EXPECT_FALSE(slots.options.duration);

    const MonitorCommandLine mac = parse({"-m", "4c:b9:9b:2e:61:0a"});
    ASSERT_FALSE(mac.exitCode) << mac.error;
    EXPECT_EQ(mac.options.mac, (MacAddress{0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A}));
}

TEST(MonitorCommandLine, HelpAndVersionExitZero) {
    const MonitorCommandLine help = parse({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"--server", "--check", "--list", "--only", "--junit", "--slots",
                             "--mac", "--interval", "--duration", "--json", "1 to 4"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text << " missing:\n"
                                                             << help.output;
    const MonitorCommandLine version = parse({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("nem-monitor ", 0), 0u) << version.output;
}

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
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, UsageErrors,
    ::testing::Values(
        UsageCase{"UnknownCheck", {"--check", "--only", "reports.speed"}, "reports.speed"},
        UsageCase{"OnlyWithoutCheck", {"--only", "reports.rate"}, "--check"},
        UsageCase{"JunitWithoutCheck", {"--junit", "r.xml"}, "--check"},
        UsageCase{"MaxJitterWithoutCheck", {"--max-jitter", "2"}, "--check"},
        UsageCase{"MaxJitterZero", {"--check", "--max-jitter", "0"}, "0"},
        UsageCase{"CheckSlotFour", {"--check", "--slots", "4"}, "slot 4 is not 0 to 3"},
        UsageCase{"SlotZero", {"--slots", "0"}, "0"},
        UsageCase{"SlotFive", {"--slots", "2,5"}, "5"},
        UsageCase{"SlotsAndMac", {"--slots", "1", "--mac", "4C:B9:9B:2E:61:0A"}, "--mac"},
        UsageCase{"BadMac", {"--mac", "4C:B9:9B"}, "4C:B9:9B"},
        UsageCase{"BadServer", {"--server", "example.org"}, "example.org"},
        UsageCase{"NegativeDuration", {"--check", "-d", "-1"}, "-1"},
        UsageCase{"ZeroInterval", {"--interval", "0"}, "0"},
        UsageCase{"StrayArgument", {"--check", "now"}, "now"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
