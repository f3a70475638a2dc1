// The recorder, fed datagram events directly and as the tap of real loopback sessions: what it
// writes is a capture any reader opens, with the real addresses, ports, times and bytes; a writer
// that falls behind loses datagrams only by counting them; a killed recorder leaves a file
// readable up to its last whole packet.

#include "PcapRecorder.h"
#include "CaptureFiles.h"
#include "Ipv4Udp.h"
#include "Messages.h"
#include "PadClient.h"
#include "PcapReader.h"
#include "SimulatorSession.h"
#include "SimulatorTally.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace nem;

using namespace std::chrono_literals;

namespace {

struct Sample {
    DatagramEvent event;
    Bytes bytes;
};

Sample sample(DatagramDirection direction, Bytes bytes, std::int64_t time) {
    const bool sent = direction == DatagramDirection::Sent;
    DatagramEvent event{direction,
                        sent ? 0x0A000005u : 0x7F000001u,
                        sent ? std::uint16_t{51000} : std::uint16_t{26760},
                        sent ? 0x7F000001u : 0x0A000005u,
                        sent ? std::uint16_t{26760} : std::uint16_t{51000},
                        time,
                        nullptr,
                        bytes.size()};
    return Sample{event, std::move(bytes)};
}

void observe(PcapRecorder& recorder, const Sample& s) {
    DatagramEvent event = s.event;
    event.data = s.bytes.data();
    recorder.onDatagram(event);
}

// Reads a capture with libpcap itself, independently of PcapReader.
struct RawRecord {
    pcap_pkthdr header;
    Bytes packet;
};

std::vector<RawRecord> readWithLibpcap(const std::string& path, int* linkType) {
    char error[PCAP_ERRBUF_SIZE];
    std::unique_ptr<pcap_t, decltype(&pcap_close)> pcap(pcap_open_offline(path.c_str(), error),
                                                        &pcap_close);
    if (!pcap)
        throw std::runtime_error(error);
    *linkType = pcap_datalink(pcap.get());
    std::vector<RawRecord> records;
    pcap_pkthdr* header;
    const u_char* data;
    while (pcap_next_ex(pcap.get(), &header, &data) == 1)
        records.push_back({*header, Bytes(data, data + header->caplen)});
    return records;
}

TEST(PcapRecorder, WritesRawIpv4PacketsWithRealAddressesPortsTimesAndValidChecksums) {
    TemporaryFile file("session.pcap");
    Bytes request(28, 0);
    std::memcpy(request.data(), "NEMC", 4);
    const std::vector<Sample> samples{
        sample(DatagramDirection::Sent, request, 1'700'000'000'000'001),
        sample(DatagramDirection::Received, nemReport(1, 41), 1'700'000'000'250'000),
        // An odd length exercises the checksum's padding byte.
        sample(DatagramDirection::Received, Bytes(101, 0x5A), 1'700'000'001'999'999),
        sample(DatagramDirection::Received, Bytes(PcapRecorder::kMaxStoredBytes, 0xA5),
               1'700'000'002'000'000),
    };
    {
        PcapRecorder recorder(file.string());
        for (const Sample& s : samples)
            observe(recorder, s);
        recorder.close();
        EXPECT_EQ(recorder.recordedCount(), samples.size());
        EXPECT_EQ(recorder.notRecordedCount(), 0u);
    }

    int linkType = 0;
    const std::vector<RawRecord> records = readWithLibpcap(file.string(), &linkType);
    EXPECT_EQ(linkType, DLT_RAW);
    ASSERT_EQ(records.size(), samples.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const RawRecord& record = records[i];
        const DatagramEvent& event = samples[i].event;
        EXPECT_EQ(record.header.ts.tv_sec * 1'000'000 + record.header.ts.tv_usec, event.time);
        EXPECT_EQ(record.header.len, kIpv4UdpHeaderSize + event.size);
        // Both checksums sum to all ones over what they cover (the UDP one with its
        // pseudo-header), which is how a receiver checks them.
        const std::uint8_t* ip = record.packet.data();
        EXPECT_EQ(onesComplementSum(ip, kIpv4HeaderSize, 0), 0xFFFFu);
        const std::uint32_t udpLength = static_cast<std::uint32_t>(kUdpHeaderSize + event.size);
        std::uint32_t sum = onesComplementSum(ip + 12, 8, 17 + udpLength);
        sum = onesComplementSum(ip + kIpv4HeaderSize, udpLength, sum);
        EXPECT_EQ(sum, 0xFFFFu);
    }

    PcapReader reader(file.string());
    std::size_t nem = 0;
    while (const auto datagram = reader.next()) {
        // The two datagrams without a NEM header are skipped; the others come back whole.
        const Sample& s = samples[nem == 0 ? 0 : 1];
        ++nem;
        EXPECT_EQ(Bytes(datagram->data, datagram->data + datagram->size), s.bytes);
        EXPECT_EQ(datagram->time, s.event.time);
        EXPECT_EQ(datagram->endpoints.sourceAddress, s.event.sourceAddress);
        EXPECT_EQ(datagram->endpoints.sourcePort, s.event.sourcePort);
        EXPECT_EQ(datagram->endpoints.destinationAddress, s.event.destinationAddress);
        EXPECT_EQ(datagram->endpoints.destinationPort, s.event.destinationPort);
    }
    EXPECT_EQ(nem, 2u);
    EXPECT_EQ(reader.skipped(CaptureSkip::NotNem), 2u);
    EXPECT_FALSE(reader.cutShort());
}

TEST(PcapRecorder, DatagramLongerThanAQueueSlotIsCutWithItsRealLengthKept) {
    TemporaryFile file("long.pcap");
    const Sample s =
        sample(DatagramDirection::Received, Bytes(PcapRecorder::kMaxStoredBytes + 500, 0x11),
               1'700'000'000'000'000);
    {
        PcapRecorder recorder(file.string());
        observe(recorder, s);
    }
    int linkType = 0;
    const std::vector<RawRecord> records = readWithLibpcap(file.string(), &linkType);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].header.caplen, kIpv4UdpHeaderSize + PcapRecorder::kMaxStoredBytes);
    EXPECT_EQ(records[0].header.len, kIpv4UdpHeaderSize + s.bytes.size());
    // The checksum cannot cover bytes that were not kept: zero says "not computed".
    EXPECT_EQ(records[0].packet[26], 0);
    EXPECT_EQ(records[0].packet[27], 0);
}

TEST(PcapRecorder, DatagramsBeyondAFullQueueAreCountedNeverLostSilently) {
    TemporaryFile file("behind.pcap");
    PcapRecorder recorder(file.string(), 4);
    const Sample s = sample(DatagramDirection::Received, nemReport(0, 1), 1'700'000'000'000'000);
    // Far faster than a writer that sleeps when idle can drain four places; keep going until
    // the queue has overflowed at least once, however fast the machine.
    std::uint64_t observed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (recorder.notRecordedCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 1000; ++i)
            observe(recorder, s);
        observed += 1000;
    }
    recorder.close();
    EXPECT_GT(recorder.notRecordedCount(), 0u);
    EXPECT_EQ(recorder.recordedCount() + recorder.notRecordedCount(), observed);

    // After close nothing more is written, and each late datagram is counted too.
    observe(recorder, s);
    EXPECT_EQ(recorder.recordedCount() + recorder.notRecordedCount(), observed + 1);

    PcapReader reader(file.string());
    std::uint64_t inFile = 0;
    while (reader.next())
        ++inFile;
    EXPECT_EQ(inFile, recorder.recordedCount());
}

TEST(PcapRecorder, UnwritablePathIsRefusedWithItsReason) {
    TemporaryFile file("x.pcap");
    const std::string path = (file.path().parent_path() / "no-such-folder" / "x.pcap").string();
    try {
        PcapRecorder recorder(path);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-folder"), std::string::npos)
            << error.what();
    }
}

// A child records numbered datagrams until it is killed; the file must hold them in order, with
// nothing but possibly one partial packet after the last whole one.
TEST(PcapRecorder, KilledRecorderLeavesFileReadableUpToItsLastWholePacket) {
    TemporaryFile file("killed.pcap");
    ChildProcess child({RECORD_CHILD_PATH, file.string()});
    ASSERT_TRUE(child.readLine(30s)) << "the child did not start recording";

    // Wait until the file visibly grows with flushed packets, then kill without warning.
    std::uint64_t seenBeforeKill = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (seenBeforeKill < 200 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        PcapReader reader(file.string());
        seenBeforeKill = 0;
        while (reader.next())
            ++seenBeforeKill;
    }
    ASSERT_GE(seenBeforeKill, 200u);
    child.signal(SIGKILL);
    ASSERT_TRUE(child.waitForExit(30s));

    PcapReader reader(file.string());
    std::uint32_t expected = 0;
    while (const auto datagram = reader.next()) {
        PadReportData report;
        ASSERT_EQ(datagram->size, kPadDataReplySize);
        std::memcpy(&report, datagram->data + 20, sizeof report);
        ASSERT_EQ(report.packetNumber, expected) << "packets must be whole and in order";
        ++expected;
    }
    EXPECT_GE(expected, seenBeforeKill);
    EXPECT_EQ(reader.skippedTotal(), 0u);
}

// A live session with the simulator, recorded and read back: every datagram in the order it was
// observed, with its time, addresses, ports and bytes, and the reports exactly as the simulator
// built them.
TEST(PcapRecorder, LiveSimulatorSessionReadsBackAsObserved) {
    TemporaryFile file("live.pcap");
    SessionLog log;
    {
        PcapRecorder recorder(file.string());
        log = runSimulatorSession(recorder, 300);
        recorder.close();
        EXPECT_EQ(recorder.notRecordedCount(), 0u);
        EXPECT_EQ(recorder.recordedCount(), log.datagrams.size());
    }
    ASSERT_GE(log.datagrams.size(), 300u);

    PcapReader reader(file.string());
    std::size_t i = 0;
    std::size_t reports = 0;
    while (const auto datagram = reader.next()) {
        ASSERT_LT(i, log.datagrams.size());
        const ObservedDatagram& observed = log.datagrams[i++];
        SCOPED_TRACE(i);
        ASSERT_EQ(Bytes(datagram->data, datagram->data + datagram->size), observed.bytes);
        EXPECT_EQ(datagram->time, observed.time);
        EXPECT_EQ(datagram->endpoints.sourceAddress, observed.sourceAddress);
        EXPECT_EQ(datagram->endpoints.sourcePort, observed.sourcePort);
        EXPECT_EQ(datagram->endpoints.destinationAddress, observed.destinationAddress);
        EXPECT_EQ(datagram->endpoints.destinationPort, observed.destinationPort);
        if (datagram->size == kPadDataReplySize &&
            observed.direction == DatagramDirection::Received) {
            PadReportData report;
            std::memcpy(&report, datagram->data + kRecordOffset, sizeof report);
            // The simulator built this very report (slot and packet number name it).
            const auto built =
                std::find_if(log.reportsSent.begin(), log.reportsSent.end(), [&](const auto& r) {
                    return r.slot == report.slot && r.packetNumber == report.packetNumber;
                });
            ASSERT_NE(built, log.reportsSent.end());
            EXPECT_EQ(std::memcmp(&*built, &report, sizeof report), 0);
            ++reports;
        }
    }
    EXPECT_EQ(i, log.datagrams.size());
    EXPECT_GE(reports, 300u);
    EXPECT_EQ(reader.skippedTotal(), 0u);
    EXPECT_FALSE(reader.cutShort());
}

// The recorder as the client's own tap: a PadClient against the simulator on loopback. Every
// report the simulator built reaches the capture unchanged and in order, the client's requests are
// there as it sent them, and what the client delivered is exactly the captured reports.
TEST(PcapRecorder, RecordsAPadClientSessionWithTheSimulator) {
    std::mutex mutex;
    std::vector<PadReportData> built, delivered;
    SimulatorTally tally;
    SimulatorOptions options;
    options.port = 0;
    options.observer = &tally;
    NemSimulator simulator(options);
    for (std::uint8_t slot = 0; slot < kSlotCount; ++slot)
        simulator.setReportModifier(slot, [&](PadReportData& report) {
            std::lock_guard lock(mutex);
            built.push_back(report);
        });
    simulator.start();
    const std::uint16_t serverPort = simulator.localPort();

    TemporaryFile file("client.pcap");
    PcapRecorder recorder(file.string());
    {
        PadClient client;
        client.setDatagramObserver(&recorder);
        client.setCallbacks(&delivered, nullptr, [](void* userData, const PadReportData* report) {
            // Only the I/O thread appends; the test reads after stop has joined it.
            static_cast<std::vector<PadReportData>*>(userData)->push_back(*report);
        });
        client.setPadDataSlots(true, true, true, true);
        client.start(0x7F000001, serverPort);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (tally.reportsSent(0) < 300 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        client.stop();
    }
    simulator.stop();
    recorder.close();
    EXPECT_EQ(recorder.notRecordedCount(), 0u);
    ASSERT_GE(delivered.size(), 300u);

    PcapReader reader(file.string());
    std::vector<PadReportData> captured;
    std::size_t requests = 0;
    while (const auto datagram = reader.next()) {
        if (std::memcmp(datagram->data, "NEMC", 4) == 0) {
            ++requests;
            EXPECT_TRUE(parseRequest(datagram->data, datagram->size));
            EXPECT_EQ(datagram->endpoints.destinationPort, serverPort);
            EXPECT_EQ(datagram->endpoints.destinationAddress, 0x7F000001u);
            continue;
        }
        EXPECT_EQ(datagram->endpoints.sourcePort, serverPort);
        EXPECT_EQ(datagram->endpoints.sourceAddress, 0x7F000001u);
        if (datagram->size == kPadDataReplySize) {
            PadReportData report;
            std::memcpy(&report, datagram->data + kRecordOffset, sizeof report);
            captured.push_back(report);
        }
    }
    EXPECT_GE(requests, 2u); // port information and all controllers, at least once
    ASSERT_EQ(captured.size(), delivered.size());
    for (std::size_t i = 0; i < captured.size(); ++i) {
        ASSERT_EQ(std::memcmp(&captured[i], &delivered[i], sizeof(PadReportData)), 0) << i;
        const auto source = std::find_if(built.begin(), built.end(), [&](const auto& r) {
            return r.slot == captured[i].slot && r.packetNumber == captured[i].packetNumber;
        });
        ASSERT_NE(source, built.end()) << i;
        ASSERT_EQ(std::memcmp(&*source, &captured[i], sizeof(PadReportData)), 0) << i;
    }
}

} // namespace
