#include "PadClient.h"
#include "LoopbackPeer.h"
#include "ReceiveBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace nem;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Collects what the client delivers; flags any delivery made after stop has returned.
struct Deliveries {
    // Guards infos and reports, which callbacks fill while the test reads them. The two atomics
    // stay outside it, so a callback can judge its lateness without waiting for the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PadPortInfo> infos;
    std::vector<PadReportData> reports;
    std::atomic<bool> stopReturned{false};
    std::atomic<int> lateCallbacks{0};

    static void onInfo(void* self, const PadPortInfo* info) {
        auto* d = static_cast<Deliveries*>(self);
        // Lateness is judged on entry, before the lock: time spent waiting for a test that holds
        // the lock must not turn a timely callback into a late one.
        if (d->stopReturned)
            ++d->lateCallbacks;
        std::lock_guard guard(d->lock);
        // Stores a copy of the struct, so the test can look at it long after the callback has
        // returned.
        d->infos.push_back(*info);
        d->changed.notify_all();
    }
    static void onData(void* self, const PadReportData* report) {
        auto* d = static_cast<Deliveries*>(self);
        if (d->stopReturned)
            ++d->lateCallbacks;
        std::lock_guard guard(d->lock);
        d->reports.push_back(*report);
        d->changed.notify_all();
    }
    // Count is the total since this object was made, not the number of new arrivals; a caller
    // waiting for one more has to add it to the size it saw before. Returns false if the timeout
    // passes first.
    bool waitForInfos(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return infos.size() >= count; });
    }
    std::vector<PadReportData> reportsSoFar() {
        std::lock_guard guard(lock);
        return reports;
    }
};

bool isPortInfo(const PeerDatagram& r) {
    return r.parsed && r.parsed->type == MessageType::PortInfo;
}
bool isPadData(const PeerDatagram& r) {
    return r.parsed && r.parsed->type == MessageType::PadData;
}

std::vector<PeerDatagram> only(const std::vector<PeerDatagram>& all,
                               bool (*keep)(const PeerDatagram&)) {
    std::vector<PeerDatagram> kept;
    for (const auto& request : all)
        if (keep(request))
            kept.push_back(request);
    return kept;
}

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

