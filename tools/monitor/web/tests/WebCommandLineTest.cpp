// --web on nem-monitor's command line: where the view listens, and the live options it does not
// take refused with the reason.

#include "MonitorCommandLine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nem;

namespace {

MonitorCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "nem-monitor");
    return MonitorCommandLine::parse(static_cast<int>(args.size()), args.data());
}

TEST(WebCommandLine, ListensWhereToldBesideTheServer) {
    const MonitorCommandLine line = parse({"--server", "10.0.0.2:4000", "--web", "[::1]:8080"});
    ASSERT_FALSE(line.exitCode) << line.error;
    ASSERT_TRUE(line.options.web);
    EXPECT_EQ(line.options.web->host, "::1");
    EXPECT_EQ(line.options.web->port, 8080);
    EXPECT_EQ(line.options.server, ServerAddress(0x0A000002, 4000));
    EXPECT_FALSE(parse({"--duration", "3"}).options.web);
}

struct RefusalRow {
    const char* name;
    std::vector<const char*> args;
    const char* errorHas;
};

std::string rowName(const testing::TestParamInfo<RefusalRow>& row) {
    return row.param.name;
}

class WebCommandLineRefusals : public testing::TestWithParam<RefusalRow> {};

TEST_P(WebCommandLineRefusals, ExitWithTwoAndTheReason) {
    const MonitorCommandLine line = parse(GetParam().args);
    EXPECT_EQ(line.exitCode, 2);
    EXPECT_NE(line.error.find(GetParam().errorHas), std::string::npos) << line.error;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WebCommandLineRefusals,
    testing::Values(RefusalRow{"HostName", {"--web", "example.org:80"}, "not a numeric address"},
                    RefusalRow{"PortOutOfRange", {"--web", "70000"}, "not a port 0 to 65535"},
                    RefusalRow{"WithCheck", {"--web", "0", "--check"}, "--web"},
                    RefusalRow{"WithSlots", {"--web", "0", "--slots", "1"}, "--web"},
                    RefusalRow{"WithMac", {"--web", "0", "--mac", "4C:B9:9B:2E:61:0A"}, "--web"},
                    RefusalRow{"WithCsv", {"--web", "0", "--csv", "r.csv"}, "--web"},
                    RefusalRow{"WithGuide", {"--web", "0", "--guide", "axes"}, "--web"}),
    rowName);

} // namespace
