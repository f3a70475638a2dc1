// The client's link statistics and datagram tap on real sockets: discard reasons, the tap's
// addresses and bytes, and snapshots read while a server floods the client.
#include "LoopbackPeer.h"
#include "MessageCrc.h"
#include "PadClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace nem;

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts the port-information replies delivered, so a test can wait for its marker.
struct Markers {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t infos = 0;
    std::size_t reports = 0;

    static void onInfo(void* self, const PadPortInfo*) {
        auto* m = static_cast<Markers*>(self);
        std::lock_guard guard(m->lock);
        ++m->infos;
        m->changed.notify_all();
    }
    static void onData(void* self, const PadReportData*) {
        auto* m = static_cast<Markers*>(self);
        std::lock_guard guard(m->lock);
        ++m->reports;
    }
    std::size_t infosSoFar() {
        std::lock_guard guard(lock);
        return infos;
    }
    bool waitForInfos(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return infos >= count; });
    }
};

PadReportData report(std::uint8_t slot, std::uint32_t packet) {
    PadReportData data{};
    data.slot = slot;
    data.slotState = SlotState::Connected;
    data.packetNumber = packet;
    data.motionTimestamp = 1000U * packet;
    return data;
}

Bytes padData(std::uint8_t slot, std::uint32_t packet) {
    const auto message = buildPadDataReply(1, report(slot, packet));
    return {message.begin(), message.end()};
}

Bytes withPayloadLength(Bytes message, std::uint16_t payloadLength) {
    std::memcpy(message.data() + kPayloadLengthOffset, &payloadLength, sizeof payloadLength);
    message.resize(kHeaderSize + payloadLength);
    sealMessage(message.data());
    return message;
}

class LinkStatisticsLoopback : public testing::Test {
protected:
    void SetUp() override { client.setCallbacks(&markers, &Markers::onInfo, &Markers::onData); }
    void TearDown() override { client.stop(); }
    void startAndWaitForClient() {
        client.start(LoopbackPeer::address(), server.port());
        ASSERT_TRUE(server.waitForCount(1, 5s));
    }
    void send(const Bytes& bytes) { server.reply(bytes.data(), bytes.size()); }
    // Datagrams from one sender on loopback arrive in order: once the marker is delivered,
    // everything sent before it has been judged.
    void flushWithMarker() {
        const std::size_t before = markers.infosSoFar();
        const auto info = buildPortInfoReply(1, PadPortInfo{});
        server.reply(info.data(), info.size());
        ASSERT_TRUE(markers.waitForInfos(before + 1, 5s));
    }

    LoopbackPeer server;
    Markers markers;
    PadClient client;
};

struct DiscardCase {
    const char* name;
    Bytes datagram;
    std::optional<DiscardReason> reason; // nullopt: accepted
    bool fromForeignSender = false;
    std::uint64_t unexpectedVersions = 0;
};

[[maybe_unused]] void PrintTo(const DiscardCase& row, std::ostream* out) {
    *out << row.name;
}

Bytes resealed(Bytes message, std::size_t offset, std::uint8_t value) {
    message[offset] = value;
    sealMessage(message.data());
    return message;
}

Bytes padded(Bytes message, std::size_t size) {
    message.resize(size, 0);
    return message;
}

Bytes truncated(Bytes message, std::size_t size) {
    message.resize(size);
    return message;
}

Bytes flipped(Bytes message, std::size_t offset) {
    message[offset] ^= 0x01;
    return message;
}

class DiscardReasons : public LinkStatisticsLoopback,
                       public testing::WithParamInterface<DiscardCase> {};

// Only slot 0 is requested; each row sends one datagram and expects exactly its own reason.
TEST_P(DiscardReasons, EachDroppedDatagramIsCountedOnceUnderItsReason) {
    const DiscardCase& c = GetParam();
    client.setPadDataSlots(true, false, false, false);
    startAndWaitForClient();
    if (c.fromForeignSender) {
        LoopbackPeer foreign;
        foreign.sendRaw(server.lastSenderPort(), c.datagram);
    } else {
        send(c.datagram);
    }
    flushWithMarker();
    const LinkSnapshot got = client.linkStatistics();
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason) {
        const bool expected = c.reason && static_cast<std::size_t>(*c.reason) == reason;
        EXPECT_EQ(got.discarded[reason], expected ? 1U : 0U)
            << discardReasonName(static_cast<DiscardReason>(reason));
    }
    const bool notRequested = c.reason == DiscardReason::SlotNotRequested;
    EXPECT_EQ(got.perSlot[2].notRequested, notRequested ? 1U : 0U);
    EXPECT_EQ(got.perSlot[0].received, c.reason ? 0U : 1U);
    EXPECT_EQ(got.unexpectedVersion, c.unexpectedVersions);
}