const MacAddress kMacA{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const MacAddress kMacB{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x01};

// Fields not set here start out zero, so two calls with the same arguments give equal reports.
// PadDataFilter uses this to build its expected value.
PadReportData report(std::uint8_t slot, const MacAddress& mac, std::uint32_t packet) {
    PadReportData data{};
    data.slot = slot;
    data.slotState = SlotState::Connected;
    std::memcpy(data.macAddress, mac.data(), 6);
    data.packetNumber = packet;
    return data;
}

class PadClientTest : public testing::Test {
protected:
    void SetUp() override {
        client.setCallbacks(&deliveries, &Deliveries::onInfo, &Deliveries::onData);
    }
    void TearDown() override {
        client.stop();
        deliveries.stopReturned = true;
        EXPECT_EQ(deliveries.lateCallbacks, 0);
    }
    void startClient() { client.start(LoopbackPeer::address(), server.port()); }
    // Waits for the first request of a run, so the server knows where the client is.
    void startAndWaitForClient() {
        startClient();
        ASSERT_TRUE(server.waitForCount(1, 3s));
    }
    void sendReport(const PadReportData& data) {
        const auto message = buildPadDataReply(1, data);
        server.reply(message.data(), message.size());
    }
    void sendInfo(std::uint8_t slot) {
        PadPortInfo info{};
        info.slot = slot;
        const auto message = buildPortInfoReply(1, info);
        server.reply(message.data(), message.size());
    }
    // Datagrams from one sender on loopback arrive in order: once this marker is delivered,
    // everything sent before it has been judged.
    void flushWithMarker() {
        std::size_t before;
        {
            std::lock_guard guard(deliveries.lock);
            before = deliveries.infos.size();
        }
        sendInfo(3);
        ASSERT_TRUE(deliveries.waitForInfos(before + 1, 3s));
    }

    LoopbackPeer server;
    Deliveries deliveries;
    PadClient client;
};

TEST_F(PadClientTest, NewClientSendsPortInfoForAllSlotsEverySecondAndNoDataRequest) {
    startClient();
    ASSERT_TRUE(
        server.waitFor([](const auto& got) { return only(got, isPortInfo).size() >= 4; }, 6s));
    const auto all = server.received();
    const auto infos = only(all, isPortInfo);
    EXPECT_TRUE(only(all, isPadData).empty());
    EXPECT_EQ(only(all, isPortInfo).size(), all.size()) << "nothing but valid requests";
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const ParsedRequest& request = *infos[i].parsed;
        EXPECT_EQ(request.portCount, 4U);
        EXPECT_EQ(request.slotList, (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
        EXPECT_EQ(infos[i].bytes.size(), 28U);
        EXPECT_EQ(request.clientId, infos[0].parsed->clientId) << "one id for the whole run";
        if (i > 0) {
            // One second plus sending time; wide bounds for a loaded two-core machine.
            const double gap = secondsBetween(infos[i - 1].arrival, infos[i].arrival);
            EXPECT_GT(gap, 0.9);
            EXPECT_LT(gap, 1.6);
        }
    }
}

TEST_F(PadClientTest, DataCycleSendsSlotsInOrderThenMacsOrOneRequestForAll) {
    client.setPadDataSlots(true, false, true, false);
    client.addMacAddress(kMacA.data());
    startClient();
    ASSERT_TRUE(
        server.waitFor([](const auto& got) { return only(got, isPadData).size() >= 6; }, 5s));
    const auto data = only(server.received(), isPadData);
    for (std::size_t cycle = 0; cycle < 2; ++cycle) {
        const auto& slot0 = *data[cycle * 3].parsed;
        const auto& slot2 = *data[cycle * 3 + 1].parsed;
        const auto& byMac = *data[cycle * 3 + 2].parsed;
        EXPECT_EQ(slot0.mode, RequestMode::BySlot);
        EXPECT_EQ(slot0.slotIndex, 0);
        EXPECT_EQ(slot0.mac, MacAddress{});
        EXPECT_EQ(slot2.mode, RequestMode::BySlot);
        EXPECT_EQ(slot2.slotIndex, 2);
        EXPECT_EQ(byMac.mode, RequestMode::ByMac);
        EXPECT_EQ(byMac.slotIndex, 0);
        EXPECT_EQ(byMac.mac, kMacA);
    }
    // The port-information request of a cycle goes out before its data requests.
    const auto all = server.received();
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(isPortInfo(all.front()));

    server.clear();
    client.setPadDataSlots(true, true, true, true);
    ASSERT_TRUE(server.waitFor([](const auto& got) { return !only(got, isPadData).empty(); }, 1s));
    std::this_thread::sleep_for(600ms);
    const auto afterChange = only(server.received(), isPadData);
    ASSERT_EQ(afterChange.size(), 1U) << "all four slots collapse to one request";
    EXPECT_EQ(afterChange[0].parsed->mode, RequestMode::AllControllers);
    EXPECT_EQ(afterChange[0].parsed->slotIndex, 0);
    EXPECT_EQ(afterChange[0].parsed->mac, MacAddress{});
}

TEST_F(PadClientTest, ChangeWhileRunningSendsAtOnceAndRestartsTheCycle) {
    startClient();
    ASSERT_TRUE(server.waitForCount(1, 3s));
    std::this_thread::sleep_for(400ms); // well inside the first cycle
    server.clear();
    const auto changed = Clock::now();
    client.setPadDataSlots(false, true, false, false);
    ASSERT_TRUE(
        server.waitFor([](const auto& got) { return only(got, isPadData).size() >= 2; }, 4s));
    const auto data = only(server.received(), isPadData);
    EXPECT_LT(secondsBetween(changed, data[0].arrival), 0.5) << "sent immediately";
    EXPECT_EQ(data[0].parsed->slotIndex, 1);
    const double next = secondsBetween(data[0].arrival, data[1].arrival);
    EXPECT_GT(next, 0.9) << "the cycle counts again from the change";
    EXPECT_LT(next, 1.6);

    server.clear();
    client.setPortInfoSlots(false, false, true, false);
    ASSERT_TRUE(server.waitFor([](const auto& got) { return !only(got, isPortInfo).empty(); }, 1s));
    const auto info = only(server.received(), isPortInfo).front();
    EXPECT_EQ(info.parsed->portCount, 1U);
    EXPECT_EQ(info.parsed->slotList, (std::array<std::uint8_t, 4>{2, 0, 0, 0}));
}

TEST_F(PadClientTest, ChangesWhileStoppedWaitForTheNextStartAndSendOnce) {
    startAndWaitForClient();
    client.stop();
    server.clear();
    client.setPadDataSlots(false, false, false, true);
    client.addMacAddress(kMacB.data());
    client.setPortInfoSlots(true, false, false, false);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server.received().empty());

    startClient();
    ASSERT_TRUE(server.waitForCount(3, 3s));
    std::this_thread::sleep_for(500ms); // any duplicate of the first cycle would be here by now
    const auto all = server.received();
    ASSERT_EQ(all.size(), 3U) << "exactly one cycle at start";
    EXPECT_TRUE(isPortInfo(all[0]));
    EXPECT_EQ(all[0].parsed->portCount, 1U);
    EXPECT_EQ(all[1].parsed->slotIndex, 3);
    EXPECT_EQ(all[2].parsed->mac, kMacB);
}

TEST_F(PadClientTest, DuplicateMacAndRemovingUnknownMacChangeNothing) {
    client.addMacAddress(kMacA.data());
    startAndWaitForClient();
    ASSERT_TRUE(server.waitFor([](const auto& got) { return !only(got, isPadData).empty(); }, 2s));
    server.clear();
    client.addMacAddress(kMacA.data());
    client.removeMacAddress(kMacB.data());
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(only(server.received(), isPadData).empty()) << "no restart for a known MAC";
    ASSERT_TRUE(server.waitFor([](const auto& got) { return !only(got, isPadData).empty(); }, 2s));
    EXPECT_EQ(only(server.received(), isPadData).size(), 1U) << "the list still holds one MAC";

    // Removing does not restart the cycle; the next one leaves the MAC out.
    client.removeMacAddress(kMacA.data());
    server.clear();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(only(server.received(), isPadData).empty());
    EXPECT_FALSE(only(server.received(), isPortInfo).empty());
}

// The slots and macs are what the client asks for; reportSlot and reportMac describe the one
// report the server then sends; delivered says whether it should reach the callback.
struct FilterCase {
    const char* name;
    SlotFlags slots;
    std::vector<MacAddress> macs;
    std::uint8_t reportSlot;
    MacAddress reportMac;
    bool delivered;
};

// Rows print as their names in test output.
[[maybe_unused]] void PrintTo(const FilterCase& row, std::ostream* out) {
    *out << row.name;
}

// Combines the client fixture with table rows, so each row gets a fresh server and client.
class PadDataFilter : public PadClientTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(PadDataFilter, DeliversOnlyWantedReports) {
    const FilterCase& c = GetParam();
    client.setPadDataSlots(c.slots[0], c.slots[1], c.slots[2], c.slots[3]);
    for (const auto& mac : c.macs)
        client.addMacAddress(mac.data());
    startAndWaitForClient();
    sendReport(report(c.reportSlot, c.reportMac, 77));
    // Makes a missing report conclusive: the marker was sent after it, so once the marker is in,
    // the report has been either delivered or dropped, with no need for a fixed sleep.
    flushWithMarker();
    const auto reports = deliveries.reportsSoFar();
    ASSERT_EQ(reports.size(), c.delivered ? 1U : 0U);
    if (c.delivered) {
        const PadReportData expected = report(c.reportSlot, c.reportMac, 77);
        // Compares the whole struct, so the fields left at zero have to survive the trip through
        // the message as well.
        EXPECT_EQ(0, std::memcmp(&reports[0], &expected, sizeof expected));
    }
}

// A report passes if its slot is one of the four and enabled, or if its MAC is listed; either is
// enough. Slot 4 with all four flags on passes only through its MAC, because the flags cover slots
// 0 to 3. A listed MAC passes on slot 1 even with that slot disabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadDataFilter,
    testing::Values(
        FilterCase{"DisabledSlotListedMac", {}, {kMacA}, 1, kMacA, true},
        FilterCase{"DisabledSlotOtherMac", {}, {kMacA}, 1, kMacB, false},
        FilterCase{"EnabledSlotAnyMac", {false, true, false, false}, {}, 1, kMacB, true},
        FilterCase{"SlotFourByListedMac", {true, true, true, true}, {kMacA}, 4, kMacA, true},
        FilterCase{"SlotFourUnlistedMac", {true, true, true, true}, {}, 4, kMacA, false},
        FilterCase{"Slot255UnlistedMac", {}, {kMacB}, 255, kMacA, false},
        FilterCase{"AllSlotsSlotThree", {true, true, true, true}, {}, 3, kMacB, true},
        FilterCase{"NothingWanted", {}, {}, 0, kMacA, false}),
    [](const auto& row) { return std::string(row.param.name); });

