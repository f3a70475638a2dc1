// A recorded simulator session served again by the simulator's replay: the same report payloads
// in the same order, with the recorded spacing (scaled by the speed), the recorded slot table
// in the port information, and looping when asked.

#include "CaptureFiles.h"
#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "Messages.h"
#include "PadClient.h"
#include "PcapReader.h"
#include "PcapRecorder.h"
#include "SimCommandLine.h"
#include "SimulatorSession.h"
#include "SimulatorTally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace nem;

namespace {

// Stands in for the recorder when a replay session runs. runSimulatorSession needs an observer,
// but these runs are judged from the SessionLog it returns, so the events themselves can be
// dropped.
class NoObserver : public DatagramObserver {
public:
    void onDatagram(const DatagramEvent&) noexcept override {}
};

// Common form for recorded and received reports, so both sides of a comparison index alike.
// Records are compared byte for byte; times are only ever used as differences within one run,
// since two runs start at different moments.
struct Arrival {
    std::int64_t time;   // microseconds since the Unix epoch
    SessionBytes record; // the 80 report bytes
};

// Keeps the order of the log, so index i is the i-th report received. The direction test drops the
// client's own requests and the size test drops other replies; the exact size also makes the bytes
// from kRecordOffset to the end one whole report.
std::vector<Arrival> reportsIn(const SessionLog& log) {
    std::vector<Arrival> reports;
    for (const ObservedDatagram& d : log.datagrams)
        if (d.direction == DatagramDirection::Received && d.bytes.size() == kPadDataReplySize)
            reports.push_back(
                Arrival{d.time, SessionBytes(d.bytes.begin() + kRecordOffset, d.bytes.end())});
    return reports;
}

using PortInfoBytes = std::array<std::uint8_t, sizeof(PadPortInfo)>;

// The port-information records received, in slot order.
std::vector<PortInfoBytes> portInfoIn(const SessionLog& log) {
    std::vector<PortInfoBytes> records;
    for (const ObservedDatagram& d : log.datagrams) {
        // The exact size checked here is what lets the copy below take a full PadPortInfo without
        // reading past the datagram.
        if (d.direction != DatagramDirection::Received || d.bytes.size() != kPortInfoReplySize)
            continue;
        PortInfoBytes record;
        std::memcpy(record.data(), d.bytes.data() + kRecordOffset, record.size());
        records.push_back(record);
    }
    // Sorting by content makes the lists of two sessions comparable with == whatever order their
    // replies arrived in. Repeated records are kept, so a different number of replies also makes
    // the lists unequal.
    std::sort(records.begin(), records.end());
    return records;
}

// One controller at 250 Hz (slot 0), the others empty, as the spacing figures are stated for.
SimulatorOptions oneSlotAt250Hz() {
    SimulatorOptions options;
    // Starts at 1, so slot 0 keeps its default model; the nem-sim test below expects that one to
    // be announced as "ds4 usb".
    for (std::size_t slot = 1; slot < kSlotCount; ++slot)
        options.perSlot[slot].model = DeviceModel::None;
    // 250 Hz is one report every 4 ms, so n reports span (n - 1) * 4 ms: 25 take 96 ms and 500
    // take 1996 ms. The deadlines and lifetimes in the tests below are chosen against these
    // lengths.
    options.perSlot[0].rateHz = 250.0;
    return options;
}

// Takes a copy, so sorting leaves the caller's values in report order. With an even count it
// returns the upper of the two middle values: 1, 2, 3, 4 gives index 2, which is 3. An empty list
// gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct SpeedCase {
    const char* name;
    double speed;
};

class ReplaySpeed : public ::testing::TestWithParam<SpeedCase> {};