const Bytes kReport = padData(0, 7);

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscardReasons,
    testing::Values(
        DiscardCase{"Accepted", kReport, std::nullopt},
        DiscardCase{"OtherVersionIsAcceptedAndNoted", resealed(kReport, 4, 0xE8), std::nullopt,
                    false, 1},
        DiscardCase{"TooShortForATypedHeader", truncated(kReport, 19), DiscardReason::BadSize},
        // Around the longest datagram judged (1024 bytes): a report padded to it is taken, one
        // byte more is dropped whole, however the system hands over the cut datagram.
        DiscardCase{"PaddedToTheLongestJudged", padded(kReport, 1024), std::nullopt},
        DiscardCase{"OneByteLongerThanTheLongestJudged", padded(kReport, 1025),
                    DiscardReason::BadSize},
        DiscardCase{"LongerThanTheReceiveBuffer", padded(kReport, 1500), DiscardReason::BadSize},
        DiscardCase{"TheLongestUdpDatagram", padded(kReport, 65507), DiscardReason::BadSize},
        DiscardCase{"RequestEchoedBack", resealed(kReport, 3, 'C'), DiscardReason::WrongMagic},
        DiscardCase{"LengthBeyondTheDatagram", truncated(kReport, 99), DiscardReason::WrongLength},
        DiscardCase{"ReportPayloadTooSmall", withPayloadLength(kReport, 83),
                    DiscardReason::WrongLength},
        DiscardCase{"PortInfoPayloadTooSmall",
                    withPayloadLength(resealed(kReport, kMessageTypeOffset, 0x01), 15),
                    DiscardReason::WrongLength},
        DiscardCase{"OneBitOfTheRecordChanged", flipped(kReport, 60), DiscardReason::BadCrc},
        DiscardCase{"UnknownMessageType", resealed(kReport, kMessageTypeOffset, 0x03),
                    DiscardReason::UnknownType},
        DiscardCase{"ReportForASlotNotRequested", padData(2, 7), DiscardReason::SlotNotRequested},
        DiscardCase{"ValidReportFromAForeignSender", kReport, DiscardReason::ForeignSender, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LinkStatisticsLoopback, ReportsAreCountedPerSlotAndStartClearsThem) {
    client.setPadDataSlots(true, true, false, false);
    startAndWaitForClient();
    for (const std::uint32_t packet : {1U, 2U, 4U, 3U, 3U})
        send(padData(1, packet));
    flushWithMarker();
    const SlotLinkSnapshot slot1 = client.linkStatistics().perSlot[1];
    EXPECT_EQ(slot1.received, 5U);
    EXPECT_EQ(slot1.lost, 0U);
    EXPECT_EQ(slot1.reordered, 1U);
    EXPECT_EQ(slot1.duplicated, 1U);
    EXPECT_EQ(slot1.lastPacketNumber, 3U);
    EXPECT_EQ(client.linkStatistics().perSlot[0].received, 0U);

    client.start(LoopbackPeer::address(), server.port());
    EXPECT_EQ(client.linkStatistics().perSlot[1].received, 0U) << "a new run counts from zero";
    EXPECT_EQ(client.linkStatistics().perSlot[1].reordered, 0U);
}

// Keeps a copy of every datagram the tap shows.
struct Recorder : DatagramObserver {
    struct Seen {
        DatagramEvent event;
        Bytes bytes;
    };
    std::mutex lock;
    std::vector<Seen> seen;

    void onDatagram(const DatagramEvent& event) noexcept override {
        std::lock_guard guard(lock);
        seen.push_back({event, Bytes(event.data, event.data + event.size)});
    }
};

std::int64_t nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(LinkStatisticsLoopback, ObserverSeesEverySentAndReceivedDatagramWithItsEndpoints) {
    Recorder recorder;
    client.setDatagramObserver(&recorder);
    client.setPadDataSlots(true, false, false, false);
    const std::int64_t before = nowMicroseconds();
    startAndWaitForClient();
    ASSERT_TRUE(server.waitForCount(2, 5s)) << "port information and data requests";
    const std::uint16_t clientPort = server.lastSenderPort();

    LoopbackPeer foreign;
    const std::vector<Bytes> fromServer{kReport, flipped(kReport, 30), padded(kReport, 1500)};
    for (const Bytes& datagram : fromServer)
        send(datagram);
    foreign.sendRaw(clientPort, kReport);
    flushWithMarker();
    client.stop(); // no tap call after this
    const std::int64_t after = nowMicroseconds();

    const std::uint32_t loopback = LoopbackPeer::address();
    std::vector<Recorder::Seen> sent;
    std::vector<Recorder::Seen> received;
    for (const auto& s : recorder.seen) {
        EXPECT_GE(s.event.time, before);
        EXPECT_LE(s.event.time, after);
        (s.event.direction == DatagramDirection::Sent ? sent : received).push_back(s);
    }

    // Every request the server got, in order, as the client sent it: from the address the route
    // uses, not the wildcard the socket is bound to.
    const auto requests = server.received();
    ASSERT_GE(sent.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, requests[i].bytes);
        EXPECT_EQ(sent[i].event.sourceAddress, loopback);
        EXPECT_EQ(sent[i].event.sourcePort, clientPort);
        EXPECT_EQ(sent[i].event.destinationAddress, loopback);
        EXPECT_EQ(sent[i].event.destinationPort, server.port());
    }

    // Accepted, discarded, oversized (the bytes kept) and foreign, then the marker.
    ASSERT_EQ(received.size(), 5U);
    const std::vector<Bytes> expectedBytes{kReport, fromServer[1], truncated(fromServer[2], 1024),
                                           kReport};
    for (std::size_t i = 0; i < expectedBytes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].bytes, expectedBytes[i]);
        EXPECT_EQ(received[i].event.sourceAddress, loopback);
        EXPECT_EQ(received[i].event.sourcePort, i == 3 ? foreign.port() : server.port());
        EXPECT_EQ(received[i].event.destinationAddress, loopback);
        EXPECT_EQ(received[i].event.destinationPort, clientPort);
    }
    EXPECT_EQ(received[4].bytes.size(), kPortInfoReplySize);

    // Removed: the next run shows nothing.
    recorder.seen.clear();
    client.setDatagramObserver(nullptr);
    server.clear(); // the new run has a new port
    startAndWaitForClient();
    send(kReport);
    flushWithMarker();
    client.stop();
    EXPECT_TRUE(recorder.seen.empty());
}

