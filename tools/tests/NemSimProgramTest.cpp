// The nem-sim program itself, started as a child process.

#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "ReplyClassifier.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace std::chrono_literals;

namespace {

const std::string kProgram = NEM_SIM_PATH;

} // namespace

// The child is waited for before its output is read, so the exit status is settled first and the
// text that follows is complete. ASSERT ends the test on a wrong status, because the help text
// would then mean little.
TEST(NemSimProgramTest, HelpDocumentsEveryOptionAndExitsZero) {
    ChildProcess child({kProgram, "--help"});
    ASSERT_EQ(child.waitForExit(10s), 0);
    const std::string help = child.restOfOutput();
    // SIGTERM is not an option; it is in the list because the help must also name the signal that
    // stops the program.
    for (const char* option :
         {"--address", "--port", "--slot", "--connection", "--mac", "--battery", "--rate",
          "--verbose", "--help", "--version", "SIGTERM"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " missing from:\n" << help;
}

TEST(NemSimProgramTest, VersionPrintsTheProgramAndItsVersion) {
    ChildProcess child({kProgram, "--version"});
    ASSERT_EQ(child.waitForExit(10s), 0);
    const std::string version = child.restOfOutput();
    // rfind with position 0 can match only at the very start, which makes it a starts-with test.
    EXPECT_EQ(version.rfind("nem-sim ", 0), 0u) << version;
    // The first newline must also be the last character: "nem-sim 1\n" has it at index 9 of 10.
    // Empty output would pass here, as npos equals size() - 1 after wrapping, but the check above
    // rejects it.
    EXPECT_EQ(version.find('\n'), version.size() - 1) << "one line: " << version;
    EXPECT_EQ(child.errorOutput(), "");
}

TEST(NemSimProgramTest, InvalidOptionsExitWithTwoAndSayWhy) {
    // One case is a known option with a malformed value, the other an option that does not exist.
    for (const char* bad : {"--rate=2=fast", "--bogus"}) {
        ChildProcess child({kProgram, bad});
        ASSERT_EQ(child.waitForExit(10s), 2) << bad;
        const std::string error = child.errorOutput();
        EXPECT_NE(error.find("nem-sim: "), std::string::npos) << error;
        EXPECT_NE(error.find("--help"), std::string::npos) << error;
        EXPECT_EQ(child.restOfOutput(), "");
    }
}

TEST(NemSimProgramTest, PortInUseExitsWithOneAndSaysWhere) {
    LoopbackPeer holder; // keeps the port busy
    const std::string port = std::to_string(holder.port());
    ChildProcess child({kProgram, "--port", port});
    ASSERT_EQ(child.waitForExit(10s), 1);
    const std::string error = child.errorOutput();
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << error;
}

class NemSimSignals : public ::testing::TestWithParam<int> {};

TEST_P(NemSimSignals, ServesUntilSignalledThenExitsZero) {
    // Port 0 lets the system pick a free port, so the real number has to be read back from the
    // banner.
    ChildProcess child({kProgram, "--port", "0", "--slot", "3=generic"});
    const auto banner = child.readLine(10s);
    ASSERT_TRUE(banner) << child.errorOutput();
    const std::string prefix = "nem-sim listening on 127.0.0.1:";
    ASSERT_EQ(banner->rfind(prefix, 0), 0u) << *banner;
    const auto port = static_cast<std::uint16_t>(std::stoi(banner->substr(prefix.size())));

    // It really serves: slot 3 was turned on from the command line.
    LoopbackPeer peer;
    // Only the fourth flag is set, so the request asks for slot 3 alone.
    peer.sendRequest(port, buildPortInfoRequest(9, {false, false, false, true}));
    const auto reply = peer.receive(5s);
    ASSERT_TRUE(reply);
    const ClassifiedReply classified = classifyReply(reply->data(), reply->size());
    ASSERT_EQ(classified.kind, ReplyKind::PortInfo);
    EXPECT_EQ(classified.record[0], 3);
    EXPECT_EQ(static_cast<DeviceModel>(classified.record[2]), DeviceModel::Generic);

    child.signal(GetParam());
    EXPECT_EQ(child.waitForExit(10s), 0) << child.errorOutput();
    EXPECT_NE(child.restOfOutput().find("nem-sim stopped"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, NemSimSignals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& row) {
                             // Without this generator the cases would be named by index.
                             return std::string(row.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST(NemSimProgramTest, VerboseLogsEachDatagramOnOneLine) {
    ChildProcess child({kProgram, "--port", "0", "--verbose"});
    const auto banner = child.readLine(10s);
    ASSERT_TRUE(banner);
    const auto port = static_cast<std::uint16_t>(std::stoi(banner->substr(banner->rfind(':') + 1)));

    LoopbackPeer peer;
    // The bytes start with a valid request magic, so it is the length that gets them rejected.
    const std::uint8_t junk[5] = {'N', 'E', 'M', 'C', 0};
    peer.sendRaw(port, junk, sizeof junk);
    peer.sendRequest(port, buildPortInfoRequest(0xC0FFEE, {false, true, false, false}));
    ASSERT_TRUE(peer.receive(5s));

    std::string log;
    // The send line is the last one needed, so reading stops there. A timed-out read also uses up
    // a try, which bounds the loop at 20 reads of 2 s.
    for (int i = 0; i < 20 && log.find("send ") == std::string::npos; ++i)
        if (auto line = child.readLine(2s))
            log += *line + "\n";
    EXPECT_NE(log.find("invalid 5 bytes (too short)"), std::string::npos) << log;
    // The client id is padded to eight hex digits. Here slots=1 is a count, while "slot 1" below
    // is an index.
    EXPECT_NE(log.find("PortInfo client=0x00C0FFEE slots=1"), std::string::npos) << log;
    EXPECT_NE(log.find("send 127.0.0.1:" + std::to_string(peer.port()) + " PortInfo slot 1"),
              std::string::npos)
        << log;
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitForExit(10s), 0);
}