// Only slot 0 is asked for, yet the answers for slots 2 and 9 are expected too: the selection
// shapes the requests and does not filter port information the way reports are filtered.
TEST_F(PadClientTest, PortInfoIsDeliveredForAnySlot) {
    client.setPortInfoSlots(true, false, false, false);
    startAndWaitForClient();
    sendInfo(2);
    sendInfo(9);
    ASSERT_TRUE(deliveries.waitForInfos(2, 3s));
    std::lock_guard guard(deliveries.lock);
    EXPECT_EQ(deliveries.infos[0].slot, 2);
    EXPECT_EQ(deliveries.infos[1].slot, 9);
}

TEST_F(PadClientTest, ForeignSenderIsIgnoredAndDoesNotRedirectRequests) {
    client.setPadDataSlots(true, true, true, true);
    startAndWaitForClient();
    LoopbackPeer foreign;
    const auto message = buildPadDataReply(1, report(0, kMacA, 5));
    const auto info = buildPortInfoReply(1, PadPortInfo{});
    for (int i = 0; i < 5; ++i) {
        foreign.sendRaw(server.lastSenderPort(), message.data(), message.size());
        foreign.sendRaw(server.lastSenderPort(), info.data(), info.size());
    }
    flushWithMarker();
    EXPECT_TRUE(deliveries.reportsSoFar().empty());
    {
        std::lock_guard guard(deliveries.lock);
        EXPECT_EQ(deliveries.infos.size(), 1U) << "only the server's marker";
    }
    server.clear();
    ASSERT_TRUE(server.waitForCount(1, 2s)) << "requests still go to the server";
    EXPECT_TRUE(foreign.received().empty()) << "nothing was sent to the foreign sender";
}