// Reads snapshots on two threads while the server floods slot 0 with numbered reports. Every
// snapshot must be one moment's state: loopback neither reorders nor duplicates, so what arrived
// plus what was lost always covers exactly the numbers up to the last one.
TEST_F(LinkStatisticsLoopback, SnapshotsStayConsistentUnderFlood) {
    client.setPadDataSlots(true, false, false, false);
    startAndWaitForClient();
    std::atomic<bool> flooding{true};
    std::atomic<std::uint64_t> snapshotsRead{0};
    auto reader = [&] {
        std::uint64_t lastReceived = 0;
        while (flooding) {
            const SlotLinkSnapshot slot = client.linkStatistics().perSlot[0];
            if (slot.received > 0) {
                EXPECT_EQ(slot.received + slot.lost, std::uint64_t{slot.lastPacketNumber} + 1);
            }
            EXPECT_GE(slot.received, lastReceived);
            EXPECT_EQ(slot.duplicated + slot.reordered + slot.restarts, 0U);
            lastReceived = slot.received;
            ++snapshotsRead;
        }
    };
    std::thread reader1(reader);
    std::thread reader2(reader);

    constexpr std::uint32_t kReports = 30000;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::uint32_t sent = 0;
    while (sent < kReports && std::chrono::steady_clock::now() < deadline)
        send(padData(0, sent++));
    // A full receive queue drops datagrams, markers too: send them until one gets through.
    const std::size_t markersBefore = markers.infosSoFar();
    const auto info = buildPortInfoReply(1, PadPortInfo{});
    do
        server.reply(info.data(), info.size());
    while (!markers.waitForInfos(markersBefore + 1, 200ms) &&
           std::chrono::steady_clock::now() < deadline + 10s);
    flooding = false;
    reader1.join();
    reader2.join();

    const SlotLinkSnapshot slot = client.linkStatistics().perSlot[0];
    EXPECT_GT(snapshotsRead.load(), 0U);
    EXPECT_GT(slot.received, 0U);
    EXPECT_LT(slot.lastPacketNumber, sent);
    EXPECT_EQ(slot.received + slot.lost, std::uint64_t{slot.lastPacketNumber} + 1);
    EXPECT_GT(slot.arrivalRate, 0.0);
    std::printf("flood: %u sent, %llu received, %llu lost, %llu snapshots read\n", sent,
                static_cast<unsigned long long>(slot.received),
                static_cast<unsigned long long>(slot.lost),
                static_cast<unsigned long long>(snapshotsRead.load()));
}

} // namespace

