// Every way a capture reaches the programs: nem-sim --replay and nem-monitor --from read a file, a
// FIFO a writer fills, or a pipe as a shell's <(cat x.pcap) names it. Each plays, or the program
// exits with the reason: a FIFO nobody writes to, a file of empty records, and a capture without
// the asked slot's reports, which says what it held instead.

#include "CaptureFiles.h"
#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "MessageCrc.h"
#include "Messages.h"
#include "PcapReader.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <chrono>
#include <memory>
#include <tuple>

using namespace nem;
using namespace std::chrono_literals;

namespace {

// Long enough for a loaded machine; only a program that hangs reaches it.
constexpr std::chrono::seconds kPatience{60};
constexpr UdpEndpoints kEndpoints{0x7F000001, 26760, 0x7F000001, 40000};
constexpr std::int64_t kStart = 1'700'000'000'000'000; // microseconds
constexpr std::uint32_t kReports = 3;

enum class Program : std::uint8_t { Sim, Monitor };
enum class Way : std::uint8_t {
    File,
    Fifo,              // a thread writes the capture into it
    Pipe,              // bash's process substitution, as for <(zcat x.pcap.gz)
    FifoWithoutWriter, // nobody opens it for writing
};

std::string wayName(Way way) {
    switch (way) {
    case Way::File:
        return "File";
    case Way::Fifo:
        return "Fifo";
    case Way::Pipe:
        return "Pipe";
    case Way::FifoWithoutWriter:
        return "FifoWithoutWriter";
    }
    return "Unknown";
}

Bytes reportsOfSlot(std::uint8_t slot) {
    PcapBytes file(DLT_RAW);
    for (std::uint32_t number = 0; number < kReports; ++number)
        file.add(ipv4Udp(nemReport(slot, number), kEndpoints), kStart + number * 4'000);
    return file.bytes();
}

Bytes emptyRecordsThenReports() {
    PcapBytes file(DLT_RAW);
    for (std::uint64_t i = 0; i <= kMaxShortRecords; ++i)
        file.add(Bytes{});
    for (std::uint32_t number = 0; number < kReports; ++number)
        file.add(ipv4Udp(nemReport(0, number), kEndpoints));
    return file.bytes();
}

Bytes reportsThenEmptyRecords() {
    Bytes bytes = reportsOfSlot(0);
    for (std::uint64_t i = 0; i <= kMaxShortRecords; ++i)
        bytes.insert(bytes.end(), 16, 0); // a record header stating no byte
    return bytes;
}

Bytes otherUdp() {
    PcapBytes file(DLT_RAW);
    for (int i = 0; i < 5; ++i)
        file.add(ipv4Udp(Bytes(12, 'x'), UdpEndpoints{0x7F000001, 40000, 0x7F000001, 53}));
    for (int i = 0; i < 2; ++i)
        file.add(ipv4Udp(Bytes(12, 'y'), UdpEndpoints{0x7F000001, 5353, 0x7F000001, 5353}));
    return file.bytes();
}

Bytes tcpOnly() {
    PcapBytes file(DLT_RAW);
    Bytes packet = ipv4Udp(Bytes(12, 'z'), kEndpoints);
    packet[9] = 6; // the protocol: TCP
    for (int i = 0; i < 3; ++i)
        file.add(packet);
    return file.bytes();
}

Bytes requestOnly() {
    RequestMessage request = buildPortInfoRequest(7, {true, false, false, false});
    sealMessage(request.data());
    return PcapBytes(DLT_RAW)
        .add(ipv4Udp(Bytes(request.begin(), request.end()), kEndpoints))
        .bytes();
}

// A capture on its way to a program: the path the program is given, and what feeds it.
class Delivery {
public:
    Delivery(Way way_, const Bytes& capture) : way(way_), file("capture.pcap") {
        if (way == Way::File || way == Way::Pipe)
            file.write(capture);
        if (way == Way::Fifo || way == Way::FifoWithoutWriter)
            file.makeFifo();
        if (way == Way::Fifo)
            writer = std::make_unique<FifoWriter>(file.path(), capture);
    }

    // The command line that gives the capture as the value of its last argument.
    std::vector<std::string> commandLine(std::vector<std::string> arguments) const {
        if (way != Way::Pipe) {
            arguments.push_back(file.string());
            return arguments;
        }
        std::vector<std::string> shell{"/bin/bash", "-c",
                                       "exec \"$@\" <(cat '" + file.string() + "')", "bash"};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return shell;
    }

private:
    Way way;
    TemporaryFile file;
    std::unique_ptr<FifoWriter> writer;
};

std::vector<std::string> programArguments(Program program, std::uint8_t slot = 0) {
    if (program == Program::Sim)
        return {NEM_SIM_PATH, "--port", "0", "--replay"};
    return {NEM_MONITOR_PATH,     "--guide", "axes",  "--slot",
            std::to_string(slot), "--json",  "--from"};
}

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

ProgramRun runToEnd(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    ProgramRun run;
    run.exitCode = child.waitForExit(kPatience).value_or(-2);
    run.output = child.restOfOutput();
    run.errors = child.errorOutput();
    return run;
}

// The port in "nem-sim listening on 127.0.0.1:PORT", 0 if the line did not come.
std::uint16_t listeningPort(ChildProcess& simulator) {
    const auto line = simulator.readLine(kPatience);
    if (!line || line->rfind(':') == std::string::npos)
        return 0;
    return static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
}

class CapturePlays : public ::testing::TestWithParam<std::tuple<Program, Way>> {};

TEST_P(CapturePlays, WhicheverWayItComes) {
    const auto [program, way] = GetParam();
    const Delivery delivery(way, reportsOfSlot(0));
    const std::vector<std::string> argv = delivery.commandLine(programArguments(program));
    if (program == Program::Monitor) {
        // The same verdict as from the file itself.
        const Delivery reference(Way::File, reportsOfSlot(0));
        const ProgramRun expected = runToEnd(reference.commandLine(programArguments(program)));
        const ProgramRun got = runToEnd(argv);
        EXPECT_EQ(got.exitCode, expected.exitCode) << got.errors;
        EXPECT_NE(got.output.find("\"outcome\""), std::string::npos) << got.output;
        EXPECT_EQ(got.output, expected.output);
        return;
    }
    ChildProcess simulator(argv);
    const std::uint16_t port = listeningPort(simulator);
    ASSERT_NE(port, 0) << simulator.errorOutput();
    const auto summary = simulator.readLine(kPatience);
    ASSERT_TRUE(summary);
    EXPECT_NE(summary->find(": 3 reports, 0 packets skipped"), std::string::npos) << *summary;
    if (way != Way::File) {
        const auto held = simulator.readLine(kPatience);
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, "  read from a pipe, held in memory: " +
                             std::to_string(reportsOfSlot(0).size()) + " bytes");
    }
    // The reports come from a second pass over the capture, after the one for the slot table.
    LoopbackPeer client;
    client.sendRequest(port, buildPadDataRequest(7, RequestMode::AllControllers, 0, MacAddress{}));
    std::vector<PadReportData> reports;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (reports.size() < kReports && std::chrono::steady_clock::now() < deadline)
        for (const PadReportData& report : padReportsIn(client.collectFor(100ms)))
            reports.push_back(report);
    ASSERT_EQ(reports.size(), kReports);
    for (std::uint32_t number = 0; number < kReports; ++number)
        EXPECT_EQ(reports[number].packetNumber, number);
}

INSTANTIATE_TEST_SUITE_P(Programs, CapturePlays,
                         ::testing::Combine(::testing::Values(Program::Sim, Program::Monitor),
                                            ::testing::Values(Way::File, Way::Fifo, Way::Pipe)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param) == Program::Sim
                                                    ? "NemSim"
                                                    : "NemMonitor") +
                                    "From" + wayName(std::get<1>(row.param));
                         });

