#include "SubscriptionTable.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address_v4.hpp>

using namespace nem;

using namespace std::chrono_literals;
using Endpoint = SubscriptionTable::Endpoint;

namespace {

// A fixed starting point. The table is handed the time with each call, so seconds of lifetime pass
// without sleeping.
const SubscriptionTable::Clock::time_point t0{std::chrono::seconds(1000)};
// Alice and Bob share an address and differ in port alone, which is enough to make them separate
// senders.
const Endpoint alice(boost::asio::ip::make_address_v4("127.0.0.1"), 40001);
const Endpoint bob(boost::asio::ip::make_address_v4("127.0.0.1"), 40002);
const MacAddress macA{0xAA, 1, 2, 3, 4, 5};
const MacAddress macB{0xBB, 1, 2, 3, 4, 5};

ParsedRequest request(RequestMode mode, std::uint8_t slot = 0, MacAddress mac = {}) {
    ParsedRequest r{};
    r.type = MessageType::PadData;
    r.mode = mode;
    r.slotIndex = slot;
    r.mac = mac;
    return r;
}

// Returns the recipients in the order the table gives them, and the tests compare that order too.
std::vector<Endpoint> recipients(const SubscriptionTable& table, std::uint8_t slot,
                                 const MacAddress& mac, SubscriptionTable::Clock::time_point now) {
    std::vector<Endpoint> out;
    table.collectRecipients(slot, mac, now, out);
    return out;
}

} // namespace

TEST(SubscriptionTableTest, SameSenderAndSelectorRefreshesTheLifetime) {
    SubscriptionTable table(5s);
    // subscribe returns true for a new subscription and false when it refreshes an existing one.
    EXPECT_TRUE(table.subscribe(alice, request(RequestMode::BySlot, 1), t0));
    EXPECT_FALSE(table.subscribe(alice, request(RequestMode::BySlot, 1), t0 + 4s));
    EXPECT_EQ(table.size(), 1u);
    // Counted from the refresh: 4 s + 5 s = 9 s, not 5 s from the first request.
    EXPECT_EQ(table.earliestExpiry(), t0 + 9s);
    EXPECT_TRUE(table.expire(t0 + 8999ms).empty());
    EXPECT_EQ(recipients(table, 1, macA, t0 + 8999ms), std::vector<Endpoint>{alice});
    // The end is exclusive: one millisecond earlier the entry was still served, at exactly 9 s it
    // is gone.
    EXPECT_EQ(table.expire(t0 + 9s).size(), 1u);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_FALSE(table.earliestExpiry());
}

TEST(SubscriptionTableTest, UnusedFieldsDoNotMakeAnotherSubscription) {
    SubscriptionTable table(5s);
    table.subscribe(alice, request(RequestMode::AllControllers, 0, {}), t0);
    table.subscribe(alice, request(RequestMode::AllControllers, 3, macA), t0);
    table.subscribe(alice, request(RequestMode::ByMac, 0, macA), t0);
    table.subscribe(alice, request(RequestMode::ByMac, 2, macA), t0);
    // Four requests leave two entries: all controllers ignores slot and MAC, and selection by MAC
    // ignores the slot.
    EXPECT_EQ(table.size(), 2u);
}

