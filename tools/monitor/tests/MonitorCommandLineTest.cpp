// The nem-monitor command line: what it accepts, and what it refuses with exit code 2.

#include "MonitorCommandLine.h"
#include "HelpShape.h"
#include "TestHostLookup.h"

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
    return MonitorCommandLine::parse(static_cast<int>(args.size()), args.data(), lookUpTestHost);
}

TEST(MonitorCommandLine, CheckRunWithEveryOption) {
    const MonitorCommandLine line =
        parse({"--check", "--server", "10.0.0.2:4000", "-d", "2.5", "--json", "--junit", "r.xml",
               "--only", "reports.rate,motion.gyro", "--max-jitter", "2.5", "--slots", "1,3"});
    ASSERT_FALSE(line.exitCode) << line.error;
    const MonitorOptions& o = line.options;
    EXPECT_TRUE(o.check);
    // The address is held with its first octet highest: 10, 0, 0, 2 becomes 0x0A000002.
    EXPECT_EQ(o.server, (ServerAddress{0x0A000002, 4000}));
    EXPECT_EQ(o.duration, 2.5);
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.junitPath, "r.xml");
    // The list is split at the comma and keeps the order given.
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
        // An IPv6 address has colons of its own, so brackets mark where it ends and the port
        // begins. The bare form carries no port and gets 26760.
        for (const char* text : {"[::1]:4000", "::1"}) {
            const MonitorCommandLine v6 = parse({mode, "--server", text});
            ASSERT_FALSE(v6.exitCode) << mode << ' ' << text << ": " << v6.error;
            // Both spellings are written back in brackets with a port, whichever way they were
            // typed.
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
    // No duration given is a state of its own, not 0, which the usage errors below show to be
    // refused.
    EXPECT_FALSE(slots.options.duration);

    const MonitorCommandLine mac = parse({"-m", "4c:b9:9b:2e:61:0a"});
    ASSERT_FALSE(mac.exitCode) << mac.error;
    // Lower-case hex digits are accepted and give the same six bytes as upper-case ones.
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
    // Without the program name, which the parse helper adds.
    std::vector<const char*> args;
    const char* mentioned; // the error names this
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, ExitTwoAndSayWhat) {
    // The helper takes the list by value, so inserting the program name leaves the shared
    // parameter unchanged.
    const MonitorCommandLine line = parse(GetParam().args);
    EXPECT_EQ(line.exitCode, 2);
    EXPECT_NE(line.error.find(GetParam().mentioned), std::string::npos) << line.error;
    // One readable line, not a range of 300 digits.
    EXPECT_LT(line.error.size(), 160u) << line.error;
}

