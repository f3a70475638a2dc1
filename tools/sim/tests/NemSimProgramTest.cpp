// The nem-sim program itself, started as a child process.

#include "ChildProcess.h"
#include "FaultSpec.h"
#include "LoopbackPeer.h"
#include "MessageCrc.h"
#include "PcapRecorder.h"
#include "ReplyClassifier.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace nem;

using namespace std::chrono_literals;

namespace {

const std::string kProgram = NEM_SIM_PATH;

} // namespace

TEST(NemSimProgramTest, HelpDocumentsEveryOptionAndExitsZero) {
    ChildProcess child({kProgram, "--help"});
    ASSERT_EQ(child.waitForExit(10s), 0);
    const std::string help = child.restOfOutput();
    // SIGTERM is not an option, but the help has to say how the program is stopped.
    for (const char* option :
         {"--address", "--port", "--slot", "--connection", "--mac", "--battery", "--rate",
          "--verbose", "--help", "--version", "SIGTERM"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " missing from:\n" << help;
    // The names come from the program's own list of faults, so a new fault without a help entry
    // fails here. The two leading spaces match an indented entry, not a mention inside a sentence.
    for (const FaultKind kind : allFaultKinds())
        EXPECT_NE(help.find("  " + std::string(faultName(kind))), std::string::npos)
            << faultName(kind) << " missing from:\n"
            << help;
}

TEST(NemSimProgramTest, VersionPrintsTheProgramAndItsVersion) {
    ChildProcess child({kProgram, "--version"});
    ASSERT_EQ(child.waitForExit(10s), 0);
    const std::string version = child.restOfOutput();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(version.rfind("nem-sim ", 0), 0u) << version;
    // When the first newline is also the last character, the output is exactly one finished line.
    // Empty output would pass, as both sides become npos, but the prefix check above catches that.
    EXPECT_EQ(version.find('\n'), version.size() - 1) << "one line: " << version;
    EXPECT_EQ(child.errorOutput(), "");
}

TEST(NemSimProgramTest, InvalidOptionsExitWithTwoAndSayWhy) {
    // The first is a known option with a value that is no number, the second an option that does
    // not exist.
    for (const char* bad : {"--rate=2=fast", "--bogus"}) {
        ChildProcess child({kProgram, bad});
        ASSERT_EQ(child.waitForExit(10s), 2) << bad;
        const std::string error = child.errorOutput();
        EXPECT_NE(error.find("nem-sim: "), std::string::npos) << error;
        EXPECT_NE(error.find("--help"), std::string::npos) << error;
        // The complaint belongs on the error stream alone, so a script reading the normal output
        // sees nothing.
        EXPECT_EQ(child.restOfOutput(), "");
    }
}

// One bad command line. Its arguments follow a valid --port 0, which leaves the fault options as
// the only thing to object to, and the rows between them use the forms --fault x, --fault=x and -f
// x.
struct FaultArguments {
    const char* name;
    // Tests are listed by the row's name, not its arguments.
    friend void PrintTo(const FaultArguments& row, std::ostream* out) { *out << row.name; }
    std::vector<std::string> arguments;
    const char* mentions; // what the error names
};

class NemSimFaultErrors : public ::testing::TestWithParam<FaultArguments> {};

TEST_P(NemSimFaultErrors, ExitWithTwoAndSayWhatIsWrong) {
    std::vector<std::string> argv{kProgram, "--port", "0"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ChildProcess child(argv);
    ASSERT_EQ(child.waitForExit(10s), 2) << child.errorOutput();
    const std::string error = child.errorOutput();
    // The row that uses -f must also be reported under the long name.
    EXPECT_NE(error.find("nem-sim: --fault"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
    EXPECT_EQ(child.restOfOutput(), "") << "nothing served";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NemSimFaultErrors,
    ::testing::Values(FaultArguments{"UnknownName", {"--fault", "lose"}, "unknown fault 'lose'"},
                      FaultArguments{"ProbabilityOutOfRange", {"--fault=drop=2"}, "probability"},
                      FaultArguments{"ValueNotANumber", {"-f", "jitter=soon"}, "'soon'"},
                      FaultArguments{"SlotOutOfRange", {"--fault", "reorder@4"}, "slot 0..3"},
                      FaultArguments{
                          "BadOneAmongGoodOnes",
                          {"--fault", "drop", "--fault", "bad-crc=0.1@9", "--fault", "jitter"},
                          "'bad-crc=0.1@9'"},
                      FaultArguments{"MissingName", {"--fault"}, "--fault"},
                      FaultArguments{"EmptyFault", {"--fault", ""}, "got an empty value"},
                      FaultArguments{"EmptyValue", {"--fault", "gyro-scale="}, "no value: give X"},
                      FaultArguments{"ScaleOfNoUnit", {"-f", "gyro-scale=1e30"}, "0.001 to 1000"}),
    [](const auto& row) { return std::string(row.param.name); });

// An unset variable in a script gives an empty value: refused, never a simulation instead.
TEST(NemSimProgramTest, EmptyReplayFileExitsWithTwo) {
    ChildProcess child({kProgram, "--port", "0", "--replay", ""});
    ASSERT_EQ(child.waitForExit(10s), 2) << child.errorOutput();
    EXPECT_NE(child.errorOutput().find("nem-sim: --replay: expected FILE, got an empty value"),
              std::string::npos)
        << child.errorOutput();
    EXPECT_EQ(child.restOfOutput(), "") << "nothing served";
}

TEST(NemSimProgramTest, BadSeedExitsWithTwo) {
    // The value begins with a dash, yet it must be taken as the seed and quoted in the error, not
    // read as another option.
    ChildProcess child({kProgram, "--port", "0", "--fault", "drop", "--seed", "-3"});
    ASSERT_EQ(child.waitForExit(10s), 2);
    EXPECT_NE(child.errorOutput().find("'-3'"), std::string::npos) << child.errorOutput();
}

TEST(NemSimProgramTest, ListsItsFaultsAndSeedAtStartAndCommitsThem) {
    // Each fault has a different scope: duplicate is limited to slot 1 with a probability of 0.25,
    // shown as 25%, wrong-version names no slot and so covers every slot, and answer-malformed
    // applies to the whole server.
    ChildProcess child({kProgram, "--port", "0", "--fault", "duplicate=0.25@1", "-f",
                        "wrong-version", "--fault=answer-malformed", "--seed", "99"});
    const auto banner = child.readLine(10s);
    ASSERT_TRUE(banner) << child.errorOutput();
    // Port 0 lets the system choose a free port, so the real number is known only from the banner,
    // after its last colon.
    const auto port = static_cast<std::uint16_t>(std::stoi(banner->substr(banner->rfind(':') + 1)));
    std::vector<std::string> lines;
    // Four slot lines, three fault lines and the seed line follow the banner, so the faults start
    // at index 4. A line that does not come leaves the vector short, and the size check then stops
    // the test before anything is indexed.
    for (int i = 0; i < 8; ++i)
        if (auto line = child.readLine(5s))
            lines.push_back(*line);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "  fault: duplicate 25% of reports, slot 1");
    EXPECT_EQ(lines[5], "  fault: wrong-version, every slot");
    EXPECT_EQ(lines[6], "  fault: answer-malformed, whole server");
    EXPECT_EQ(lines[7].rfind("  fault seed 99 ", 0), 0u) << lines[7];

    // The faults are in force: a request of another version is answered, with version 1000.
    LoopbackPeer peer;
    RequestMessage request = buildPortInfoRequest(9, {true, false, false, false});
    // The request's version field is the two bytes at offset 4, and the reply keeps its version at
    // the same offset.
    const std::uint16_t version = 7;
    std::memcpy(request.data() + 4, &version, sizeof version);
    peer.sendRequest(port, request);
    const auto reply = peer.receive(5s);
    ASSERT_TRUE(reply);
    ASSERT_EQ(classifyReply(reply->data(), reply->size()).kind, ReplyKind::PortInfo);
    std::uint16_t replyVersion;
    std::memcpy(&replyVersion, reply->data() + 4, sizeof replyVersion);
    EXPECT_EQ(replyVersion, 1000);

    // The program serves until it is signalled, so waiting without this would run into the
    // timeout.
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitForExit(10s), 0);
}

TEST(NemSimProgramTest, ListsWhichSlotsPartialAllLeavesOut) {
    // Starts a fresh program for each fault and returns the line that describes it. If that line
    // never comes, the error output is returned instead, so the failed comparison shows the cause.
    // The check inside is an EXPECT because ASSERT returns without a value, which a lambda
    // returning a string cannot do.
    const auto faultLineOf = [](const char* fault) {
        ChildProcess child({kProgram, "--port", "0", "--fault", fault});
        std::optional<std::string> line;
        for (int i = 0; i < 6; ++i) // the banner, four slots, then the fault
            line = child.readLine(10s);
        child.signal(SIGTERM);
        EXPECT_EQ(child.waitForExit(10s), 0) << child.errorOutput();
        return line.value_or(child.errorOutput());
    };
    // Without a slot, partial-all spares the first connected slot, unlike wrong-version, which
    // then covers every slot.
    EXPECT_EQ(faultLineOf("partial-all"),
              "  fault: partial-all, every slot but the first connected one");
    EXPECT_EQ(faultLineOf("partial-all@2"), "  fault: partial-all, slot 2");
}

TEST(NemSimProgramTest, PortInUseExitsWithOneAndSaysWhere) {
    LoopbackPeer holder; // keeps the port busy
    const std::string port = std::to_string(holder.port());
    ChildProcess child({kProgram, "--port", port});
    // A port that cannot be opened exits with 1, which keeps it apart from the 2 used for bad
    // options and captures.
    ASSERT_EQ(child.waitForExit(10s), 1);
    const std::string error = child.errorOutput();
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << error;
    EXPECT_NE(error.find("another program listens there; stop it, or choose another --port"),
              std::string::npos)
        << error;
}

namespace {

// A capture it cannot serve reports from is refused at start, with the reason: serving nothing
// would look like a server whose controllers never move.
struct UnservableCapture {
    const char* name;
    // A plain function pointer, so the rows' lambdas cannot capture anything and get the path as
    // their argument.
    void (*write)(const std::string& path);
    const char* reason; // part of the error text
};

// GoogleTest prints a row through this operator, so a failure shows its name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const UnservableCapture& c) {
    return out << c.name;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the child opens it. Binary mode keeps bytes such as 0x0A from being translated on
// Windows.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

class NemSimUnservableReplay : public ::testing::TestWithParam<UnservableCapture> {};

TEST_P(NemSimUnservableReplay, ExitsWithTwoAndSaysWhy) {
    // The row's name is part of the path, so rows that run at the same time do not overwrite each
    // other's capture.
    const std::string path =
        ::testing::TempDir() + "nem-sim-unservable-" + GetParam().name + ".pcap";
    GetParam().write(path);
    ChildProcess child({kProgram, "--port", "0", "--replay", path});
    ASSERT_EQ(child.waitForExit(10s), 2) << child.errorOutput();
    const std::string error = child.errorOutput();
    EXPECT_NE(error.find("nem-sim: cannot replay " + path + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    // Other output is allowed here, but the banner must not appear, since the capture has to be
    // refused before serving starts.
    EXPECT_EQ(child.restOfOutput().find("listening"), std::string::npos);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Captures, NemSimUnservableReplay,
    ::testing::Values(
        UnservableCapture{
            "RequestsOnly",
            [](const std::string& path) {
                // The one packet is a complete, sealed request from port 50000 to port 26760 on
                // 127.0.0.1. It can be read, so the skipped count stays 0, but it holds no report
                // to replay.
                PcapRecorder recorder(path);
                RequestMessage request = buildPortInfoRequest(7, {true, false, false, false});
                sealMessage(request.data());
                recorder.onDatagram(DatagramEvent{DatagramDirection::Sent, 0x7F000001, 50000,
                                                  0x7F000001, 26760, 1'700'000'000'000'000,
                                                  request.data(), request.size()});
            },
            "no pad-data report in it (0 packets skipped"},
        UnservableCapture{"EmptyCapture",
                          [](const std::string& path) { PcapRecorder recorder(path); },
                          "no pad-data report in it"},
        // pcap header, link type D-Bus (231): nothing in it can be IPv4.
        UnservableCapture{"LinkWithoutIpv4",
                          [](const std::string& path) {
                              // These 24 bytes are the header alone, with no packet after it, so
                              // the refusal has to come from the link type.
                              writeBytes(path,
                                         {0xD4, 0xC3, 0xB2, 0xA1, 2,    0,    4, 0, 0,   0, 0, 0,
                                          0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 231, 0, 0, 0});
                          },
                          "carries no IPv4"},
        UnservableCapture{
            "NotACapture",
            [](const std::string& path) { writeBytes(path, std::vector<std::uint8_t>(64, 'x')); },
            "unknown file format"}),
    [](const auto& row) { return std::string(row.param.name); });

class NemSimSignals : public ::testing::TestWithParam<int> {};

TEST_P(NemSimSignals, ServesUntilSignalledThenExitsZero) {
    ChildProcess child({kProgram, "--port", "0", "--slot", "3=generic"});
    const auto banner = child.readLine(10s);
    ASSERT_TRUE(banner) << child.errorOutput();
    const std::string prefix = "nem-sim listening on 127.0.0.1:";
    // This has to be an ASSERT, because the port is cut out right behind the prefix and std::stoi
    // throws when it finds no digits.
    ASSERT_EQ(banner->rfind(prefix, 0), 0u) << *banner;
    const auto port = static_cast<std::uint16_t>(std::stoi(banner->substr(prefix.size())));

    // It really serves: slot 3 was turned on from the command line.
    LoopbackPeer peer;
    peer.sendRequest(port, buildPortInfoRequest(9, {false, false, false, true}));
    const auto reply = peer.receive(5s);
    ASSERT_TRUE(reply);
    const ClassifiedReply classified = classifyReply(reply->data(), reply->size());
    ASSERT_EQ(classified.kind, ReplyKind::PortInfo);
    // Byte 0 of the record is the slot and byte 2 the device model, so the two checks show that
    // 3=generic reached the right slot.
    EXPECT_EQ(classified.record[0], 3);
    EXPECT_EQ(static_cast<DeviceModel>(classified.record[2]), DeviceModel::Generic);

    child.signal(GetParam());
    EXPECT_EQ(child.waitForExit(10s), 0) << child.errorOutput();
    // The closing line proves an orderly stop, which the exit code alone would not show.
    EXPECT_NE(child.restOfOutput().find("nem-sim stopped"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, NemSimSignals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& row) {
                             // Gives the tests readable names in place of the default index;
                             // GoogleTest accepts only letters, digits and underscores here.
                             return std::string(row.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST(NemSimProgramTest, VerboseLogsEachDatagramOnOneLine) {
    ChildProcess child({kProgram, "--port", "0", "--verbose"});
    const auto banner = child.readLine(10s);
    ASSERT_TRUE(banner);
    const auto port = static_cast<std::uint16_t>(std::stoi(banner->substr(banner->rfind(':') + 1)));

    LoopbackPeer peer;
    const std::uint8_t junk[5] = {'N', 'E', 'M', 'C', 0};
    peer.sendRaw(port, junk, sizeof junk);
    peer.sendRequest(port, buildPortInfoRequest(0xC0FFEE, {false, true, false, false}));
    // A reply means the request was handled, so its log lines are written or about to be.
    ASSERT_TRUE(peer.receive(5s));

    std::string log;
    // Start-up lines come before the log, so lines are gathered until one holds the send entry.
    // The limit of 20 reads, each waiting up to 2 seconds, ends the loop if that entry never
    // comes.
    for (int i = 0; i < 20 && log.find("send ") == std::string::npos; ++i)
        if (auto line = child.readLine(2s))
            log += *line + "\n";
    EXPECT_NE(log.find("invalid 5 bytes (too short)"), std::string::npos) << log;
    // The client id is padded to eight hex digits, so 0xC0FFEE is logged as 0x00C0FFEE.
    EXPECT_NE(log.find("PortInfo client=0x00C0FFEE slots=1"), std::string::npos) << log;
    EXPECT_NE(log.find("send 127.0.0.1:" + std::to_string(peer.port()) + " PortInfo slot 1"),
              std::string::npos)
        << log;
    child.signal(SIGTERM);
    EXPECT_EQ(child.waitForExit(10s), 0);
}