TEST(SubscriptionTableTest, SelectorsSendersAndLifetimesAreKeptApart) {
    SubscriptionTable table(5s);
    // With 5 s of lifetime, Alice's two entries end at 5 s and Bob's at 7 s and 8 s.
    table.subscribe(alice, request(RequestMode::BySlot, 0), t0);
    table.subscribe(alice, request(RequestMode::ByMac, 0, macB), t0);
    table.subscribe(bob, request(RequestMode::BySlot, 0), t0 + 2s);
    table.subscribe(bob, request(RequestMode::AllControllers), t0 + 3s);
    EXPECT_EQ(table.size(), 4u);

    // Slot 0 holding controller A: both by slot 0; Bob's two subscriptions give one copy.
    EXPECT_EQ(recipients(table, 0, macA, t0 + 3s), (std::vector<Endpoint>{alice, bob}));
    // Slot 1 holding controller B: Alice by MAC, Bob by all.
    EXPECT_EQ(recipients(table, 1, macB, t0 + 3s), (std::vector<Endpoint>{alice, bob}));
    // Slot 2 holding controller A: only Bob's all.
    EXPECT_EQ(recipients(table, 2, macA, t0 + 3s), std::vector<Endpoint>{bob});
    EXPECT_TRUE(table.covers(2, macA, t0 + 3s));

    // After Alice's lifetime only Bob is left, even before expire runs.
    EXPECT_EQ(recipients(table, 1, macB, t0 + 5s), std::vector<Endpoint>{bob});
    EXPECT_EQ(table.expire(t0 + 5s).size(), 2u);
    EXPECT_EQ(table.earliestExpiry(), t0 + 7s);
    // Bob's entries are still stored here, but the later one ends at exactly 8 s, so nothing
    // covers the slot.
    EXPECT_FALSE(table.covers(0, macA, t0 + 8s));
}

TEST(SubscriptionTableTest, LeavingAControllerOutOfAllKeepsItsSlotAndMacSubscribers) {
    SubscriptionTable table(5s);
    const Endpoint carol(boost::asio::ip::make_address_v4("127.0.0.1"), 40003);
    table.subscribe(alice, request(RequestMode::BySlot, 1), t0);
    table.subscribe(bob, request(RequestMode::ByMac, 0, macB), t0);
    table.subscribe(carol, request(RequestMode::AllControllers), t0);
    SubscriptionTable::Leniency leaveOut;
    leaveOut.leaveOutOfAll = true;

    std::vector<Endpoint> out;
    // Carol would match through all controllers and is the one left out; Alice matches by slot and
    // Bob by MAC.
    table.collectRecipients(1, macB, t0, out, leaveOut);
    EXPECT_EQ(out, (std::vector<Endpoint>{alice, bob}));
    // A controller only the all-controllers subscriber wants is not covered at all, so the
    // simulator does not even stream it.
    EXPECT_TRUE(table.covers(2, macA, t0));
    EXPECT_FALSE(table.covers(2, macA, t0, leaveOut));
    // Sending to everyone whatever they asked for still reaches the all-controllers subscriber.
    leaveOut.ignoreSelector = true;
    // Both settings are on at this point, and ignoring the selector takes precedence over leaving
    // the controller out.
    EXPECT_TRUE(table.covers(2, macA, t0, leaveOut));
}

// The two mistakes of a server that holds one client's subscriptions wrongly: forgetting the
// earlier ones on each request, and sending a report once per subscription it matches.
TEST(SubscriptionTableTest, ForgettingASenderAndCopyingPerSubscriptionBendOnlyThatSender) {
    SubscriptionTable table(5s);
    table.subscribe(alice, request(RequestMode::BySlot, 0), t0);
    table.subscribe(alice, request(RequestMode::ByMac, 0, macA), t0);
    table.subscribe(bob, request(RequestMode::BySlot, 0), t0);
    SubscriptionTable::Leniency perSubscription;
    perSubscription.copyPerSubscription = true;
    std::vector<Endpoint> out;
    table.collectRecipients(0, macA, t0, out, perSubscription);
    EXPECT_EQ(out, (std::vector<Endpoint>{alice, alice, bob}));

    // A repeat that does not refresh leaves the first request's lifetime.
    EXPECT_FALSE(table.subscribe(bob, request(RequestMode::BySlot, 0), t0 + 4s, false));
    EXPECT_EQ(table.earliestExpiry(), t0 + 5s);

    EXPECT_EQ(table.forget(alice), 2u);
    EXPECT_EQ(recipients(table, 0, macA, t0), std::vector<Endpoint>{bob});
    EXPECT_EQ(table.forget(alice), 0u);
}