struct RefusedInput {
    const char* name;
    Program program;
    Way way;
    Bytes (*capture)();
    int exitCode;
    std::vector<std::string> reasonParts; // each in the error text
};

std::ostream& operator<<(std::ostream& out, const RefusedInput& c) {
    return out << c.name;
}

const RefusedInput kRefusedInputs[] = {
    {"NemSimFifoWithoutWriter",
     Program::Sim,
     Way::FifoWithoutWriter,
     [] { return Bytes{}; },
     2,
     {"nem-sim: cannot replay ",
      "no program is writing to this FIFO (waited " + std::to_string(kFifoWriterWait.count()) +
          " ms for one): start the program that writes the capture into it first"}},
    {"NemMonitorFifoWithoutWriter",
     Program::Monitor,
     Way::FifoWithoutWriter,
     [] { return Bytes{}; },
     2,
     {"nem-monitor: cannot read ", "no program is writing to this FIFO"}},
    {"NemSimFifoWhoseWriterWritesNothing",
     Program::Sim,
     Way::Fifo,
     [] { return Bytes{}; },
     2,
     {"nothing was written to it: expected a capture, got 0 bytes"}},
    {"NemSimEmptyRecordsFile",
     Program::Sim,
     Way::File,
     emptyRecordsThenReports,
     2,
     {"no pad-data report in it", "records hold fewer than 20 bytes, too few for any IPv4"}},
    {"NemSimEmptyRecordsPipe",
     Program::Sim,
     Way::Pipe,
     emptyRecordsThenReports,
     2,
     {"no pad-data report in it", "too few for any IPv4 packet"}},
    {"NemMonitorEmptyRecordsFifo",
     Program::Monitor,
     Way::Fifo,
     emptyRecordsThenReports,
     2,
     {"its records stop before a report of slot 0: 10001 of the first 10001 records hold fewer "
      "than 20 bytes"}},
    // The reports before the damage are judged, and the damage is told beside the verdict.
    {"NemMonitorRecordsStopAfterReports",
     Program::Monitor,
     Way::File,
     reportsThenEmptyRecords,
     1,
     {"its records stop early, after 3 reports of slot 0, judged below: 10001 of the first "
      "10004 records"}},
    {"NemMonitorUdpButNoNem",
     Program::Monitor,
     Way::File,
     otherUdp,
     3,
     {"holds no NEM datagram: expected reports of slot 0, found 7 UDP datagrams on ports 53 (5) "
      "and 5353 (2), none of them NEM; record the NEM server's traffic"}},
    {"NemMonitorNoUdp",
     Program::Monitor,
     Way::File,
     tcpOnly,
     3,
     {"holds no UDP datagram: expected reports of slot 0, found 3 packets (3 IPv4 but not UDP)"}},
    {"NemMonitorNoPacket",
     Program::Monitor,
     Way::Fifo,
     [] { return PcapBytes(DLT_RAW).bytes(); },
     3,
     {"holds no packet: expected reports of slot 0, found an empty capture"}},
    {"NemMonitorNemButNoReport",
     Program::Monitor,
     Way::File,
     requestOnly,
     3,
     {"holds no pad-data report: expected reports of slot 0, found 1 NEM datagram, none a "
      "report a client accepts"}},
    {"NemMonitorOtherSlotsOnly",
     Program::Monitor,
     Way::Pipe,
     [] { return reportsOfSlot(2); },
     3,
     {"holds no report of slot 0: expected reports of slot 0, found 3 reports of slot 2 only; "
      "choose one of them with --slot"}},
};

class CaptureRefused : public ::testing::TestWithParam<RefusedInput> {};

TEST_P(CaptureRefused, ExitsWithTheReason) {
    const RefusedInput& c = GetParam();
    const Delivery delivery(c.way, c.capture());
    const ProgramRun run = runToEnd(delivery.commandLine(programArguments(c.program)));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    for (const std::string& part : c.reasonParts)
        EXPECT_NE(run.errors.find(part), std::string::npos) << run.errors;
    EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, CaptureRefused, ::testing::ValuesIn(kRefusedInputs),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
