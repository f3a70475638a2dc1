// The simulator as a server: real UDP on loopback, the simulator in this process on a free port.

#include "SimulatorFixture.h"

#include "MessageCrc.h"
#include "ReplyClassifier.h"

#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace nem;

namespace {

// Turns a list of slot numbers into one flag per slot, so {1, 3} becomes {false, true, false,
// true}. Order and repeats are lost on the way. The index is not checked here, so a slot must lie
// within the array.
SlotFlags flagsOf(const std::vector<int>& slots) {
    SlotFlags flags{};
    for (int slot : slots)
        flags[static_cast<std::size_t>(slot)] = true;
    return flags;
}

// Groups reports by slot and keeps their arrival order within each group, which the tests of
// rising packet numbers rely on. Callers read the map with operator[], so a slot that sent nothing
// yields an empty vector instead of a failure.
std::map<std::uint8_t, std::vector<PadReportData>> bySlotOf(const std::vector<PadReportData>& all) {
    std::map<std::uint8_t, std::vector<PadReportData>> slots;
    for (const PadReportData& report : all)
        slots[report.slot].push_back(report);
    return slots;
}

// The identity every report and port-information record carries for a slot.
void expectIdentity(const PadPortInfo& info, std::uint8_t slot, const SlotConfig& config) {
    // The slot number is checked before the branch, because an empty slot must still say which
    // slot it is.
    EXPECT_EQ(info.slot, slot);
    // An empty slot must show None and a zero MAC even when its configuration still holds a MAC or
    // a battery level. The expected values are therefore fixed here and not taken from config.
    if (!config.connected()) {
        EXPECT_EQ(info.slotState, SlotState::Disconnected);
        EXPECT_EQ(info.deviceModel, DeviceModel::None);
        EXPECT_EQ(info.connectionType, ConnectionType::None);
        EXPECT_EQ(info.batteryStatus, BatteryStatus::None);
        // std::to_array copies the record's raw array into a std::array, which compares by
        // content.
        EXPECT_EQ(MacAddress{}, std::to_array(info.macAddress));
        return;
    }
    EXPECT_EQ(info.slotState, SlotState::Connected);
    EXPECT_EQ(info.deviceModel, config.model);
    EXPECT_EQ(info.connectionType, config.connection);
    EXPECT_EQ(info.batteryStatus, config.battery);
    EXPECT_EQ(config.mac, std::to_array(info.macAddress));
}

// Copies the leading bytes of a report into a port-information record, so that expectIdentity can
// check both kinds of message. This works as long as a report begins with the same fields in the
// same layout.
PadPortInfo identityOf(const PadReportData& report) {
    PadPortInfo info;
    std::memcpy(&info, &report, sizeof info);
    return info;
}

// Copies the id out byte by byte, since a datagram buffer gives no alignment guarantee for a
// 32-bit read. The size is not checked here: the caller must have done that first.
std::uint32_t senderIdOf(const Datagram& datagram) {
    std::uint32_t id;
    std::memcpy(&id, datagram.data() + kSenderIdOffset, sizeof id);
    return id;
}

} // namespace

// --- port information ---------------------------------------------------------------------------

struct PortInfoCase {
    // Also becomes the last part of the test's name, so it has to be made of characters that
    // GoogleTest accepts in names.
    const char* name;
    // Tests are listed by the row's name, not its bytes.
    friend void PrintTo(const PortInfoCase& row, std::ostream* out) { *out << row.name; }
    // Written in ascending order, because flagsOf keeps no order and the replies are compared with
    // this list one by one.
    std::vector<int> listed;
};

class PortInfoReplies : public SimulatorFixture,
                        public ::testing::WithParamInterface<PortInfoCase> {};

