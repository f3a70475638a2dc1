// The varnel program itself, started as a child process without a display: help, version and
// usage errors are answered before any window or display is needed; Qt's own options are still
// taken before the command line is judged.

#include "ChildProcess.h"
#include "NemVersion.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace nem;

using namespace std::chrono_literals;

namespace {

const std::string kProgram = VARNEL_PATH;

struct ProgramCase {
    const char* name;
    std::vector<std::string> arguments; // after the program's path
    int exitCode;
    std::string output;    // the whole standard output
    const char* errorPart; // a part of standard error; nullptr when the program says nothing there
};

void PrintTo(const ProgramCase& row, std::ostream* out) {
    *out << row.name;
}

class VarnelProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(VarnelProgram, AnswersAndExitsWithoutAWindow) {
    const ProgramCase& row = GetParam();
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    ChildProcess child(argv);
    ASSERT_EQ(child.waitForExit(60s), row.exitCode) << child.errorOutput();
    EXPECT_EQ(child.restOfOutput(), row.output);
    const std::string error = child.errorOutput();
    if (row.errorPart == nullptr) {
        // Qt may note its own environment here (a missing runtime folder); the program says
        // nothing.
        EXPECT_EQ(error.find("varnel"), std::string::npos) << error;
    } else {
        EXPECT_NE(error.find(row.errorPart), std::string::npos) << error;
        EXPECT_NE(error.find("Try 'varnel --help'"), std::string::npos) << error;
    }
}

const std::string versionLine = std::string("varnel ") + kNemVersion + "\n";

// Rows that pass -platform offscreen reach the application object, which takes that option
// out of the list before the program judges the rest.
const ProgramCase programCases[] = {
    {"VersionNeedsNoDisplay", {"--version"}, 0, versionLine, nullptr},
    {"ShortVersion", {"-V"}, 0, versionLine, nullptr},
    {"BadSlotNeedsNoDisplay", {"--data", "5"}, 2, "", "varnel: invalid slot list '5' for --data"},
    // A name that cannot be a host name is refused without asking the machine's resolver.
    {"BadServer",
     {"--server", "no such host", "--start"},
     2,
     "",
     "varnel: invalid server 'no such host': 'no such host' is not a host name"},
    {"MulticastServer",
     {"--server", "239.0.0.1", "--start"},
     2,
     "",
     "239.0.0.1 is a multicast address: requests would go to a group of hosts"},
    {"EmptyRecordName",
     {"--record", "", "--start"},
     2,
     "",
     "varnel: --record: expected FILE, got an empty value"},
    {"Ipv6Server", {"--server", "::1"}, 2, "", "the address control holds IPv4 only"},
    {"BadPort", {"--server", "127.0.0.1:99999"}, 2, "", "invalid port '99999'"},
    {"StrayArgument", {"extra"}, 2, "", "varnel: unexpected argument 'extra'"},
    // The capture is created before the application object: no display is needed to refuse it.
    {"RecordToMissingFolder",
     {"--record", "/nonexistent-folder/session.pcap", "--start"},
     2,
     "",
     "varnel: cannot write /nonexistent-folder/session.pcap"},
    {"VersionAfterQtOption", {"-platform", "offscreen", "--version"}, 0, versionLine, nullptr},
    {"ServerAfterQtStyleOption",
     {"-platform", "offscreen", "-style", "fusion", "--server", "1.2.3", "--start"},
     2,
     "",
     "varnel: invalid server '1.2.3'"},
    {"UnknownOptionAfterQtOption",
     {"-platform", "offscreen", "--bogus"},
     2,
     "",
     "varnel: Unknown option 'bogus'"},
    {"BadSlotAfterQtOption",
     {"-platform", "offscreen", "--info", "0"},
     2,
     "",
     "varnel: invalid slot list '0' for --info"},
    {"RecordToMissingFolderAfterQtOption",
     {"-platform", "offscreen", "--record", "/nonexistent-folder/session.pcap"},
     2,
     "",
     "varnel: cannot write /nonexistent-folder/session.pcap"},
    // Paths that can never hold a capture, refused as surely as a missing folder.
    {"RecordToFolder",
     {"--record", "/", "--start"},
     2,
     "",
     "varnel: cannot write /: Is a directory"},
    {"RecordToKernelInterfaceFile",
     {"--record", "/proc/version"},
     2,
     "",
     "varnel: cannot write /proc/version: a kernel interface file (/proc), which holds no data"},
};

std::string rowName(const ::testing::TestParamInfo<ProgramCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Arguments, VarnelProgram, ::testing::ValuesIn(programCases), rowName);

TEST(VarnelProgramHelp, NeedsNoDisplayAndDocumentsEveryOption) {
    ChildProcess child({kProgram, "--help"});
    ASSERT_EQ(child.waitForExit(60s), 0) << child.errorOutput();
    const std::string help = child.restOfOutput();
    EXPECT_EQ(help.rfind("Usage: varnel [OPTION]...\n", 0), 0u) << help;
    for (const char* option :
         {"--help", "--version", "--server=HOST[:PORT]", "--start", "--data=SLOTS", "--info=SLOTS",
          "--record=FILE", "box 1 is slot 0", "docs/protocol.md"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " missing from:\n" << help;
    EXPECT_EQ(child.errorOutput(), "");
}

} // namespace