TEST_F(PadClientTest, BadDatagramsFromTheServerAreDroppedAndReceivingGoesOn) {
    client.setPadDataSlots(true, true, true, true);
    startAndWaitForClient();
    std::mt19937 random(3);
    std::vector<std::uint8_t> junk(4000);
    for (auto& byte : junk)
        byte = static_cast<std::uint8_t>(random());
    const auto valid = buildPadDataReply(1, report(1, kMacA, 9));
    for (std::size_t size : {0U, 1U, 19U, 20U, 99U, 1023U, 1024U, 1500U, 4000U})
        server.reply(junk.data(), size);
    auto corrupt = valid;
    corrupt[50] ^= 0x10;
    server.reply(corrupt.data(), corrupt.size());
    server.reply(valid.data(), 99); // truncated
    // A valid reply followed by padding, larger than the receive buffer: lost whole.
    const auto big = buildPadDataReply(1, report(1, kMacA, 10));
    std::vector<std::uint8_t> oversized(big.begin(), big.end());
    oversized.resize(1500, 0);
    server.reply(oversized.data(), oversized.size());
    server.reply(valid.data(), valid.size());
    flushWithMarker();
    const auto reports = deliveries.reportsSoFar();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().packetNumber, 9U);
    for (const auto& r : reports)
        EXPECT_EQ(r.packetNumber, 9U) << "only the intact report passes";
}