// Records a live session, replays the file through a second simulator and compares the two logs
// report by report. The recorder lives in an inner block so that its destructor has finished the
// file before the replay opens it.
TEST_P(ReplaySpeed, SamePayloadsSameOrderRecordedSpacing) {
    constexpr std::size_t kReports = 500; // two seconds at 250 Hz
    TemporaryFile file("recorded.pcap");
    SessionLog recorded;
    {
        PcapRecorder recorder(file.string());
        recorded = runSimulatorSession(recorder, kReports, oneSlotAt250Hz());
    }
    const std::vector<Arrival> sent = reportsIn(recorded);
    // Beyond checking the recording, this guards the indexing below, which reads sent[i] for each
    // i under kReports without further tests.
    ASSERT_EQ(sent.size(), kReports);

    // The slots are deliberately not configured as in oneSlotAt250Hz: the port information can
    // then match the recorded session only if the replay takes its slot table from the capture.
    SimulatorOptions replayOptions;
    replayOptions.replay.file = file.string();
    replayOptions.replay.speed = GetParam().speed;
    NoObserver none;
    const SessionLog replayed = runSimulatorSession(none, kReports, replayOptions);
    const std::vector<Arrival> received = reportsIn(replayed);
    ASSERT_EQ(received.size(), kReports);

    EXPECT_EQ(portInfoIn(replayed), portInfoIn(recorded));
    std::vector<double> offsetErrors, spacingErrors; // milliseconds
    // Offsets count from the first report of each run, so the time a session needs to get going
    // cancels out. At speed 2, a report recorded 400 ms after the first is expected 200 ms after
    // it. Offsets show drift that builds up over the run, which the spacing of neighbours would
    // hide.
    for (std::size_t i = 0; i < kReports; ++i) {
        ASSERT_EQ(received[i].record, sent[i].record) << "report " << i;
        const double recordedOffset =
            static_cast<double>(sent[i].time - sent[0].time) / 1000.0 / GetParam().speed;
        const double replayedOffset =
            static_cast<double>(received[i].time - received[0].time) / 1000.0;
        offsetErrors.push_back(std::fabs(replayedOffset - recordedOffset));
        // The first report has no predecessor, so there is one spacing fewer than there are
        // reports. A recorded gap of 4 ms is expected as 2 ms at speed 2.
        if (i > 0) {
            const double recordedSpacing =
                static_cast<double>(sent[i].time - sent[i - 1].time) / 1000.0 / GetParam().speed;
            const double replayedSpacing =
                static_cast<double>(received[i].time - received[i - 1].time) / 1000.0;
            spacingErrors.push_back(std::fabs(replayedSpacing - recordedSpacing));
        }
    }
    // The worst cases and the spacing errors are printed for information and not asserted, because
    // a single scheduling stall on a busy machine can make them large. Only the median offset
    // decides the test.
    std::cout << "replay at speed " << GetParam().speed << ": spacing error median "
              << median(spacingErrors) << " ms, worst "
              << *std::max_element(spacingErrors.begin(), spacingErrors.end())
              << " ms; offset error median " << median(offsetErrors) << " ms, worst "
              << *std::max_element(offsetErrors.begin(), offsetErrors.end()) << " ms\n";
    // Generous for a loaded machine: a replay that ignored the recorded times (a burst, or a
    // fixed rate of its own) is off by hundreds of milliseconds within two seconds.
    EXPECT_LT(median(offsetErrors), 20.0);
}