namespace {

// Holds the client's I/O thread in its first report's callback until released.
struct HeldCallback {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::size_t reports = 0;

    static void onData(void* self, const PadReportData*) {
        auto* held = static_cast<HeldCallback*>(self);
        std::unique_lock guard(held->lock);
        ++held->reports;
        held->entered = true;
        held->changed.notify_all();
        held->changed.wait(guard, [&] { return held->released; });
    }
    bool waitUntilEntered(std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return entered; });
    }
    void release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    bool waitForReports(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return reports >= count; });
    }
};

} // namespace

TEST(LinkStatisticsArrival, ArrivalTimesAreWhenTheKernelReceivedNotWhenTheClientGotToThem) {
#if !defined(__linux__)
    GTEST_SKIP() << "the kernel stamps arrivals on Linux only";
#endif
    LoopbackPeer server;
    HeldCallback held;
    PadClient client;
    client.setCallbacks(&held, nullptr, &HeldCallback::onData);
    client.setPadDataSlots(true, false, false, false);
    client.start(LoopbackPeer::address(), server.port());
    ASSERT_TRUE(server.waitForCount(1, 5s));
    // Each send's moment lies between the clock read before and after it; a loaded machine may
    // stretch that, and the allowance below grows with it.
    std::vector<double> sentAt; // microseconds, the middle of each send
    double uncertainty = 500.0; // microseconds
    const auto sendReport = [&](std::uint32_t packet) {
        const Bytes report = padData(0, packet);
        const auto before = std::chrono::steady_clock::now();
        server.reply(report.data(), report.size());
        const auto after = std::chrono::steady_clock::now();
        const auto since = [](auto moment) {
            return std::chrono::duration<double, std::micro>(moment.time_since_epoch()).count();
        };
        sentAt.push_back((since(before) + since(after)) / 2.0);
        uncertainty += since(after) - since(before);
    };
    sendReport(1);
    ASSERT_TRUE(held.waitUntilEntered(5s));
    // Sent about 20 ms apart while the client is busy: it takes them all at once afterwards.
    constexpr std::uint32_t spacedReports = 5;
    for (std::uint32_t packet = 2; packet < 2 + spacedReports; ++packet) {
        std::this_thread::sleep_for(20ms);
        sendReport(packet);
    }
    held.release();
    ASSERT_TRUE(held.waitForReports(1 + spacedReports, 5s));
    const SlotLinkSnapshot slot = client.linkStatistics().perSlot[0];
    client.stop();
    EXPECT_EQ(slot.received, 1 + spacedReports);

    // The figures of the moments the reports were sent, as the statistics compute them.
    std::vector<double> intervals;
    for (std::size_t i = 1; i < sentAt.size(); ++i)
        intervals.push_back(sentAt[i] - sentAt[i - 1]);
    double sum = 0.0;
    for (const double interval : intervals)
        sum += interval;
    const double mean = sum / static_cast<double>(intervals.size());
    double deviationSum = 0.0;
    for (const double interval : intervals)
        deviationSum += std::abs(interval - mean);
    const double sentRate = static_cast<double>(intervals.size()) * 1e6 / sum;
    const double sentDeviation = deviationSum / static_cast<double>(intervals.size());
    // Stamped by the kernel, the arrivals follow the sends. Taken when the client got to them,
    // the first interval would hold the whole wait and the others nearly none: a deviation of
    // some 30 ms instead of the sends' own.
    ASSERT_GT(slot.arrivalRate, 0.0);
    EXPECT_NEAR(1e6 / slot.arrivalRate, 1e6 / sentRate, uncertainty)
        << "mean interval between arrivals, microseconds";
    EXPECT_NEAR(slot.jitterMeanDeviation, sentDeviation, 2.0 * uncertainty)
        << "arrival times taken when the client handled the reports, not when they came";
}