#if defined(__linux__)
// While it lives, the process may open one more descriptor and no other.
class OneDescriptorLeft {
public:
    OneDescriptorLeft() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowestFree()) + 1; // the first not allowed
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~OneDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    OneDescriptorLeft(const OneDescriptorLeft&) = delete;
    OneDescriptorLeft& operator=(const OneDescriptorLeft&) = delete;

    // The descriptor the next open gets, or -1 when none can be opened.
    static int lowestFree() {
        const int descriptor = ::open("/dev/null", O_RDONLY);
        if (descriptor >= 0)
            ::close(descriptor);
        return descriptor;
    }

private:
    rlimit saved{};
};
#endif

struct ReceivePathCase {
    const char* name;
    bool noDescriptorLeft; // the client's socket takes the last descriptor the process may open
};

[[maybe_unused]] void PrintTo(const ReceivePathCase& row, std::ostream* out) {
    *out << row.name;
}

// On Linux the client receives through the paced receiver, elsewhere through Asio's receive. The
// paced receiver waits on a duplicate of the socket: with no descriptor left for it, it cannot
// start and Asio's receive takes over.
std::vector<ReceivePathCase> receivePaths() {
    std::vector<ReceivePathCase> rows{{"AsThePlatformAllows", false}};
#if defined(__linux__)
    rows.push_back({"AsioWhereThePacedReceiverCannotStart", true});
#endif
    return rows;
}

class PadClientReceivePath : public PadClientTest,
                             public testing::WithParamInterface<ReceivePathCase> {};

TEST_P(PadClientReceivePath, DeliversTheServersIntactReportsInOrderAndCountsEachDropByReason) {
    client.setPadDataSlots(true, false, false, false);
    if (GetParam().noDescriptorLeft) {
#if defined(NEM_UNDEFINED_SANITIZER)
        GTEST_SKIP() << "the sanitizer's type checks open descriptors of their own";
#elif defined(__linux__)
        const OneDescriptorLeft limit;
        startAndWaitForClient();
        ASSERT_EQ(OneDescriptorLeft::lowestFree(), -1) << "the client's socket took the last one";
#endif
    } else {
        startAndWaitForClient();
    }
    LoopbackPeer foreign;
    const auto first = buildPadDataReply(1, report(0, kMacA, 1));
    server.reply(first.data(), first.size());
    server.reply(first.data(), 5); // too short
    auto corrupt = buildPadDataReply(1, report(0, kMacA, 2));
    corrupt[50] ^= 0x10;
    server.reply(corrupt.data(), corrupt.size());
    std::vector<std::uint8_t> oversized(first.begin(), first.end());
    oversized.resize(1500, 0);
    server.reply(oversized.data(), oversized.size());
    const auto foreignReport = buildPadDataReply(1, report(0, kMacA, 3));
    foreign.sendRaw(server.lastSenderPort(), foreignReport.data(), foreignReport.size());
    sendReport(report(1, kMacA, 4)); // slot 1 was not asked for
    sendReport(report(0, kMacA, 5));
    flushWithMarker();

    std::vector<std::uint32_t> delivered;
    for (const auto& r : deliveries.reportsSoFar())
        delivered.push_back(r.packetNumber);
    EXPECT_EQ(delivered, (std::vector<std::uint32_t>{1, 5}));
    const LinkSnapshot statistics = client.linkStatistics();
    EXPECT_EQ(statistics.perSlot[0].received, 2U);
    const auto dropped = [&](DiscardReason reason) {
        return statistics.discarded[static_cast<std::size_t>(reason)];
    };
    EXPECT_EQ(dropped(DiscardReason::BadSize), 2U);
    EXPECT_EQ(dropped(DiscardReason::BadCrc), 1U);
    EXPECT_EQ(dropped(DiscardReason::ForeignSender), 1U);
    EXPECT_EQ(dropped(DiscardReason::SlotNotRequested), 1U);
}

INSTANTIATE_TEST_SUITE_P(Paths, PadClientReceivePath, testing::ValuesIn(receivePaths()),
                         [](const auto& row) { return std::string(row.param.name); });