// The last argument turns each case's name into the end of the test name. GoogleTest requires
// these to be unique within the suite and made of letters and digits, so a new case needs such a
// name.
INSTANTIATE_TEST_SUITE_P(Speeds, ReplaySpeed,
                         ::testing::Values(SpeedCase{"Recorded", 1.0},
                                           SpeedCase{"TwiceAsFast", 2.0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Replay, LoopStartsAgainAfterTheLastReportAndWithoutLoopTheStreamEnds) {
    constexpr std::size_t kReports = 25;
    TemporaryFile file("short.pcap");
    SessionLog recorded;
    {
        PcapRecorder recorder(file.string());
        recorded = runSimulatorSession(recorder, kReports, oneSlotAt250Hz());
    }
    const std::vector<Arrival> sent = reportsIn(recorded);
    ASSERT_EQ(sent.size(), kReports);

    NoObserver none;
    SimulatorOptions looping;
    looping.replay.file = file.string();
    looping.replay.loop = true;
    const std::vector<Arrival> received =
        reportsIn(runSimulatorSession(none, 3 * kReports, looping));
    // Three passes of 25 make 75 reports. Below, report 30 must equal recorded report 30 % 25 = 5,
    // so the wrap has to start at the first report again with none left out or repeated.
    ASSERT_EQ(received.size(), 3 * kReports);
    for (std::size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i].record, sent[i % kReports].record) << "report " << i;

    // Without loop the session gives up after its deadline with only the recorded reports.
    SimulatorOptions once;
    // Asks for one report more than the recording holds, so the session cannot end by reaching its
    // count. The recording lasts about 0.1 s, which leaves most of the two seconds for an unwanted
    // second pass to show itself.
    once.replay.file = file.string();
    const std::vector<Arrival> onlyOnce =
        reportsIn(runSimulatorSession(none, kReports + 1, once, std::chrono::seconds(2)));
    EXPECT_EQ(onlyOnce.size(), kReports);
}

TEST(Replay, CaptureThatIsNotACaptureIsRefusedAtConstruction) {
    TemporaryFile file("not.pcap");
    // Sixty-four letters have no capture file header. The simulator is never started, so the error
    // has to come from the constructor, and it has to be a CaptureError and not just some
    // exception.
    file.write(Bytes(64, 'x'));
    SimulatorOptions options;
    options.port = 0;
    options.replay.file = file.string();
    EXPECT_THROW(NemSimulator{options}, CaptureError);
}

// The nem-sim program itself: --replay with --speed from the command line, a PadClient as the
// client, the recorded reports in order and the recorded slots in the start-up lines.
TEST(Replay, NemSimProgramServesARecordingToAPadClient) {
    constexpr std::size_t kReports = 100;
    TemporaryFile file("for-nem-sim.pcap");
    SessionLog recorded;
    {
        PcapRecorder recorder(file.string());
        recorded = runSimulatorSession(recorder, kReports, oneSlotAt250Hz());
    }
    const std::vector<Arrival> sent = reportsIn(recorded);
    ASSERT_EQ(sent.size(), kReports);

    // Port 0 lets the system pick a free port, which the test then learns from the first output
    // line. At speed 4 the recorded 396 ms shrink to about 99 ms.
    ChildProcess server({NEM_SIM_PATH, "--port", "0", "--replay", file.string(), "--speed", "4"});
    const auto listening = server.readLine(std::chrono::seconds(30));
    ASSERT_TRUE(listening) << server.errorOutput();
    // The port is whatever follows the last colon, so colons earlier in the line do no harm: a
    // line ending in ":40123" gives 40123.
    const std::size_t colon = listening->rfind(':');
    ASSERT_NE(colon, std::string::npos) << *listening;
    const auto port = static_cast<std::uint16_t>(std::stoi(listening->substr(colon + 1)));
    // The start-up lines are read in the order the program prints them: address, summary, then
    // slot 0. A line added between them would shift these reads.
    const auto summary = server.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(summary);
    EXPECT_NE(summary->find(std::to_string(kReports) + " reports"), std::string::npos) << *summary;
    const auto slot0 = server.readLine(std::chrono::seconds(5));
    ASSERT_TRUE(slot0);
    EXPECT_NE(slot0->find("slot 0: ds4 usb"), std::string::npos) << *slot0;

    // Shared between the client's callback and the waiting loop, hence the mutex. It is declared
    // outside the client's block so that it outlives the client that writes to it.
    struct Received {
        std::mutex mutex;
        std::vector<SessionBytes> records;
    } received;
    {
        PadClient client;
        // The lambda captures nothing and reaches its target through the user data pointer, which
        // must therefore be the address of the same type it is cast back to.
        client.setCallbacks(&received, nullptr, [](void* userData, const PadReportData* report) {
            auto& into = *static_cast<Received*>(userData);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(report);
            std::lock_guard lock(into.mutex);
            into.records.emplace_back(bytes, bytes + sizeof *report);
        });
        client.setPadDataSlots(true, true, true, true);
        client.start(0x7F000001, port);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            {
                // The lock is confined to this inner block, so the callback is not held up while
                // the loop sleeps.
                std::lock_guard lock(received.mutex);
                if (received.records.size() >= kReports)
                    break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "not every report arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Stopping joins the thread that runs the callback, which is why the records can be read
        // below without the mutex.
        client.stop();
    }
    ASSERT_EQ(received.records.size(), kReports);
    for (std::size_t i = 0; i < kReports; ++i)
        ASSERT_EQ(received.records[i], sent[i].record) << "report " << i;
    // The end of the recording is announced.
    std::optional<std::string> line;
    // Skips other output until a line begins with the announcement; rfind with position 0 matches
    // only at the start. If no line comes in time the result is empty, which ends the loop and
    // fails the assertion after it.
    while ((line = server.readLine(std::chrono::seconds(30))) &&
           line->rfind("nem-sim replay finished", 0) != 0) {
    }
    ASSERT_TRUE(line) << "the end of the replay was not announced";
    EXPECT_EQ(*line, "nem-sim replay finished: " + std::to_string(kReports) + " reports served");
}

// Each pass of a looped replay counts its recorded packet numbers and timestamps again, as a
// restarted server does: the client counts one restart per pass after the first, and none of the
// repeated numbers as duplicates. The recording is short (25 reports, 0.1 s), so neither its
// numbers nor its timestamps go back far.
TEST(Replay, EachLoopIsOneRestartForTheClient) {
    constexpr std::size_t kReports = 25;
    TemporaryFile file("loop.pcap");
    {
        PcapRecorder recorder(file.string());
        ASSERT_EQ(reportsIn(runSimulatorSession(recorder, kReports, oneSlotAt250Hz())).size(),
                  kReports);
    }
    SimulatorOptions looping;
    looping.port = 0;
    looping.replay.file = file.string();
    looping.replay.loop = true;
    NemSimulator simulator(looping);
    simulator.start();

    // Atomic because the client's thread increments it while the test thread polls it.
    std::atomic<std::size_t> arrived{0};
    PadClient client;
    client.setCallbacks(&arrived, nullptr, [](void* counter, const PadReportData*) {
        ++*static_cast<std::atomic<std::size_t>*>(counter);
    });
    client.setPadDataSlots(true, false, false, false);
    client.start(0x7F000001, simulator.localPort());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for four whole passes and enough of the fifth for the client to recognise it, so at
    // least four restarts are due. More may arrive before the stop takes effect, so the expected
    // figures below are worked out from the final count.
    while (arrived < 4 * kReports + kRepeatedRunLength &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    client.stop();
    // Read after the stop, so that the received, restart and duplicate counts belong to the same
    // moment.
    const SlotLinkSnapshot got = client.linkStatistics().perSlot[0];
    ASSERT_GE(got.received, 4 * kReports + kRepeatedRunLength);
    // A pass is told apart by its first kRepeatedRunLength reports; until then they count as
    // repeats of the pass before.
    const std::uint64_t passes = (got.received + kReports - 1) / kReports;
    // Passes are rounded up. 110 received is (110 + 24) / 25 = 5 passes with 110 - 100 = 10
    // reports in the last; exactly 125 is still 5 passes, with 25 in the last.
    const std::uint64_t intoLastPass = got.received - (passes - 1) * kReports;
    const bool lastPassTold = intoLastPass >= kRepeatedRunLength;
    // The first pass is no restart, hence one less than the passes, and one less again while the
    // last is not yet recognised. With 126 received there are 6 passes and 1 report in the last:
    // if kRepeatedRunLength is above 1, that means 4 restarts and 1 duplicate.
    EXPECT_EQ(got.restarts, lastPassTold ? passes - 1 : passes - 2) << got.received << " received";
    EXPECT_EQ(got.duplicated, lastPassTold ? 0U : intoLastPass) << got.received << " received";
    // The step back to the first recorded packet number at each wrap must be taken neither as a
    // gap nor as late arrivals.
    EXPECT_EQ(got.lost, 0U);
    EXPECT_EQ(got.reordered, 0U);
    EXPECT_EQ(got.timestampNotIncreasing + got.timestampClockDisagreement, 0U);
}

// Subscriptions keep their meaning: when the last one runs out the recorded timeline pauses,
// and a new subscriber picks it up where it stopped, not from the start.
TEST(Replay, PausesWhenSubscriptionsExpireAndResumesWhereItStopped) {
    constexpr std::size_t kReports = 200; // 0.8 s at 250 Hz
    TemporaryFile file("pause.pcap");
    SessionLog recorded;
    {
        PcapRecorder recorder(file.string());
        recorded = runSimulatorSession(recorder, kReports, oneSlotAt250Hz());
    }
    const std::vector<Arrival> sent = reportsIn(recorded);
    ASSERT_EQ(sent.size(), kReports);
    const auto indexOf = [&](const PadReportData& report) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&report);
        const SessionBytes record(bytes, bytes + sizeof report);
        const auto at = std::find_if(sent.begin(), sent.end(),
                                     [&](const Arrival& a) { return a.record == record; });
        return static_cast<std::size_t>(at - sent.begin());
    };

    SimulatorTally tally;
    SimulatorOptions options;
    options.port = 0;
    options.replay.file = file.string();
    options.subscriptionLifetime = std::chrono::milliseconds(200);
    options.observer = &tally;
    NemSimulator simulator(options);
    simulator.start();
    LoopbackPeer peer;
    const RequestMessage allControllers =
        buildPadDataRequest(7, RequestMode::AllControllers, 0, MacAddress{});

    peer.sendRequest(simulator.localPort(), allControllers);
    const std::vector<PadReportData> before =
        padReportsIn(peer.collectFor(std::chrono::seconds(1)));
    ASSERT_FALSE(before.empty());
    ASSERT_LT(before.size(), kReports) << "the subscription should have run out mid-way";
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(indexOf(before[i]), i);
    EXPECT_EQ(tally.liveSubscriptionCount(), 0u);

    peer.sendRequest(simulator.localPort(), allControllers);
    const std::vector<PadReportData> after = padReportsIn(peer.collectFor(std::chrono::seconds(1)));
    ASSERT_FALSE(after.empty());
    // The report due as the subscription ran out may be passed over, nothing more.
    const std::size_t resumedAt = indexOf(after.front());
    EXPECT_GE(resumedAt, before.size());
    EXPECT_LE(resumedAt, before.size() + 1);
    for (std::size_t i = 1; i < after.size(); ++i)
        ASSERT_EQ(indexOf(after[i]), resumedAt + i);
}

// The simulator's faults apply to replayed reports as to simulated ones: with half of them
// dropped, what arrives is a thinned-out copy of the recording, still in order.
TEST(Replay, FaultsApplyToReplayedReports) {
    constexpr std::size_t kReports = 100;
    TemporaryFile file("faulty.pcap");
    SessionLog recorded;
    {
        PcapRecorder recorder(file.string());
        recorded = runSimulatorSession(recorder, kReports, oneSlotAt250Hz());
    }
    const std::vector<Arrival> sent = reportsIn(recorded);
    ASSERT_EQ(sent.size(), kReports);

    SimulatorOptions options;
    options.replay.file = file.string();
    options.faults = {FaultSpec{FaultKind::Drop, 0.5, std::nullopt}};
    // A fixed seed keeps the choice of dropped reports from depending on a random start.
    options.faultSeed = 11;
    NoObserver none;
    // The whole recording plays in 0.4 s; the session waits well past its end.
    const std::vector<Arrival> received =
        reportsIn(runSimulatorSession(none, kReports, options, std::chrono::seconds(3)));
    // About 50 of the 100 should survive. The wide limits, more than 20 and fewer than 80, only
    // tell dropping about half from dropping nearly nothing or nearly everything.
    EXPECT_GT(received.size(), kReports / 5);
    EXPECT_LT(received.size(), kReports * 4 / 5);
    // Checks for a subsequence with an index that only moves forward. If reports 0 and 2 arrive,
    // the index matches 0, skips 1, matches 2 and stops at 3. A report out of order finds no match
    // ahead and runs the index to the end.
    std::size_t at = 0;
    for (const Arrival& arrival : received) {
        while (at < sent.size() && sent[at].record != arrival.record)
            ++at;
        ASSERT_LT(at, sent.size()) << "a replayed report out of order or not recorded";
        // Steps past the match, so one recorded report cannot account for two arrivals.
        ++at;
    }
}

// partial-all leaves replayed slots out of all-controllers subscriptions as it does simulated
// ones, keeping the first slot the recording has connected: here slot 1, with slot 0 empty.
TEST(Replay, PartialAllKeepsTheFirstRecordedSlot) {
    constexpr std::size_t kReports = 200;
    TemporaryFile file("partial.pcap");
    SimulatorOptions recording;
    // Only slot 0 is emptied; the others keep their defaults, so the recording has further slots
    // that the fault must leave out.
    recording.perSlot[0].model = DeviceModel::None;
    {
        PcapRecorder recorder(file.string());
        runSimulatorSession(recorder, kReports, recording);
    }

    SimulatorOptions options;
    options.replay.file = file.string();
    options.faults = {FaultSpec{FaultKind::PartialAll, 0.0, std::nullopt}};
    NoObserver none;
    // The recording plays in about 0.3 s; the session waits well past its end.
    const std::vector<Arrival> received =
        reportsIn(runSimulatorSession(none, kReports, options, std::chrono::seconds(3)));
    // Counts arrivals by the report's first byte, its slot number. The checked access throws for a
    // slot outside the table instead of writing past it.
    std::array<std::size_t, kSlotCount> bySlot{};
    for (const Arrival& arrival : received)
        ++bySlot.at(arrival.record[0]);
    EXPECT_GT(bySlot[1], 0u);
    EXPECT_EQ(bySlot[0] + bySlot[2] + bySlot[3], 0u);
}

// The whole road with the programs themselves: nem-monitor records a simulator session (capture
// and CSV), nem-sim replays the capture, and a client receives the recorded reports in order
// with the recorded spacing.
TEST(Replay, MonitorRecordingReplayedByNemSimReachesAClientUnchanged) {
    TemporaryFile capture("monitor.pcap");
    const std::string csvPath = (capture.path().parent_path() / "monitor.csv").string();
    // Takes the port from the next line the program prints, so it has to be the first read. Zero
    // stands for failure, as no server listens on port 0.
    const auto portOf = [](ChildProcess& program) -> std::uint16_t {
        const auto line = program.readLine(std::chrono::seconds(30));
        if (!line || line->rfind(':') == std::string::npos)
            return 0;
        return static_cast<std::uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
    };

    std::vector<Arrival> recorded;
    {
        ChildProcess simulator({NEM_SIM_PATH, "--port", "0", "--slot", "1=off", "--slot", "2=off"});
        const std::uint16_t port = portOf(simulator);
        ASSERT_NE(port, 0) << simulator.errorOutput();
        ChildProcess monitor({NEM_MONITOR_PATH, "--server", "127.0.0.1:" + std::to_string(port),
                              "--duration", "2", "--record", capture.string(), "--csv", csvPath});
        // Both files are read only after the monitor has exited, when nothing is still being
        // written to them.
        ASSERT_EQ(monitor.waitForExit(std::chrono::seconds(60)), 0) << monitor.errorOutput();
        const std::string summary = monitor.errorOutput();
        EXPECT_NE(summary.find(" 0 not recorded"), std::string::npos) << summary;
        EXPECT_NE(summary.find("reports to " + csvPath + ", 0 not written"), std::string::npos)
            << summary;
    }
    PcapReader reader(capture.string());
    while (const auto datagram = reader.next())
        if (datagram->size == kPadDataReplySize && std::memcmp(datagram->data, "NEMS", 4) == 0)
            recorded.push_back(
                Arrival{datagram->time, SessionBytes(datagram->data + kRecordOffset,
                                                     datagram->data + datagram->size)});
    ASSERT_GE(recorded.size(), 100u);

    // One CSV row per report the monitor accepted: every recorded one, in the same order.
    std::ifstream csv(csvPath);
    std::string line;
    // Discards the header row, so that row 0 below pairs with recorded report 0.
    std::getline(csv, line);
    std::size_t rows = 0;
    while (std::getline(csv, line)) {
        ASSERT_LT(rows, recorded.size());
        PadReportData report;
        std::memcpy(&report, recorded[rows].record.data(), sizeof report);
        // Cuts out the third field, the packet number. In "a,b,17,x" the second comma is at 3 and
        // the third at 6, so the two characters from 4 are taken: "17".
        const std::size_t second = line.find(',', line.find(',') + 1);
        const std::size_t third = line.find(',', second + 1);
        EXPECT_EQ(line.substr(second + 1, third - second - 1), std::to_string(report.packetNumber));
        ++rows;
    }
    // The loop alone would accept a CSV that ends early; this catches the missing rows.
    EXPECT_EQ(rows, recorded.size());

    ChildProcess replay({NEM_SIM_PATH, "--port", "0", "--replay", capture.string()});
    const std::uint16_t replayPort = portOf(replay);
    ASSERT_NE(replayPort, 0) << replay.errorOutput();
    struct Received {
        std::mutex mutex;
        std::vector<Arrival> reports;
    } received;
    {
        PadClient client;
        client.setCallbacks(&received, nullptr, [](void* userData, const PadReportData* report) {
            auto& into = *static_cast<Received*>(userData);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(report);
            // The time is taken before waiting for the lock, so contention with the polling loop
            // does not distort the spacing. It uses the same unit and epoch as the capture.
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::lock_guard lock(into.mutex);
            into.reports.push_back(
                Arrival{std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                        SessionBytes(bytes, bytes + sizeof *report)});
        });
        client.setPadDataSlots(true, true, true, true);
        client.start(0x7F000001, replayPort);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            {
                std::lock_guard lock(received.mutex);
                if (received.reports.size() >= recorded.size())
                    break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "not every report arrived";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        client.stop();
    }
    std::vector<double> spacingErrors; // milliseconds
    // Each error is the difference between two gaps: 4300 microseconds received against 4000
    // recorded gives 0.3 ms. Start times cancel out, and the median asserted at the end lets a few
    // stalls pass.
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        ASSERT_EQ(received.reports[i].record, recorded[i].record) << "report " << i;
        if (i > 0)
            spacingErrors.push_back(std::fabs(
                static_cast<double>((received.reports[i].time - received.reports[i - 1].time) -
                                    (recorded[i].time - recorded[i - 1].time)) /
                1000.0));
    }
    std::cout << "nem-monitor recording replayed by nem-sim: spacing error median "
              << median(spacingErrors) << " ms, worst "
              << *std::max_element(spacingErrors.begin(), spacingErrors.end()) << " ms\n";
    EXPECT_LT(median(spacingErrors), 20.0);
}

// Speed and loop default to what a plain --replay should give, so a case names them only when its
// arguments change them. For refused cases they are not looked at.
struct ReplayArgumentsCase {
    const char* name;
    std::vector<const char*> arguments; // after the program name
    bool valid;
    double speed = 1.0;
    bool loop = false;
};

class ReplayArguments : public ::testing::TestWithParam<ReplayArgumentsCase> {};

TEST_P(ReplayArguments, ParseOrRefuse) {
    const ReplayArgumentsCase& c = GetParam();
    std::vector<const char*> argv{"nem-sim"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const SimCommandLine line = SimCommandLine::parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.error.empty(), c.valid) << line.error;
    if (c.valid) {
        EXPECT_EQ(line.options.replay.file, "session.pcap");
        EXPECT_EQ(line.options.replay.speed, c.speed);
        EXPECT_EQ(line.options.replay.loop, c.loop);
    }
}

// Covers both ways of giving a value, "--replay=file" and "--replay file". "inf" has its own case
// because common number parsers accept it, so a check for a positive number alone would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReplayArguments,
    ::testing::Values(
        ReplayArgumentsCase{"ReplayAlone", {"--replay", "session.pcap"}, true},
        ReplayArgumentsCase{
            "SpeedAndLoop", {"--replay=session.pcap", "--speed", "2.5", "--loop"}, true, 2.5, true},
        ReplayArgumentsCase{
            "SlowMotion", {"--replay", "session.pcap", "--speed", "0.25"}, true, 0.25},
        ReplayArgumentsCase{
            "SpeedZeroRefused", {"--replay", "session.pcap", "--speed", "0"}, false},
        ReplayArgumentsCase{
            "SpeedNotANumberRefused", {"--replay", "session.pcap", "--speed", "x2"}, false},
        ReplayArgumentsCase{
            "SpeedInfiniteRefused", {"--replay", "session.pcap", "--speed", "inf"}, false},
        ReplayArgumentsCase{"LoopWithoutReplayRefused", {"--loop"}, false},
        ReplayArgumentsCase{"SpeedWithoutReplayRefused", {"--speed", "2"}, false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