TEST_P(PortInfoReplies, OneValidReplyPerListedSlotInListOrder) {
    const SlotFlags flags = flagsOf(GetParam().listed);
    peer.sendRequest(port, buildPortInfoRequest(kClientId, flags));

    const SlotConfigs configs = defaultSlotConfigs();
    for (int slot : GetParam().listed) {
        const auto datagram = peer.receive(2s);
        ASSERT_TRUE(datagram) << "no reply for slot " << slot;
        ASSERT_EQ(datagram->size(), kPortInfoReplySize);
        const ClassifiedReply reply = classifyReply(datagram->data(), datagram->size());
        ASSERT_EQ(reply.kind, ReplyKind::PortInfo);
        EXPECT_EQ(senderIdOf(*datagram), simulator->serverId());
        PadPortInfo info;
        std::memcpy(&info, reply.record, sizeof info);
        expectIdentity(info, static_cast<std::uint8_t>(slot),
                       configs[static_cast<std::size_t>(slot)]);
    }
    EXPECT_FALSE(peer.receive(150ms)) << "more replies than listed slots";
    EXPECT_EQ(tally->requestCount(MessageType::PortInfo), 1u);
}

INSTANTIATE_TEST_SUITE_P(Listings, PortInfoReplies,
                         ::testing::Values(PortInfoCase{"AllFourIncludingTheEmptySlot",
                                                        {0, 1, 2, 3}},
                                           PortInfoCase{"SlotsOneAndThree", {1, 3}},
                                           PortInfoCase{"OnlyTheEmptySlot", {3}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimulatorFixture, PortInfoAnswersEachListedEntryAndSkipsSlotsItDoesNotHave) {
    // Not a shape the test client sends, but a server meets it: a repeated slot and slot 7.
    RequestMessage request = buildPortInfoRequest(kClientId, {});
    // The number of entries sits at byte 20 and the slot entries follow from byte 24, one byte
    // each. The builder was given no slots, so count and entries are filled in by hand.
    const std::uint32_t count = 3;
    std::memcpy(request.data() + 20, &count, sizeof count);
    request[24] = 2;
    request[25] = 2;
    request[26] = 7;
    peer.sendRequest(port, request);

    const auto replies = peer.collectFor(300ms);
    // Of the entries 2, 2 and 7, the repeated slot is answered twice and slot 7 is passed over
    // without spoiling the rest of the request.
    ASSERT_EQ(replies.size(), 2u);
    for (const Datagram& datagram : replies)
        EXPECT_EQ(datagram[kRecordOffset], 2);
}

// --- subscriptions ------------------------------------------------------------------------------

struct SelectorCase {
    const char* name;
    // Tests are listed by the row's name, not its bytes.
    friend void PrintTo(const SelectorCase& row, std::ostream* out) { *out << row.name; }
    RequestMode mode;
    // Matters to BySlot rows alone; rows with another mode leave it at 0.
    std::uint8_t slot;
    MacAddress mac;
    // An empty set means that the subscription is accepted but must stay silent.
    std::set<std::uint8_t> expectedSlots;
};

class SubscriptionSelectors : public SimulatorFixture,
                              public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(SubscriptionSelectors, DeliverExactlyTheSelectedConnectedSlots) {
    const SelectorCase& c = GetParam();
    peer.sendRequest(port, buildPadDataRequest(kClientId, c.mode, c.slot, c.mac));
    // 400 ms holds about 20 reports of the slowest (50 Hz) slot.
    const auto reports = padReportsIn(peer.collectFor(400ms));

    std::set<std::uint8_t> seen;
    const SlotConfigs configs = defaultSlotConfigs();
    for (const PadReportData& report : reports) {
        seen.insert(report.slot);
        ASSERT_LT(report.slot, kSlotCount);
        expectIdentity(identityOf(report), report.slot, configs[report.slot]);
    }
    EXPECT_EQ(seen, c.expectedSlots);
    EXPECT_EQ(tally->liveSubscriptionCount(), 1u);
    const auto last = tally->lastRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->type, MessageType::PadData);
    EXPECT_EQ(last->clientId, kClientId);
    EXPECT_EQ(last->mode, c.mode);
}

// Kept at namespace scope because the parameter rows below are built outside any fixture object
// and need the default MACs. Later tests use it as the starting point for changed slots.
const SlotConfigs kDefaults = defaultSlotConfigs();

INSTANTIATE_TEST_SUITE_P(
    Selectors, SubscriptionSelectors,
    ::testing::Values(
        SelectorCase{
            "AllControllersSkipsTheEmptySlot", RequestMode::AllControllers, 0, {}, {0, 1, 2}},
        SelectorCase{"SlotOne", RequestMode::BySlot, 1, {}, {1}},
        SelectorCase{"EmptySlotSendsNothing", RequestMode::BySlot, 3, {}, {}},
        SelectorCase{"SlotBeyondTheFourSendsNothing", RequestMode::BySlot, 9, {}, {}},
        SelectorCase{"MacOfSlotTwo", RequestMode::ByMac, 0, kDefaults[2].mac, {2}},
        SelectorCase{"MacOfTheEmptySlotSendsNothing", RequestMode::ByMac, 0, kDefaults[3].mac, {}},
        SelectorCase{"UnknownMacSendsNothing", RequestMode::ByMac, 0, {1, 2, 3, 4, 5, 6}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimulatorFixture, OverlappingSubscriptionsOfOneSenderGetEachReportOnce) {
    // The test client asks by slot and by MAC at once; a controller matching both must not
    // arrive twice.
    peer.sendRequest(port, bySlot(0));
    peer.sendRequest(port, byMac(kDefaults[0].mac));
    peer.sendRequest(port, allControllers());
    auto reports = bySlotOf(padReportsIn(peer.collectFor(300ms)));

    ASSERT_FALSE(reports[0].empty());
    std::set<std::uint32_t> numbers;
    for (const PadReportData& report : reports[0])
        EXPECT_TRUE(numbers.insert(report.packetNumber).second)
            << "packet " << report.packetNumber << " arrived twice";
    EXPECT_EQ(tally->liveSubscriptionCount(), 3u);
}

TEST_F(SimulatorFixture, EverySubscriberGetsTheSameStream) {
    LoopbackPeer second;
    peer.sendRequest(port, bySlot(1));
    second.sendRequest(port, bySlot(1));
    const auto first = padReportsIn(peer.collectFor(300ms));
    const auto other = padReportsIn(second.collectFor(20ms)); // already waiting in its buffer

    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(tally->liveSubscriptionCount(), 2u);
    // The same numbered reports, apart from one at either end of the two windows.
    std::set<std::uint32_t> firstNumbers, shared;
    for (const auto& r : first)
        firstNumbers.insert(r.packetNumber);
    for (const auto& r : other)
        if (firstNumbers.count(r.packetNumber))
            shared.insert(r.packetNumber);
    EXPECT_GE(shared.size() + 2, std::min(first.size(), other.size()));
}

TEST_F(SimulatorFixture, RepeatingTheSameRequestRefreshesInsteadOfAdding) {
    for (int i = 0; i < 3; ++i)
        peer.sendRequest(port, bySlot(0));
    peer.sendRequest(port, bySlot(1));
    ASSERT_TRUE(tally->waitForRequests(MessageType::PadData, 4, 2s));
    EXPECT_EQ(tally->liveSubscriptionCount(), 2u);
}

TEST_F(SimulatorFixture, SubscriptionEndsOneLifetimeAfterItsLatestRequest) {
    SimulatorOptions o = options();
    o.subscriptionLifetime = 300ms;
    startSimulator(o);

    const auto firstRequest = std::chrono::steady_clock::now();
    peer.sendRequest(port, bySlot(0));
    ASSERT_TRUE(peer.receive(1s)) << "no report after subscribing";
    // A refresh 150 ms in carries the stream on to about 450 ms.
    std::this_thread::sleep_until(firstRequest + 150ms);
    peer.sendRequest(port, bySlot(0));

    std::chrono::steady_clock::time_point lastArrival{};
    std::uint32_t lastNumber = 0;
    while (auto datagram = peer.receive(400ms)) {
        lastArrival = std::chrono::steady_clock::now();
        lastNumber = padReportsIn({*datagram}).front().packetNumber;
    }
    const auto streamed = lastArrival - firstRequest;
    EXPECT_GE(streamed, 380ms) << "the refresh did not extend the subscription";
    EXPECT_LT(streamed, 2s);
    EXPECT_EQ(tally->liveSubscriptionCount(), 0u);

    // Subscribing again after the end starts a new stream that goes on with the numbering.
    peer.sendRequest(port, bySlot(0));
    const auto again = peer.receive(1s);
    ASSERT_TRUE(again);
    EXPECT_GT(padReportsIn({*again}).front().packetNumber, lastNumber);
    EXPECT_EQ(tally->liveSubscriptionCount(), 1u);
}

// --- the stream ---------------------------------------------------------------------------------

TEST_F(SimulatorFixture, EachSlotStreamsAtItsRateWithRisingNumbersAndTimestamps) {
    peer.sendRequest(port, allControllers());
    auto reports = bySlotOf(padReportsIn(peer.collectFor(1000ms)));

    // Generous bounds: the machine running the tests may be busy.
    struct Expected {
        std::uint8_t slot;
        std::size_t low, high;
        double periodUs;
    };
    for (const Expected& e : {Expected{0, 150, 300, 4000.0}, Expected{1, 30, 60, 20000.0},
                              Expected{2, 360, 720, 1e6 / 600.0}}) {
        const auto& stream = reports[e.slot];
        SCOPED_TRACE("slot " + std::to_string(e.slot));
        EXPECT_GE(stream.size(), e.low);
        EXPECT_LE(stream.size(), e.high);
        ASSERT_GE(stream.size(), 2u);
        std::vector<double> steps;
        for (std::size_t i = 1; i < stream.size(); ++i) {
            EXPECT_GT(stream[i].packetNumber, stream[i - 1].packetNumber);
            ASSERT_GT(stream[i].motionTimestamp, stream[i - 1].motionTimestamp);
            const double numbers = stream[i].packetNumber - stream[i - 1].packetNumber;
            steps.push_back(
                static_cast<double>(stream[i].motionTimestamp - stream[i - 1].motionTimestamp) /
                numbers);
        }
        // Timestamps follow the schedule, not the moment of sending: the typical step is the
        // period to the microsecond.
        std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2),
                         steps.end());
        EXPECT_NEAR(steps[steps.size() / 2], e.periodUs, 1.0);
    }
    EXPECT_TRUE(reports[3].empty());
    EXPECT_EQ(tally->reportsSent(3), 0u);
    EXPECT_GE(tally->reportsSent(2), reports[2].size());
}

TEST_F(SimulatorFixture, ReportsCarryAnimatedControlsAndOnlyDs4HasTouch) {
    peer.sendRequest(port, allControllers());
    // Both fingers can be lifted together for up to 0.7 s: listen longer than that.
    auto reports = bySlotOf(padReportsIn(peer.collectFor(1500ms)));

    // Slot 3 is left out because it is empty by default and sends no reports.
    for (std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        const auto& stream = reports[slot];
        ASSERT_GE(stream.size(), 10u) << "slot " << int(slot);
        const bool ds4 = kDefaults[slot].model == DeviceModel::DS4;
        // Collect the distinct values seen. A control that stands still leaves one value in its
        // set, so more than three values below show that it is animated.
        std::set<int> leftX, pressures;
        for (const PadReportData& r : stream) {
            leftX.insert(r.leftStickX);
            pressures.insert(r.analogL2);
            for (const TouchContact& t : r.touches) {
                if (ds4) {
                    // The limits hold for every contact, lifted or not: x runs from 0 to 1919 and
                    // y from 0 to 941.
                    EXPECT_LT(t.x, 1920);
                    EXPECT_LT(t.y, 942);
                } else {
                    EXPECT_EQ(t.active, 0);
                }
            }
            EXPECT_LT(r.analogCross, 102) << "a firm cross press resets the viewer's orientation";
        }
        EXPECT_GT(leftX.size(), 3u) << "the left stick does not move in slot " << int(slot);
        EXPECT_GT(pressures.size(), 3u) << "L2 does not move in slot " << int(slot);
        if (ds4) {
            // Either finger in any report is enough, since contacts come and go during the window.
            EXPECT_TRUE(std::any_of(stream.begin(), stream.end(), [](const auto& r) {
                return r.touches[0].active != 0 || r.touches[1].active != 0;
            }));
        }
    }
}

// --- changing slots while running ---------------------------------------------------------------

TEST_F(SimulatorFixture, FillingAndEmptyingSlotsShowsAtOnce) {
    peer.sendRequest(port, allControllers());
    // Waits until the stream is running, so that the slots below are changed under a live
    // subscription.
    ASSERT_TRUE(peer.receive(1s));

    // Starts from the default slot 3 to keep its MAC and battery, then gives it a model, which
    // makes it connected.
    SlotConfig generic = kDefaults[3];
    generic.model = DeviceModel::Generic;
    generic.connection = ConnectionType::Bluetooth;
    generic.rateHz = 100.0;
    simulator->setSlotConfig(3, generic);
    SlotConfig empty = kDefaults[0];
    // Clearing the model alone empties a slot. The MAC and the other settings stay in the
    // configuration, yet must not appear in the identity that is checked below.
    empty.model = DeviceModel::None;
    simulator->setSlotConfig(0, empty);
    EXPECT_EQ(simulator->slotConfig(3), generic);
    std::this_thread::sleep_for(50ms);
    // Throws away reports sent before the change. Without the pause and the drain, old reports of
    // slot 0 would be taken for a slot that still streams.
    peer.drain();

    auto reports = bySlotOf(padReportsIn(peer.collectFor(300ms)));
    EXPECT_TRUE(reports[0].empty()) << "the emptied slot still streams";
    ASSERT_FALSE(reports[3].empty()) << "the filled slot does not stream";
    for (const PadReportData& r : reports[3]) {
        expectIdentity(identityOf(r), 3, generic);
        EXPECT_EQ(r.touches[0].active, 0);
        EXPECT_EQ(r.touches[1].active, 0);
    }

    peer.sendRequest(port, buildPortInfoRequest(kClientId, flagsOf({0, 3})));
    std::vector<PadPortInfo> infos;
    // The subscription is still live, so pad reports arrive among the answers and have to be
    // filtered out by kind.
    for (const Datagram& d : peer.collectFor(300ms)) {
        const ClassifiedReply reply = classifyReply(d.data(), d.size());
        if (reply.kind == ReplyKind::PortInfo) {
            PadPortInfo info;
            std::memcpy(&info, reply.record, sizeof info);
            infos.push_back(info);
        }
    }
    // Asserted before indexing. The answers keep the order of the slots, so the first belongs to
    // slot 0 and the second to slot 3.
    ASSERT_EQ(infos.size(), 2u);
    expectIdentity(infos[0], 0, empty);
    expectIdentity(infos[1], 3, generic);
}

TEST_F(SimulatorFixture, PartialAllKeepsWhicheverSlotIsFirstConnected) {
    SimulatorOptions faulty = options();
    faulty.faults = {{FaultKind::PartialAll, 0.0, std::nullopt}};
    startSimulator(faulty);
    // All controllers' reports per slot, renewing each second, until the slot has enough.
    const auto collectUntil = [&](std::uint8_t slot, std::size_t enough) {
        std::array<std::size_t, kSlotCount> counts{};
        // Bounds the wait: if the reports never come, the loop gives up and the expectations on
        // the counts fail instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Starts at the present moment, so the first pass through the loop subscribes at once.
        // Later renewals keep the subscription from running out during a long wait.
        auto nextRenewal = std::chrono::steady_clock::now();
        while (counts[slot] < enough && std::chrono::steady_clock::now() < deadline) {
            if (std::chrono::steady_clock::now() >= nextRenewal) {
                peer.sendRequest(port, allControllers());
                nextRenewal += 1s;
            }
            for (const PadReportData& report : padReportsIn(peer.collectFor(50ms)))
                if (report.slot < kSlotCount)
                    ++counts[report.slot];
        }
        return counts;
    };

    // Collecting many reports of slot 0 gives slots 1 and 2 ample time to show up if they were not
    // held back.
    auto counts = collectUntil(0, 100);
    EXPECT_GE(counts[0], 100u);
    EXPECT_EQ(counts[1], 0u);
    EXPECT_EQ(counts[2], 0u);

    // With slot 0 emptied, slot 1 is the first connected one and takes its place.
    SlotConfig empty = kDefaults[0];
    empty.model = DeviceModel::None;
    simulator->setSlotConfig(0, empty);
    // Removes reports already waiting in the peer's buffer before counting starts for the new
    // arrangement.
    peer.drain();
    // Asks for fewer reports than before because slot 1 runs at 50 Hz, a fifth of the rate of slot
    // 0.
    counts = collectUntil(1, 20);
    EXPECT_GE(counts[1], 20u);
    EXPECT_EQ(counts[2], 0u);
}

TEST_F(SimulatorFixture, ReportModifierChangesWhatTheSlotSends) {
    // Installed before subscribing, so there is no unmodified report among those received. It can
    // override both animated controls and values that come from the slot's configuration.
    simulator->setReportModifier(1, [](PadReportData& r) {
        r.analogCross = 255;
        r.batteryStatus = BatteryStatus::Dying;
    });
    peer.sendRequest(port, bySlot(1));
    const auto reports = padReportsIn(peer.collectFor(200ms));
    ASSERT_FALSE(reports.empty());
    for (const PadReportData& r : reports) {
        EXPECT_EQ(r.analogCross, 255);
        EXPECT_EQ(r.batteryStatus, BatteryStatus::Dying);
    }

    // An empty function takes the modifier away again. The pause and the drain after it clear out
    // reports that were still modified.
    simulator->setReportModifier(1, {});
    std::this_thread::sleep_for(50ms);
    peer.drain();
    const auto plain = padReportsIn(peer.collectFor(200ms));
    ASSERT_FALSE(plain.empty());
    // The battery level comes from the configuration and so has a known value to return to, unlike
    // the animated controls.
    EXPECT_EQ(plain.back().batteryStatus, kDefaults[1].battery);
}

TEST(NemSimulatorSetup, RefusesUnusableRatesAndSlots) {
    SimulatorOptions o;
    o.port = 0;
    o.perSlot[2].rateHz = 0.0;
    // Braces are needed: with parentheses the statement would declare a new variable called o
    // instead of constructing a simulator from the options.
    EXPECT_THROW(NemSimulator{o}, std::invalid_argument);
    o.perSlot[2].model = DeviceModel::None; // an empty slot's rate does not matter
    NemSimulator simulator(o);
    // Slots run from 0 to 3, so 4 is the first number out of range.
    EXPECT_THROW(simulator.setSlotConfig(4, SlotConfig{}), std::out_of_range);
    SlotConfig fast = defaultSlotConfigs()[0];
    // Too fast is refused like zero, and setSlotConfig throws the same exception type as the
    // constructor does for a bad rate.
    fast.rateHz = 5000.0;
    EXPECT_THROW(simulator.setSlotConfig(0, fast), std::invalid_argument);
}

TEST(NemSimulatorSetup, StartsStopsAndRestartsOnAFreshPort) {
    SimulatorTally tally;
    SimulatorOptions o;
    o.port = 0;
    o.observer = &tally;
    NemSimulator simulator(o);
    EXPECT_FALSE(simulator.running());
    EXPECT_EQ(simulator.localPort(), 0);
    simulator.stop(); // stopping a stopped simulator does nothing

    LoopbackPeer peer;
    for (int run = 0; run < 2; ++run) {
        simulator.start();
        ASSERT_TRUE(simulator.running());
        peer.sendRequest(simulator.localPort(),
                         buildPortInfoRequest(1, {true, false, false, false}));
        EXPECT_TRUE(peer.receive(2s)) << "run " << run;
        simulator.stop();
        EXPECT_EQ(simulator.localPort(), 0);
    }
    EXPECT_EQ(tally.requestCount(MessageType::PortInfo), 2u);
}

TEST(NemSimulatorSetup, BindFailureThrowsFromStart) {
    SimulatorOptions o;
    o.port = 0;
    NemSimulator first(o);
    first.start();
    // The first simulator keeps running and holds this port, so the second cannot bind to it.
    o.port = first.localPort();
    NemSimulator second(o);
    EXPECT_THROW(second.start(), boost::system::system_error);
    // A failed start must leave the object stopped, not half running.
    EXPECT_FALSE(second.running());

    // The constructor accepts the text, and the failure appears in start with the same exception
    // type as a port in use.
    o.bindAddress = "not an address";
    NemSimulator third(o);
    EXPECT_THROW(third.start(), boost::system::system_error);
}

// --- bad input ----------------------------------------------------------------------------------

namespace {

// Works on its own copy and writes the checksum last, so any change to the message must be made
// before this call.
RequestMessage sealed(RequestMessage m) {
    sealMessage(m.data());
    return m;
}

// Copies the first size bytes, which lets a caller cut a message short. The size must not exceed
// that of the request.
Datagram bytesOf(const RequestMessage& m, std::size_t size = kRequestSize) {
    return Datagram(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(size));
}

RequestMessage validPortInfo() {
    return sealed(buildPortInfoRequest(7, {true, true, true, true}));
}

// Applies the change first and seals afterwards, so the checksum matches the altered bytes. The
// request is then refused because of the changed field and not because of its checksum.
template <typename Change> Datagram resealedWith(Change change) {
    RequestMessage m = buildPadDataRequest(7, RequestMode::AllControllers, 0, {});
    change(m);
    return bytesOf(sealed(m));
}

} // namespace

struct InvalidCase {
    const char* name;
    // Tests are listed by the row's name, not its bytes.
    friend void PrintTo(const InvalidCase& row, std::ostream* out) { *out << row.name; }
    // A plain function pointer, so the lambdas in the rows cannot capture anything.
    Datagram (*make)();
};

class InvalidRequests : public SimulatorFixture,
                        public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidRequests, AreCountedDroppedAndLeaveTheServerWorking) {
    peer.sendRaw(port, GetParam().make());
    ASSERT_TRUE(tally->waitForInvalidRequests(1, 2s));
    EXPECT_FALSE(peer.receive(150ms)) << "an invalid request was answered";
    EXPECT_EQ(tally->requestCount(MessageType::PortInfo), 0u);
    EXPECT_EQ(tally->requestCount(MessageType::PadData), 0u);
    EXPECT_EQ(tally->liveSubscriptionCount(), 0u);
    EXPECT_FALSE(tally->lastRequest());

    peer.sendRequest(port, buildPortInfoRequest(7, {true, false, false, false}));
    EXPECT_TRUE(peer.receive(2s)) << "no answer to a valid request afterwards";
    EXPECT_EQ(tally->invalidRequestCount(), 1u);
}

