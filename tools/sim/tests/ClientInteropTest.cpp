// The project's own client against the simulator: both ends of the protocol, real sockets.

#include "SimulatorFixture.h"

#include "PadClient.h"

#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace nem;

namespace {

// Filled by the client's callbacks while the test's loop reads it, so both sides take the lock
// around each access.
struct Received {
    std::mutex lock;
    std::set<int> infoSlots;
    std::map<int, int> reportsPerSlot;
    std::map<int, std::uint32_t> lastPacket;
    bool numbersRise = true;
};

void onPortInfo(void* userData, const PadPortInfo* info) {
    auto& received = *static_cast<Received*>(userData);
    std::lock_guard guard(received.lock);
    received.infoSlots.insert(info->slot);
}

void onPadData(void* userData, const PadReportData* report) {
    auto& received = *static_cast<Received*>(userData);
    std::lock_guard guard(received.lock);
    // For a slot's first report try_emplace stores the number and there is nothing to compare.
    // Later ones must be strictly higher: 5, 6, 9 passes, while 5, 6, 6 clears numbersRise for
    // good.
    auto [last, first] = received.lastPacket.try_emplace(report->slot, report->packetNumber);
    if (!first) {
        received.numbersRise = received.numbersRise && report->packetNumber > last->second;
        last->second = report->packetNumber;
    }
    ++received.reportsPerSlot[report->slot];
}

} // namespace

TEST_F(SimulatorFixture, PadClientGetsEveryPortInfoAndOnlyTheSlotsItAskedFor) {
    Received received;
    PadClient client;
    client.setCallbacks(&received, onPortInfo, onPadData);
    client.setPadDataSlots(true, false, true, false);
    std::uint32_t address = 0;
    ASSERT_TRUE(parseIpv4Address("127.0.0.1", &address));
    client.start(address, port);

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard guard(received.lock);
            if (received.infoSlots.size() == 4 && received.reportsPerSlot[0] >= 50 &&
                received.reportsPerSlot[2] >= 50)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the client got too little";
        std::this_thread::sleep_for(20ms);
    }
    client.stop();

    std::lock_guard guard(received.lock);
    EXPECT_EQ(received.infoSlots, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(received.reportsPerSlot.count(1), 0u);
    EXPECT_EQ(received.reportsPerSlot.count(3), 0u);
    EXPECT_TRUE(received.numbersRise);
    // One by-slot subscription for each of the two slots.
    EXPECT_EQ(tally->liveSubscriptionCount(), 2u);
}