// Checking that an output file can be written leaves nothing behind.
TEST(MonitorCommandLine, OutputFileCheckCreatesNoFile) {
    const std::string path = ::testing::TempDir() + "nem-monitor-junit-check.xml";
    // A file left by an earlier run would look as if the parser had created it.
    std::remove(path.c_str());
    const MonitorCommandLine line = parse({"--check", "--junit", path.c_str()});
    ASSERT_FALSE(line.exitCode) << line.error;
    // Opening for reading does not create a file, so this fails to open as long as the parser left
    // none.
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
        UsageCase{"UnknownHost",
                  {"--server", "no-such-host.invalid"},
                  "cannot resolve host name 'no-such-host.invalid'"},
        UsageCase{
            "NotAHostName", {"--server", "no such host"}, "'no such host' is not a host name"},
        UsageCase{"ServerUnspecified",
                  {"--server", "0.0.0.0:26760"},
                  "0.0.0.0 is the unspecified address, which names no host"},
        UsageCase{"ServerIpv6Unspecified", {"--server", "::"}, ":: is the unspecified address"},
        UsageCase{"ServerMulticast", {"--server", "224.0.0.1"}, "224.0.0.1 is a multicast address"},
        UsageCase{"ServerIpv6Multicast", {"--server", "[ff02::1]:26760"}, "ff02::1 is a multicast"},
        UsageCase{"ServerBroadcast",
                  {"--server", "255.255.255.255"},
                  "255.255.255.255 is the broadcast address"},
        UsageCase{"ServerMappedMulticast",
                  {"--server", "[::ffff:239.0.0.1]:26760"},
                  "239.0.0.1 is a multicast address"},
        UsageCase{"ServerNameOfAGroup", {"--server", "group.test"}, "239.1.2.3 is a multicast"},
        UsageCase{"ServerNameFiltered", {"--server", "blocked.test"}, "0.0.0.0 is the unspecified"},
        UsageCase{"EmptyServer", {"--server", ""}, "--server: expected HOST[:PORT], got an empty"},
        UsageCase{"EmptyRecord", {"--record", ""}, "--record: expected FILE, got an empty value"},
        UsageCase{"EmptyRecordJoined", {"--record="}, "--record: expected FILE, got an empty"},
        UsageCase{"EmptyCsv", {"--csv", ""}, "--csv: expected FILE, got an empty value"},
        UsageCase{
            "EmptyJunit", {"--check", "--junit", ""}, "--junit: expected FILE, got an empty value"},
        UsageCase{"EmptyMac", {"--mac", ""}, "--mac: expected XX:XX:XX:XX:XX:XX, got an empty"},
        UsageCase{"EmptyInterval", {"-i", ""}, "--interval: expected S, got an empty value"},
        UsageCase{"EmptySlots", {"--slots", ""}, "--slots: expected 0,1,2,3, got an empty"},
        UsageCase{"EmptyOnly", {"--check", "--only", ""}, "--only: expected NAME,..., got an"},
        UsageCase{"EmptyFrom",
                  {"--guide", "axes", "--slot", "0", "--from", ""},
                  "--from: expected FILE, got an empty value"},
        UsageCase{"IntervalBelowTheFloor",
                  {"--interval", "1e-300"},
                  "--interval: expected 0.01 to 3600 seconds, got '1e-300'"},
        UsageCase{"IntervalOverAnHour", {"-i", "3601"}, "expected 0.01 to 3600 seconds"},
        UsageCase{"DurationOverAMonth",
                  {"--check", "-d", "1e300"},
                  "--duration: expected 0.1 to 2592000 seconds, got '1e300'"},
        UsageCase{"DurationNotANumber", {"-d", "soon"}, "got 'soon'"},
        UsageCase{"MaxJitterOverASecond",
                  {"--check", "--max-jitter", "1e9"},
                  "--max-jitter: expected 0.01 to 1000 milliseconds, got '1e9'"},
        UsageCase{"Ipv6ServerRecorded",
                  {"--server", "[::1]:26760", "--record", "x.pcap"},
                  "--record writes IPv4 captures; [::1]:26760 is an IPv6 server"},
        UsageCase{"BadServerPort", {"--server", "127.0.0.1:70000"}, "'70000' is not a port"},
        UsageCase{"NegativeDuration", {"--check", "-d", "-1"}, "2592000 seconds, got '-1'"},
        UsageCase{"ZeroDuration", {"--check", "-d", "0"}, "2592000 seconds, got '0'"},
        UsageCase{"ZeroInterval", {"--interval", "0"}, "3600 seconds, got '0'"},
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

// A 100 KB value is echoed cut, with its length, wherever the error names it.
TEST(MonitorCommandLine, LongValuesAreEchoedCut) {
    const std::string huge(100'000, 'a');
    const std::string joined = "--interval=" + huge;
    const std::vector<std::vector<const char*>> lines = {{"--server", huge.c_str()},
                                                         {"--mac", huge.c_str()},
                                                         {joined.c_str()},
                                                         {"--check", "--only", huge.c_str()},
                                                         {"--record", huge.c_str()},
                                                         {huge.c_str()},
                                                         {"--guide", huge.c_str(), "--slot", "0"}};
    for (const auto& args : lines) {
        const MonitorCommandLine line = parse(args);
        EXPECT_EQ(line.exitCode, 2);
        EXPECT_NE(line.error.find("\u2026(100000 bytes)"), std::string::npos) << line.error;
        EXPECT_LT(line.error.size(), 400u) << line.error;
    }
}

// A name with many addresses: the first IPv4 one is taken, and a note says so and what was left.
TEST(MonitorCommandLine, HostNameWithManyAddressesSaysWhichIsUsed) {
    const MonitorCommandLine many = parse({"--server", "many.test:4000"});
    ASSERT_FALSE(many.exitCode) << many.error;
    EXPECT_EQ(many.options.server, (ServerAddress{0x0A000001, 4000}));
    ASSERT_EQ(many.notes.size(), 1u);
    EXPECT_NE(many.notes[0].find("'many.test' has 100 IPv4 addresses; using 10.0.0.1, the first "
                                 "the system gave (also 10.0.0.2, 10.0.0.3 and 97 more)"),
              std::string::npos)
        << many.notes[0];
    // One IPv4 address among IPv6 ones is the one taken, as servers mostly listen on IPv4.
    const MonitorCommandLine dual = parse({"--server", "dual.test"});
    ASSERT_FALSE(dual.exitCode) << dual.error;
    EXPECT_EQ(dual.options.server, (ServerAddress{0xC0000207, 26760}));
    EXPECT_TRUE(dual.notes.empty());
    const MonitorCommandLine v6 = parse({"--server", "v6.test"});
    ASSERT_FALSE(v6.exitCode) << v6.error;
    EXPECT_EQ(formatServerAddress(v6.options.server), "[2001:db8::1]:26760");
}

} // namespace