// The socket asks for the receive buffer a flood or a server's catching up needs, and the run's
// statistics carry what the system gave, for the programs to warn of.
TEST_F(PadClientTest, AsksForTheReceiveBufferAndKeepsWhatTheSystemGave) {
    EXPECT_EQ(client.linkStatistics().receiveBufferAsked, 0U) << "before a start";
    startAndWaitForClient();
    const LinkSnapshot statistics = client.linkStatistics();
    EXPECT_EQ(statistics.receiveBufferAsked, kReceiveBufferBytes);
    EXPECT_GT(statistics.receiveBufferGranted, 0U);
    std::printf("receive buffer: %llu bytes asked, %llu granted\n",
                static_cast<unsigned long long>(statistics.receiveBufferAsked),
                static_cast<unsigned long long>(statistics.receiveBufferGranted));
}

TEST_F(PadClientTest, EachStartDrawsANewClientId) {
    startAndWaitForClient();
    const std::uint32_t first = server.received().front().parsed->clientId;
    server.clear();
    startAndWaitForClient(); // start on a running client restarts it
    const std::uint32_t second = server.received().front().parsed->clientId;
    EXPECT_NE(first, second);
}

TEST(PadClientLifecycle, StopWithoutStartAndDestroyWhileRunningReturn) {
    {
        PadClient client;
        client.stop();
        client.stop();
    }
    LoopbackPeer server;
    {
        PadClient client;
        client.start(LoopbackPeer::address(), server.port());
        ASSERT_TRUE(server.waitForCount(1, 3s));
    } // destroyed while running
    {
        PadClient client; // never started: queued handlers are discarded unrun
        client.setPadDataSlots(true, true, false, false);
        client.addMacAddress(kMacA.data());
    }
}

// Start, stop and destroy at arbitrary moments while the server floods the client with reports.
TEST(PadClientLifecycle, StartStopDestroyAtAnyMomentUnderFlood) {
    LoopbackPeer server;
    std::atomic<bool> flooding{true};
    std::thread flooder([&] {
        const auto message = buildPadDataReply(1, report(0, kMacA, 1));
        while (flooding) {
            if (server.lastSenderPort() != 0)
                server.reply(message.data(), message.size());
            else
                std::this_thread::sleep_for(1ms);
        }
    });
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        Deliveries deliveries;
        auto client = std::make_unique<PadClient>();
        client->setCallbacks(&deliveries, &Deliveries::onInfo, &Deliveries::onData);
        client->setPadDataSlots(true, true, true, true);
        for (int step = 0; step < 6; ++step) {
            client->start(LoopbackPeer::address(), server.port());
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            if (random() % 3 == 0) {
                client->stop();
                deliveries.stopReturned = true;
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                EXPECT_EQ(deliveries.lateCallbacks, 0);
                deliveries.stopReturned = false;
            }
        }
        client.reset(); // destroy, whatever state it is in
        deliveries.stopReturned = true;
        EXPECT_EQ(deliveries.lateCallbacks, 0);
    }
    flooding = false;
    flooder.join();
}

TEST(PadClientLifecycle, StopFromInsideACallbackIsRefused) {
    LoopbackPeer server;
    PadClient client;
    struct Context {
        PadClient* client;
        std::promise<bool> refused;
        std::atomic<bool> done{false};
    } context{&client, {}, {}};
    client.setCallbacks(
        &context,
        [](void* self, const PadPortInfo*) {
            auto* c = static_cast<Context*>(self);
            if (c->done.exchange(true))
                return;
            try {
                c->client->stop();
                c->refused.set_value(false);
            } catch (const std::system_error& error) {
                c->refused.set_value(error.code() == std::errc::resource_deadlock_would_occur);
            }
        },
        nullptr);
    client.start(LoopbackPeer::address(), server.port());
    ASSERT_TRUE(server.waitForCount(1, 3s));
    const auto info = buildPortInfoReply(1, PadPortInfo{});
    server.reply(info.data(), info.size());
    auto result = context.refused.get_future();
    ASSERT_EQ(result.wait_for(3s), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

} // namespace