// Rows built with resealedWith carry a matching checksum and test one field each. The two bit-flip
// rows change a byte after sealing, so there the checksum itself must fail. The last row is the
// largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP header.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, InvalidRequests,
    ::testing::Values(
        InvalidCase{"Empty", [] { return Datagram{}; }},
        InvalidCase{"HeaderOnly", [] { return bytesOf(validPortInfo(), 16); }},
        InvalidCase{"OneByteShort", [] { return bytesOf(validPortInfo(), 27); }},
        InvalidCase{"ServerMagic",
                    [] { return resealedWith([](RequestMessage& m) { m[3] = 'S'; }); }},
        InvalidCase{"OneCrcBitFlipped",
                    [] {
                        Datagram d = bytesOf(validPortInfo());
                        d[kCrcOffset] ^= 0x01;
                        return d;
                    }},
        InvalidCase{"PayloadBitFlipped",
                    [] {
                        Datagram d = bytesOf(validPortInfo());
                        d[24] ^= 0x80;
                        return d;
                    }},
        InvalidCase{"LengthBeyondDatagram",
                    [] {
                        // Sealed over 29 bytes, sent as 28.
                        std::array<std::uint8_t, 29> m{};
                        const RequestMessage base = validPortInfo();
                        std::copy(base.begin(), base.end(), m.begin());
                        // The length counts the bytes after the 16-byte header: 29 - 16 = 13,
                        // where a normal request of 28 bytes has 12. It is written before sealing,
                        // because it decides how many bytes the checksum covers.
                        const std::uint16_t length = 13;
                        std::memcpy(m.data() + kPayloadLengthOffset, &length, sizeof length);
                        sealMessage(m.data());
                        return Datagram(m.begin(), m.begin() + 28);
                    }},
        InvalidCase{"PayloadTooShortForARequest",
                    [] {
                        return resealedWith([](RequestMessage& m) {
                            // Declares 8 of the usual 12 bytes, so the message ends at byte 24
                            // although 28 are sent. The checksum fits that shorter message.
                            const std::uint16_t length = 8;
                            std::memcpy(m.data() + kPayloadLengthOffset, &length, sizeof length);
                        });
                    }},
        InvalidCase{"UnknownType",
                    [] {
                        return resealedWith([](RequestMessage& m) {
                            const std::uint32_t type = 0x100003;
                            std::memcpy(m.data() + kMessageTypeOffset, &type, sizeof type);
                        });
                    }},
        InvalidCase{"FivePortsListed",
                    [] {
                        RequestMessage m = buildPortInfoRequest(7, {true, true, true, true});
                        // One more than the four slots. The count alone makes the request invalid,
                        // whereas an unknown slot number within a valid count is merely skipped.
                        const std::uint32_t count = 5;
                        std::memcpy(m.data() + 20, &count, sizeof count);
                        return bytesOf(sealed(m));
                    }},
        InvalidCase{"RequestModeThree",
                    [] { return resealedWith([](RequestMessage& m) { m[20] = 3; }); }},
        InvalidCase{"OtherProtocolVersion",
                    [] {
                        return resealedWith([](RequestMessage& m) {
                            const std::uint16_t version = ProtocolVersion - 1;
                            std::memcpy(m.data() + 4, &version, sizeof version);
                        });
                    }},
        InvalidCase{"LargestUdpDatagram", [] { return Datagram(65507, 0xAB); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SimulatorFixture, ValidRequestWithTrailingBytesIsAccepted) {
    // Bytes past the message's own length are not part of it.
    Datagram d = bytesOf(validPortInfo());
    d.resize(200, 0xEE);
    peer.sendRaw(port, d);
    EXPECT_EQ(peer.collectFor(300ms).size(), 4u);
    EXPECT_EQ(tally->invalidRequestCount(), 0u);
}

TEST_F(SimulatorFixture, SurvivesAStormOfArbitraryDatagrams) {
    std::mt19937 random(20240611);
    const RequestMessage valid = validPortInfo();
    const int count = 600;
    for (int i = 0; i < count; ++i) {
        Datagram d;
        if (i % 2 == 0) {
            // Random bytes of random length, sometimes starting like a request.
            d.resize(std::uniform_int_distribution<std::size_t>(0, 2048)(random));
            for (auto& byte : d)
                byte = static_cast<std::uint8_t>(random());
            if (i % 4 == 0 && d.size() >= 4)
                std::copy(kClientMagic.begin(), kClientMagic.end(), d.begin());
        } else {
            // A valid request with one byte changed (never resealed).
            d = bytesOf(valid);
            const auto at = std::uniform_int_distribution<std::size_t>(0, d.size() - 1)(random);
            d[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
        }
        peer.sendRaw(port, d);
        // Let the server keep up, so that a full socket buffer loses nothing.
        if (i % 20 == 19) {
            ASSERT_TRUE(tally->waitForInvalidRequests(std::uint64_t(i) + 1, 5s));
        }
    }
    ASSERT_TRUE(tally->waitForInvalidRequests(count, 5s))
        << tally->invalidRequestCount() << " of " << count;
    EXPECT_EQ(tally->requestCount(MessageType::PortInfo), 0u);
    EXPECT_FALSE(peer.receive(100ms));

    peer.sendRequest(port, valid);
    EXPECT_TRUE(peer.receive(2s));
}
