// Each fault as a client sees it on the wire: the simulator in this process on a loopback port,
// a peer that asks it the usual things and looks at every datagram that comes back. Each row
// runs twice, with its faults and without, and its evidence must show in the first run only.

#include "GravityPrediction.h"
#include "LoopbackPeer.h"
#include "NemSimulator.h"
#include "SimulatorTally.h"

#include "FaultInjector.h"
#include "MessageCrc.h"
#include "ReplyClassifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using namespace nem;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kClientId = 0xFA017;
constexpr std::uint64_t kSeed = 20261217;
const SlotConfigs kDefaults = defaultSlotConfigs();

struct Arrival {
    Datagram datagram;
    std::uint16_t fromPort;
    Clock::time_point at;
};

struct Observed {
    std::uint16_t serverPort = 0;
    std::vector<Arrival> arrivals;
    // Scenario::EverySelector only: what two more peers received, one subscribed to each
    // connected slot by its slot, the other by its MAC.
    std::vector<Arrival> bySlot;
    std::vector<Arrival> byMac;
    // Scenario::TwoClients only: what the second all-controllers peer received.
    std::vector<Arrival> second;
    // When the peer sent its first pad-data request, for the scenarios that time the stream.
    Clock::time_point asked{};
    Clock::time_point ended{}; // and when it stopped listening
};

// What the peer does against the server.
enum class Scenario {
    Stream,               // port information for every slot, then reports of every controller
    StreamCleanSensors,   // as Stream, the sensors exact: no noise, offsets or bias
    StreamSlotOne,        // reports of slot 1 only
    MalformedRequests,    // requests a server should not answer
    OutlivedSubscription, // reports after a short subscription should have run out
    EverySelector,        // all controllers, every connected slot by slot and by MAC, side by side
    TwoClients,           // two peers subscribed to all controllers, the second a moment later
    SeveralOnOneSocket,   // slot 0 and slot 2 by slot and slot 2 by MAC, from one peer
    SubscribedOnce,       // one all-controllers request, then 1.5 s of listening
    RenewedForThreeSeconds, // all controllers, renewed each second for 3 s
    RenewedJustInTime,      // all controllers, a 1 s lifetime renewed every 0.9 s for 2.5 s
    ValidAfterMalformed     // a request with a bad CRC, then port information for slot 0 alone
};

constexpr auto kJustInTimeLifetime = 1000ms;
constexpr auto kJustInTimeRenewal = 900ms;

constexpr auto kShortLifetime = 300ms;

// Requests that a well-behaved server ignores, each for its own reason.
std::vector<Datagram> malformedRequests() {
    const auto sealed = [](RequestMessage m) {
        sealMessage(m.data());
        return Datagram(m.begin(), m.end());
    };
    const RequestMessage portInfo = buildPortInfoRequest(kClientId, {true, false, false, false});

    Datagram badCrc = sealed(portInfo);
    badCrc[kCrcOffset] ^= 0x01;
    RequestMessage serverMagic = portInfo;
    serverMagic[3] = 'S';
    Datagram tooShort = sealed(portInfo);
    tooShort.resize(kRequestSize - 1);
    RequestMessage otherVersion = portInfo;
    const std::uint16_t version = ProtocolVersion + 1;
    std::memcpy(otherVersion.data() + 4, &version, sizeof version);
    RequestMessage slotFive = portInfo;
    slotFive[24] = 5;
    const RequestMessage padDataSlotFour =
        buildPadDataRequest(kClientId, RequestMode::BySlot, 4, {});
    return {badCrc,           sealed(serverMagic),    tooShort, sealed(otherVersion),
            sealed(slotFive), sealed(padDataSlotFour)};
}

// Slots 0 to 2 are connected by default.
constexpr std::array<std::uint8_t, 3> kConnectedSlots{0, 1, 2};

// One peer asks for all controllers, a second for each connected slot by slot, a third for each
// by MAC, all renewed each second, until the second and third have enough of every slot. The
// first peer subscribes first, so a slot reaching the others reaches it too unless it is left out.
void collectEverySelector(LoopbackPeer& allPeer, Observed& observed) {
    LoopbackPeer slotPeer;
    LoopbackPeer macPeer;
    std::vector<RequestMessage> slotRequests;
    std::vector<RequestMessage> macRequests;
    for (const std::uint8_t slot : kConnectedSlots) {
        slotRequests.push_back(buildPadDataRequest(kClientId, RequestMode::BySlot, slot, {}));
        macRequests.push_back(
            buildPadDataRequest(kClientId, RequestMode::ByMac, 0, kDefaults[slot].mac));
    }
    const RequestMessage all = buildPadDataRequest(kClientId, RequestMode::AllControllers, 0, {});
    std::array<std::array<std::size_t, 256>, 2> counts{}; // by-slot and by-MAC peer, slot byte
    const auto take = [](LoopbackPeer& peer, std::vector<Arrival>& into, std::size_t* count) {
        std::uint16_t from = 0;
        while (auto datagram = peer.receive(0ms, &from)) {
            if (count && datagram->size() >= kPadDataReplySize)
                ++count[(*datagram)[kRecordOffset]];
            into.push_back({std::move(*datagram), from, Clock::now()});
        }
    };
    const auto enough = [&] {
        return std::all_of(counts.begin(), counts.end(), [](const auto& bySlot) {
            return bySlot[0] >= 100 && bySlot[1] >= 20 && bySlot[2] >= 100;
        });
    };
    const auto deadline = Clock::now() + 20s;
    auto nextRenewal = Clock::now();
    while (!enough() && Clock::now() < deadline) {
        if (Clock::now() >= nextRenewal) {
            allPeer.sendRequest(observed.serverPort, all);
            for (std::size_t i = 0; i < kConnectedSlots.size(); ++i) {
                slotPeer.sendRequest(observed.serverPort, slotRequests[i]);
                macPeer.sendRequest(observed.serverPort, macRequests[i]);
            }
            nextRenewal += 1s;
        }
        take(allPeer, observed.arrivals, nullptr);
        take(slotPeer, observed.bySlot, counts[0].data());
        take(macPeer, observed.byMac, counts[1].data());
        std::this_thread::sleep_for(5ms);
    }
}

// Two peers ask for all controllers, the first before the second in every round of renewals,
// until the second has enough of slot 0.
void collectTwoClients(LoopbackPeer& first, Observed& observed) {
    LoopbackPeer second;
    const RequestMessage all = buildPadDataRequest(kClientId, RequestMode::AllControllers, 0, {});
    std::size_t secondCount = 0;
    const auto take = [](LoopbackPeer& peer, std::vector<Arrival>& into, std::size_t* count) {
        std::uint16_t from = 0;
        while (auto datagram = peer.receive(0ms, &from)) {
            if (count && datagram->size() >= kPadDataReplySize && (*datagram)[kRecordOffset] == 0)
                ++*count;
            into.push_back({std::move(*datagram), from, Clock::now()});
        }
    };
    const auto deadline = Clock::now() + 20s;
    auto nextRenewal = Clock::now();
    while (secondCount < 150 && Clock::now() < deadline) {
        if (Clock::now() >= nextRenewal) {
            first.sendRequest(observed.serverPort, all);
            second.sendRequest(observed.serverPort, all);
            nextRenewal += 1s;
        }
        take(first, observed.arrivals, nullptr);
        take(second, observed.second, &secondCount);
        std::this_thread::sleep_for(5ms);
    }
}

Observed observe(const std::vector<const char*>& faultTexts, Scenario scenario,
                 std::uint64_t seed = kSeed) {
    SimulatorOptions options;
    options.port = 0;
    options.faultSeed = seed;
    for (const char* text : faultTexts) {
        auto spec = parseFaultSpec(text);
        if (const auto* why = std::get_if<std::string>(&spec))
            throw std::invalid_argument(*why);
        options.faults.push_back(std::get<FaultSpec>(spec));
    }
    if (scenario == Scenario::OutlivedSubscription)
        options.subscriptionLifetime = kShortLifetime;
    if (scenario == Scenario::RenewedJustInTime)
        options.subscriptionLifetime = kJustInTimeLifetime;
    if (scenario == Scenario::StreamCleanSensors)
        for (SlotConfig& slot : options.perSlot)
            slot.cleanSensors = true;
    SimulatorTally tally;
    options.observer = &tally;
    NemSimulator simulator(options);
    simulator.start();

    Observed observed;
    observed.serverPort = simulator.localPort();
    LoopbackPeer peer;
    std::array<std::size_t, 256> reportCount{}; // pad-data datagrams by their slot byte
    const auto take = [&](std::chrono::milliseconds timeout) {
        std::uint16_t from = 0;
        auto datagram = peer.receive(timeout, &from);
        if (!datagram)
            return;
        if (datagram->size() >= kPadDataReplySize &&
            readMessageType(datagram->data()) == static_cast<std::uint32_t>(MessageType::PadData))
            ++reportCount[(*datagram)[kRecordOffset]];
        observed.arrivals.push_back({std::move(*datagram), from, Clock::now()});
    };
    // Collects until there is enough to judge or a generous deadline passes, renewing the
    // subscription each second as a client does: a slow machine only makes the run longer.
    const auto collectUntil = [&](const std::function<bool()>& enough, const RequestMessage* renew,
                                  std::chrono::seconds patience = 20s) {
        const auto deadline = Clock::now() + patience;
        auto nextRenewal = Clock::now();
        while (!enough() && Clock::now() < deadline) {
            if (renew && Clock::now() >= nextRenewal) {
                peer.sendRequest(observed.serverPort, *renew);
                nextRenewal += 1s;
            }
            take(50ms);
        }
    };
    const auto collectFor = [&](std::chrono::milliseconds duration) {
        for (const auto end = Clock::now() + duration; Clock::now() < end;)
            take(10ms);
    };

    switch (scenario) {
    case Scenario::Stream:
    case Scenario::StreamCleanSensors: {
        peer.sendRequest(observed.serverPort,
                         buildPortInfoRequest(kClientId, {true, true, true, true}));
        const RequestMessage all =
            buildPadDataRequest(kClientId, RequestMode::AllControllers, 0, {});
        // Enough for several gravity windows of the 250 Hz and 600 Hz slots and for the
        // lateness spread of the 50 Hz one.
        collectUntil(
            [&] { return reportCount[0] >= 150 && reportCount[1] >= 30 && reportCount[2] >= 150; },
            &all);
        break;
    }
    case Scenario::StreamSlotOne: {
        const RequestMessage slotOne = buildPadDataRequest(kClientId, RequestMode::BySlot, 1, {});
        collectUntil([&] { return reportCount[1] >= 20; }, &slotOne);
        break;
    }
    case Scenario::MalformedRequests:
        for (const Datagram& request : malformedRequests())
            peer.sendRaw(observed.serverPort, request);
        // Four are invalid, two name slots the server does not have; each is answered, if at
        // all, before it is counted.
        tally.waitForInvalidRequests(4, 10s);
        tally.waitForRequests(MessageType::PortInfo, 1, 10s);
        tally.waitForRequests(MessageType::PadData, 1, 10s);
        collectFor(200ms);
        break;
    case Scenario::OutlivedSubscription:
        peer.sendRequest(observed.serverPort,
                         buildPadDataRequest(kClientId, RequestMode::BySlot, 0, {}));
        tally.waitForRequests(MessageType::PadData, 1, 10s);
        // Past the lifetime with a margin, then look for anything still coming.
        std::this_thread::sleep_for(kShortLifetime + 500ms);
        peer.drain();
        observed.arrivals.clear();
        reportCount.fill(0);
        // A well-behaved server sends nothing at all, so this wait is bounded more tightly.
        collectUntil([&] { return reportCount[0] >= 10; }, nullptr, 2s);
        break;
    case Scenario::EverySelector:
        collectEverySelector(peer, observed);
        break;
    case Scenario::TwoClients:
        collectTwoClients(peer, observed);
        break;
    case Scenario::SeveralOnOneSocket: {
        const std::vector<RequestMessage> requests{
            buildPadDataRequest(kClientId, RequestMode::BySlot, 0, {}),
            buildPadDataRequest(kClientId, RequestMode::BySlot, 2, {}),
            buildPadDataRequest(kClientId, RequestMode::ByMac, 0, kDefaults[2].mac)};
        const auto deadline = Clock::now() + 20s;
        auto nextRenewal = Clock::now();
        while (reportCount[2] < 300 && Clock::now() < deadline) {
            if (Clock::now() >= nextRenewal) {
                for (const RequestMessage& request : requests)
                    peer.sendRequest(observed.serverPort, request);
                nextRenewal += 1s;
            }
            take(50ms);
        }
        break;
    }
    case Scenario::SubscribedOnce:
    case Scenario::RenewedForThreeSeconds:
    case Scenario::RenewedJustInTime: {
        const RequestMessage all =
            buildPadDataRequest(kClientId, RequestMode::AllControllers, 0, {});
        const auto period = scenario == Scenario::RenewedJustInTime
                                ? Clock::duration(kJustInTimeRenewal)
                                : Clock::duration(1s);
        const auto listen = scenario == Scenario::SubscribedOnce      ? 1500ms
                            : scenario == Scenario::RenewedJustInTime ? 2500ms
                                                                      : 3000ms;
        observed.asked = Clock::now();
        auto nextRenewal = observed.asked;
        while (Clock::now() < observed.asked + listen) {
            if (Clock::now() >= nextRenewal &&
                (scenario != Scenario::SubscribedOnce || nextRenewal == observed.asked)) {
                peer.sendRequest(observed.serverPort, all);
                nextRenewal += period;
            }
            take(10ms);
        }
        observed.ended = Clock::now();
        break;
    }
    case Scenario::ValidAfterMalformed: {
        Datagram badCrc = malformedRequests().front();
        peer.sendRaw(observed.serverPort, badCrc);
        tally.waitForInvalidRequests(1, 10s);
        peer.sendRequest(observed.serverPort,
                         buildPortInfoRequest(kClientId, {true, false, false, false}));
        const auto answered = [&] {
            return std::any_of(
                observed.arrivals.begin(), observed.arrivals.end(), [](const Arrival& a) {
                    return classifyReply(a.datagram.data(), a.datagram.size()).kind ==
                           ReplyKind::PortInfo;
                });
        };
        collectUntil(answered, nullptr, 2s);
        // The replies to one request leave together; any for other slots are here by then.
        collectFor(200ms);
        break;
    }
    }
    return observed;
}

// --- reading what arrived -----------------------------------------------------------------------

struct Report {
    PadReportData record;
    Clock::time_point at;
};

// The valid reports of one slot, in arrival order.
std::vector<Report> reportsIn(const std::vector<Arrival>& arrivals, std::uint8_t slot) {
    std::vector<Report> reports;
    for (const Arrival& a : arrivals) {
        const ClassifiedReply reply = classifyReply(a.datagram.data(), a.datagram.size());
        if (reply.kind != ReplyKind::PadData)
            continue;
        PadReportData record;
        std::memcpy(&record, reply.record, sizeof record);
        if (record.slot == slot)
            reports.push_back({record, a.at});
    }
    return reports;
}

std::vector<Report> reportsOf(const Observed& observed, std::uint8_t slot) {
    return reportsIn(observed.arrivals, slot);
}

std::vector<PadReportData> recordsOf(const std::vector<Report>& reports) {
    std::vector<PadReportData> records;
    for (const Report& r : reports)
        records.push_back(r.record);
    return records;
}

std::vector<PadPortInfo> portInfoIn(const Observed& observed) {
    std::vector<PadPortInfo> infos;
    for (const Arrival& a : observed.arrivals) {
        const ClassifiedReply reply = classifyReply(a.datagram.data(), a.datagram.size());
        if (reply.kind != ReplyKind::PortInfo)
            continue;
        PadPortInfo info;
        std::memcpy(&info, reply.record, sizeof info);
        infos.push_back(info);
    }
    return infos;
}

// Packet numbers of a slot: how many are missing, repeated, or below one seen before.
struct Numbering {
    std::size_t lost = 0;
    std::size_t repeated = 0;
    std::size_t late = 0;
};

Numbering numberingOf(const std::vector<Report>& reports) {
    Numbering n;
    std::set<std::uint32_t> seen;
    std::uint32_t highest = 0;
    for (const Report& r : reports) {
        const std::uint32_t number = r.record.packetNumber;
        if (!seen.insert(number).second)
            ++n.repeated;
        else if (number < highest)
            ++n.late;
        highest = std::max(highest, number);
    }
    if (!seen.empty())
        n.lost = (*seen.rbegin() - *seen.begin() + 1) - seen.size();
    return n;
}

bool cleanNumbering(const Observed& observed, std::uint8_t slot) {
    const Numbering n = numberingOf(reportsOf(observed, slot));
    return n.lost == 0 && n.repeated == 0 && n.late == 0 && !reportsOf(observed, slot).empty();
}

std::uint8_t slotByteOf(const Datagram& d) {
    return d.size() > kRecordOffset ? d[kRecordOffset] : 0xFF;
}

std::uint16_t versionOf(const Datagram& d) {
    std::uint16_t version;
    std::memcpy(&version, d.data() + 4, sizeof version);
    return version;
}

// Datagrams failing one check, all about slot 0 (the slot the per-report rows pick), while the
// other connected slots stream cleanly.
std::string onlySlotZero(const Observed& observed, std::size_t count, std::size_t ofSlotZero,
                         const std::string& what) {
    if (count == 0 || count != ofSlotZero || !cleanNumbering(observed, 1) ||
        !cleanNumbering(observed, 2))
        return {};
    return std::to_string(count) + " datagrams " + what + ", all of slot 0";
}

// --- evidence of each fault; empty when it does not show ---------------------------------------

using Evidence = std::function<std::string(const Observed&)>;

std::string slotZeroNumbering(const Observed& o, std::size_t Numbering::*field, const char* what) {
    const Numbering n = numberingOf(reportsOf(o, 0));
    if (n.*field == 0 || !cleanNumbering(o, 1) || !cleanNumbering(o, 2))
        return {};
    return "slot 0: " + std::to_string(n.*field) + " reports " + what;
}

std::string droppedReports(const Observed& o) {
    return slotZeroNumbering(o, &Numbering::lost, "missing from the numbering");
}

std::string duplicatedReports(const Observed& o) {
    return slotZeroNumbering(o, &Numbering::repeated, "arrived twice");
}

std::string reorderedReports(const Observed& o) {
    const Numbering n = numberingOf(reportsOf(o, 0));
    // Held back, not lost: every number still arrives.
    if (n.lost != 0)
        return {};
    return slotZeroNumbering(o, &Numbering::late, "after a later one, none lost");
}

std::string badCrcDatagrams(const Observed& o) {
    std::size_t bad = 0, ofSlotZero = 0;
    for (const Arrival& a : o.arrivals) {
        const Datagram& d = a.datagram;
        const std::size_t total = kHeaderSize + readPayloadLength(d.data());
        if (total > d.size())
            continue;
        std::uint32_t stored;
        std::memcpy(&stored, d.data() + kCrcOffset, sizeof stored);
        if (computeMessageCrc(d.data(), total) != stored) {
            ++bad;
            ofSlotZero += slotByteOf(d) == 0;
        }
    }
    return onlySlotZero(o, bad, ofSlotZero, "with a CRC that does not match");
}

std::string timestampsBackwards(const Observed& o) {
    std::size_t backwards = 0;
    const auto reports = reportsOf(o, 0);
    for (std::size_t i = 1; i < reports.size(); ++i)
        backwards += reports[i].record.motionTimestamp < reports[i - 1].record.motionTimestamp;
    if (backwards == 0 || !cleanNumbering(o, 0))
        return {};
    return "slot 0: " + std::to_string(backwards) + " motion timestamps before the previous one";
}

std::string overlongLengths(const Observed& o) {
    std::size_t overlong = 0, ofSlotZero = 0;
    for (const Arrival& a : o.arrivals)
        if (kHeaderSize + readPayloadLength(a.datagram.data()) > a.datagram.size()) {
            ++overlong;
            ofSlotZero += slotByteOf(a.datagram) == 0;
        }
    return onlySlotZero(o, overlong, ofSlotZero, "claiming more bytes than they hold");
}

std::string unknownTypes(const Observed& o) {
    std::size_t unknown = 0, ofSlotZero = 0;
    for (const Arrival& a : o.arrivals) {
        const ClassifiedReply reply = classifyReply(a.datagram.data(), a.datagram.size());
        // Passes magic, length and CRC, then is of no type a client knows.
        if (reply.kind == ReplyKind::Ignored &&
            readMessageType(a.datagram.data()) == kUnknownMessageType) {
            ++unknown;
            ofSlotZero += slotByteOf(a.datagram) == 0;
        }
    }
    return onlySlotZero(o, unknown, ofSlotZero, "sealed, of unknown type 0x100003");
}

std::string wrongVersionInSlotTwo(const Observed& o) {
    std::map<std::uint8_t, std::set<std::uint16_t>> versions; // slot: versions seen
    for (const Arrival& a : o.arrivals)
        versions[slotByteOf(a.datagram)].insert(versionOf(a.datagram));
    const std::set<std::uint16_t> faulty{kFaultyProtocolVersion}, right{ProtocolVersion};
    if (versions[2] != faulty || versions[0] != right || versions[1] != right)
        return {};
    return "slot 2's replies carry version 1000, the others 1001";
}

std::string badEnumerations(const Observed& o) {
    std::size_t bad = 0;
    const auto infos = portInfoIn(o);
    for (const PadPortInfo& info : infos)
        bad += static_cast<int>(info.slotState) > 2 || static_cast<int>(info.deviceModel) > 3 ||
               static_cast<int>(info.connectionType) > 2;
    if (bad == 0 || bad != infos.size())
        return {};
    return std::to_string(bad) + " port-information replies with out-of-range enumerations";
}

std::string reportsAfterExpiry(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    if (reports.empty())
        return {};
    return std::to_string(reports.size()) + " reports after the subscription ran out";
}

std::string reportsNotAskedFor(const Observed& o) {
    std::set<std::uint8_t> slots;
    for (const std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{2}})
        if (!reportsOf(o, slot).empty())
            slots.insert(slot);
    if (slots.size() != 2 || reportsOf(o, 1).empty())
        return {};
    return "reports of slots 0 and 2 to a subscriber of slot 1";
}

std::string answersToMalformed(const Observed& o) {
    // One port-information reply for each of the six requests.
    const auto infos = portInfoIn(o);
    if (infos.size() != malformedRequests().size() || infos.size() != o.arrivals.size())
        return {};
    std::set<std::uint8_t> slots;
    for (const PadPortInfo& info : infos)
        slots.insert(info.slot);
    if (slots != std::set<std::uint8_t>{0, 4, 5})
        return {};
    return "answered all " + std::to_string(infos.size()) + " malformed requests";
}

// How late a report arrived after its timestamp, in milliseconds. In this process the
// simulator stamps reports with the same steady clock the test reads.
double latenessMs(const Report& r) {
    const auto stamped = std::chrono::microseconds(r.record.motionTimestamp);
    return std::chrono::duration<double, std::milli>(r.at.time_since_epoch() - stamped).count();
}

std::string jitteredSlotOne(const Observed& o) {
    // Each of slot 1's reports against the latest of slot 0's arriving about the same moment: a
    // stall of a loaded machine delays both alike, the jitter only slot 1's.
    const auto steady = reportsOf(o, 0);
    double mostExtra = 0.0;
    for (const Report& r : reportsOf(o, 1)) {
        std::optional<double> neighbour;
        for (const Report& s : steady)
            if (s.at > r.at - 20ms && s.at < r.at + 20ms)
                neighbour = std::max(neighbour.value_or(-1e9), latenessMs(s));
        if (neighbour)
            mostExtra = std::max(mostExtra, latenessMs(r) - *neighbour);
    }
    // Up to 400 ms of jitter over 30 reports; the order stays and nothing is lost.
    if (mostExtra < 100.0 || !cleanNumbering(o, 1))
        return {};
    return "slot 1's reports arrive up to " + std::to_string(static_cast<int>(mostExtra)) +
           " ms later than slot 0's sent at the same moment";
}

std::string macDiffersFromPortInfo(const Observed& o) {
    std::map<std::uint8_t, MacAddress> announced;
    for (const PadPortInfo& info : portInfoIn(o))
        announced[info.slot] = std::to_array(info.macAddress);
    std::set<std::uint8_t> differing;
    for (std::uint8_t slot = 0; slot < 3; ++slot)
        for (const Report& r : reportsOf(o, slot))
            if (std::to_array(r.record.macAddress) != announced[slot])
                differing.insert(slot);
    if (differing != std::set<std::uint8_t>{0})
        return {};
    return "slot 0's reports carry another MAC than its port information";
}

std::string repliesFromAnotherPort(const Observed& o) {
    std::size_t foreign = 0;
    for (const Arrival& a : o.arrivals)
        foreign += a.fromPort != o.serverPort;
    if (foreign == 0 || foreign != o.arrivals.size())
        return {};
    return "all " + std::to_string(foreign) + " replies came from another port than " +
           std::to_string(o.serverPort);
}

double meanAccelOf(const std::vector<Report>& reports) {
    double sum = 0.0;
    for (const Report& r : reports) {
        const Vec a = upOf(r.record);
        sum += std::sqrt(dot(a, a));
    }
    return reports.empty() ? 0.0 : sum / static_cast<double>(reports.size());
}

std::string scaledAccelerometer(const Observed& o) {
    const double slotZero = meanAccelOf(reportsOf(o, 0));
    const double slotTwo = meanAccelOf(reportsOf(o, 2));
    // Within the sensors' offsets and noise.
    if (std::abs(slotZero - 2.0) > 0.05 || std::abs(slotTwo - 1.0) > 0.03)
        return {};
    return "slot 0 reads " + std::to_string(slotZero) + " g at rest";
}

// How far, in g, gravity predicted from the gyroscope over 25 reports typically misses the
// accelerometer: the median over the windows, so that a schedule restarted after a stall of a
// loaded machine does not count. Nothing when there are too few windows.
std::optional<double> typicalGravityMiss(const std::vector<PadReportData>& reports) {
    constexpr std::size_t kWindow = 25;
    std::vector<double> misses;
    for (std::size_t start = 0; start + kWindow < reports.size(); start += kWindow) {
        const auto first = reports.begin() + static_cast<std::ptrdiff_t>(start);
        const Prediction p = predictGravity({first, first + kWindow + 1}, kWindow);
        if (p.windows == 1)
            misses.push_back(p.worstError);
    }
    if (misses.size() < 3)
        return std::nullopt;
    const auto middle = misses.begin() + static_cast<std::ptrdiff_t>(misses.size() / 2);
    std::nth_element(misses.begin(), middle, misses.end());
    return *middle;
}

std::string gyroAgainstGravity(const Observed& o) {
    const auto faulty = typicalGravityMiss(recordsOf(reportsOf(o, 0)));
    const auto clean = typicalGravityMiss(recordsOf(reportsOf(o, 2)));
    // A clean slot predicts gravity to float rounding; the faulty one misses by hundredths of g.
    if (!faulty || !clean || *faulty < 0.005 || *clean > 2e-4)
        return {};
    return "slot 0's gyroscope predicts gravity " + std::to_string(*faulty) + " g off";
}

// The mean of one accelerometer field over a slot's reports.
double meanAccelField(const std::vector<Report>& reports, float PadReportData::*field) {
    double sum = 0.0;
    for (const Report& r : reports)
        sum += r.record.*field;
    return reports.empty() ? 0.0 : sum / static_cast<double>(reports.size());
}

std::string accelYInverted(const Observed& o) {
    const double slotZero = meanAccelField(reportsOf(o, 0), &PadReportData::accelY);
    const double slotTwo = meanAccelField(reportsOf(o, 2), &PadReportData::accelY);
    // Mostly flat: a right accelerometer reads about -1 g on Y.
    if (slotZero < 0.7 || slotTwo > -0.7)
        return {};
    return "slot 0 reads accelY " + std::to_string(slotZero) + " g on average, slot 2 " +
           std::to_string(slotTwo) + " g";
}

// Timestamp ticks per second of arrival time over a slot's reports.
double ticksPerSecond(const std::vector<Report>& reports) {
    if (reports.size() < 2)
        return 0.0;
    const double seconds =
        std::chrono::duration<double>(reports.back().at - reports.front().at).count();
    const auto ticks = static_cast<double>(reports.back().record.motionTimestamp) -
                       static_cast<double>(reports.front().record.motionTimestamp);
    return seconds > 0.0 ? ticks / seconds : 0.0;
}

std::string timestampsInMilliseconds(const Observed& o) {
    const double slotZero = ticksPerSecond(reportsOf(o, 0));
    const double slotTwo = ticksPerSecond(reportsOf(o, 2));
    if (slotZero < 500.0 || slotZero > 2000.0 || slotTwo < 5e5 || slotTwo > 2e6)
        return {};
    return "slot 0's timestamps advance " + std::to_string(slotZero) + " per second";
}

// The share of a slot's consecutive reports whose timestamps lie `step` microseconds apart,
// within one (a 600 Hz period takes 1666 and 1667 in turn).
double shareOfTimestampSteps(const std::vector<Report>& reports, double step) {
    std::size_t steps = 0;
    std::size_t matching = 0;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        if (reports[i].record.packetNumber != reports[i - 1].record.packetNumber + 1)
            continue;
        ++steps;
        const double taken = static_cast<double>(reports[i].record.motionTimestamp) -
                             static_cast<double>(reports[i - 1].record.motionTimestamp);
        if (std::abs(taken - step) <= 1.0)
            ++matching;
    }
    return steps == 0 ? 0.0 : static_cast<double>(matching) / static_cast<double>(steps);
}

// Slot 0's timestamps advance half a second a second, slot 2's a whole one. The step between
// consecutive reports tells them apart, whatever delays the arrivals: 2 ms for slot 0's 4 ms
// period, 1.667 ms for slot 2's (a simulator that cannot keep up on a loaded machine sends
// fewer reports, but each still steps by its period). Nearly all: a simulator woken too late
// starts its schedule again.
std::string timestampsAtHalfPace(const Observed& o) {
    if (shareOfTimestampSteps(reportsOf(o, 0), 2000.0) < 0.9 ||
        shareOfTimestampSteps(reportsOf(o, 2), 1e6 / 600.0) < 0.9)
        return {};
    return "slot 0's timestamps step 2000 us a report";
}

std::string pitchOnADs3(const Observed& o) {
    const auto reports = reportsOf(o, 1);
    const bool pitches = std::any_of(reports.begin(), reports.end(),
                                     [](const Report& r) { return r.record.gyroPitch != 0.0f; });
    if (!pitches)
        return {};
    return "the DS3 in slot 1 reports a pitch rate";
}

// The all-controllers peer got none of the left-out slots' reports and some of every other
// connected slot's, while the by-slot and by-MAC peers got every connected slot's.
Evidence leftOutOfAll(std::set<std::uint8_t> leftOut) {
    return [leftOut](const Observed& o) -> std::string {
        std::string missing;
        for (const std::uint8_t slot : kConnectedSlots) {
            if (reportsIn(o.bySlot, slot).empty() || reportsIn(o.byMac, slot).empty())
                return {};
            if (reportsOf(o, slot).empty() != (leftOut.count(slot) == 1))
                return {};
            if (leftOut.count(slot))
                missing += (missing.empty() ? "" : ", ") + std::to_string(slot);
        }
        return "all controllers: no reports of slot " + missing +
               ", which reach subscribers by slot and by MAC";
    };
}

// The second peer got slot 0's stream; the first, asking a moment before it each time, got next
// to nothing of it.
std::string onlyTheLatestSubscriber(const Observed& o) {
    const std::size_t first = reportsOf(o, 0).size();
    const std::size_t second = reportsIn(o.second, 0).size();
    if (second < 100 || first * 10 > second)
        return {};
    return "slot 0: " + std::to_string(second) + " reports to the peer that asked last, " +
           std::to_string(first) + " to the one that asked a moment before";
}

// A report of slot 0 may still leave between the renewal's request for slot 0 and the one for
// slot 2 that replaces it; a stream it is not.
std::string lostEarlierSubscriptions(const Observed& o) {
    const std::size_t slot0 = reportsOf(o, 0).size();
    const std::size_t slot2 = reportsOf(o, 2).size();
    if (slot2 == 0 || slot0 * 10 >= slot2)
        return {};
    return std::to_string(slot0) + " reports of slot 0 against " + std::to_string(slot2) +
           " of slot 2 to a peer that asked for slot 0 by slot before asking for slot 2";
}

std::string copiedPerSubscription(const Observed& o) {
    const auto reports = reportsOf(o, 2);
    std::set<std::uint32_t> numbers;
    for (const Report& r : reports)
        numbers.insert(r.record.packetNumber);
    if (numbers.empty() || reports.size() < 2 * numbers.size())
        return {};
    return std::to_string(reports.size()) + " datagrams for " + std::to_string(numbers.size()) +
           " reports of slot 2, asked for by slot and by MAC";
}

// Seconds from the peer's first request to slot 0's last report.
double lastReportAfter(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    return reports.empty() ? 0.0
                           : std::chrono::duration<double>(reports.back().at - o.asked).count();
}

std::string stoppedEarly(const Observed& o) {
    const double last = lastReportAfter(o);
    if (last == 0.0 || last > 1.0)
        return {};
    return "a single request's reports stopped " + std::to_string(last) + " s after it";
}

std::string stoppedWhileRenewed(const Observed& o) {
    const double last = lastReportAfter(o);
    const double listened = std::chrono::duration<double>(o.ended - o.asked).count();
    if (last == 0.0 || listened - last < 1.5 || reportsOf(o, 2).empty())
        return {};
    return "slot 0's reports stopped " + std::to_string(last) + " s into " +
           std::to_string(listened) + " s of renewing, slot 2's went on";
}

// The longest stretch without slot 0's reports while the peer renewed.
std::string gapWhileRenewed(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    Clock::duration longest{};
    for (std::size_t i = 1; i < reports.size(); ++i)
        longest = std::max(longest, reports[i].at - reports[i - 1].at);
    const double seconds = std::chrono::duration<double>(longest).count();
    if (reports.empty() || seconds < 0.4)
        return {};
    return "slot 0 silent for " + std::to_string(seconds) + " s though renewed within its lifetime";
}

std::string silentAfterMalformed(const Observed& o) {
    if (!portInfoIn(o).empty())
        return {};
    return "no answer to a valid request after one with a bad CRC";
}

std::string portInfoOfSlotsNotListed(const Observed& o) {
    std::set<std::uint8_t> slots;
    for (const PadPortInfo& info : portInfoIn(o))
        slots.insert(info.slot);
    if (slots.size() < 2)
        return {};
    return "port information of " + std::to_string(slots.size()) + " slots to a request for slot 0";
}

std::string droppedExceptInSlotOne(const Observed& o) {
    const Numbering zero = numberingOf(reportsOf(o, 0));
    const Numbering two = numberingOf(reportsOf(o, 2));
    if (zero.lost == 0 || two.lost == 0 || !cleanNumbering(o, 1))
        return {};
    return "reports lost in slots 0 and 2, none in slot 1";
}

} // namespace

// Slot 0 counting again from 0 while its clock runs on, more than once; the others clean.
std::string counterRestarted(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    std::size_t restarts = 0;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const PadReportData& before = reports[i - 1].record;
        const PadReportData& now = reports[i].record;
        if (now.motionTimestamp <= before.motionTimestamp)
            return {};
        restarts += now.packetNumber == 0 && before.packetNumber > 0;
    }
    if (restarts < 2 || !cleanNumbering(o, 1) || !cleanNumbering(o, 2))
        return {};
    return "slot 0: numbers from 0 again " + std::to_string(restarts) + " times, its clock on";
}

std::uint32_t reversedBytes(std::uint32_t n) {
    return (n >> 24) | ((n >> 8) & 0xFF00u) | ((n << 8) & 0xFF0000u) | (n << 24);
}

// Slot 0's numbers count by one with their bytes reversed, and not as they are.
std::string bigEndianNumbers(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    std::size_t reversedSteps = 0;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const std::uint32_t before = reports[i - 1].record.packetNumber;
        const std::uint32_t now = reports[i].record.packetNumber;
        if (now == before + 1)
            return {};
        reversedSteps += reversedBytes(now) == reversedBytes(before) + 1;
    }
    if (reversedSteps + 1 != reports.size() || reports.size() < 2 || !cleanNumbering(o, 1) ||
        !cleanNumbering(o, 2))
        return {};
    return "slot 0: " + std::to_string(reversedSteps) + " steps by one, bytes reversed";
}

// The slots' numbers together count by one, none used twice.
std::string oneCounterForEverySlot(const Observed& o) {
    std::vector<std::uint32_t> numbers;
    for (const std::uint8_t slot : kConnectedSlots) {
        const auto reports = reportsOf(o, slot);
        if (reports.empty())
            return {};
        for (const Report& r : reports)
            numbers.push_back(r.record.packetNumber);
    }
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end() ||
        numbers.back() - numbers.front() + 1 != numbers.size())
        return {};
    return std::to_string(numbers.size()) + " numbers across slots 0 to 2, each once";
}

// Slot 0 went to three subscribers: its numbers step by three from report to report as the
// all-controllers peer sees them, one report period apart.
std::string countedPerDatagram(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    std::size_t bySubscribers = 0;
    for (std::size_t i = 1; i < reports.size(); ++i)
        bySubscribers += reports[i].record.packetNumber - reports[i - 1].record.packetNumber == 3;
    if (reports.size() < 10 || bySubscribers * 2 < reports.size() || !cleanNumbering(o, 2))
        return {};
    return "slot 0: " + std::to_string(bySubscribers) + " steps by 3 for 3 subscribers";
}

// Slot 0's timestamps rise from report to report with their bytes reversed, and not as they are.
std::string bigEndianTimestamps(const Observed& o) {
    const auto reports = reportsOf(o, 0);
    const auto reversed = [](std::uint64_t value) {
        std::uint64_t out = 0;
        for (int i = 0; i < 8; ++i, value >>= 8)
            out = (out << 8) | (value & 0xFF);
        return out;
    };
    std::size_t rises = 0, risesAsRead = 0;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        const std::uint64_t before = reports[i - 1].record.motionTimestamp;
        const std::uint64_t now = reports[i].record.motionTimestamp;
        rises += reversed(now) > reversed(before);
        risesAsRead += now > before;
    }
    if (reports.size() < 2 || rises + 1 != reports.size() || risesAsRead == rises ||
        !cleanNumbering(o, 0))
        return {};
    return "slot 0: " + std::to_string(rises) + " rises, bytes reversed; " +
           std::to_string(risesAsRead) + " as read";
}

// Slot 0's accelerometer reads infinity on every axis, slot 2's stays finite.
std::string infiniteAccelerometer(const Observed& o) {
    const auto infinite = [](const Report& r) {
        return std::isinf(r.record.accelX) && std::isinf(r.record.accelY) &&
               std::isinf(r.record.accelZ);
    };
    const std::vector<Report> slotZero = reportsOf(o, 0);
    const std::vector<Report> slotTwo = reportsOf(o, 2);
    if (slotZero.empty() || slotTwo.empty() ||
        !std::all_of(slotZero.begin(), slotZero.end(), infinite) ||
        !std::isfinite(meanAccelOf(slotTwo)))
        return {};
    return "slot 0: " + std::to_string(slotZero.size()) + " reports with an infinite accelerometer";
}

// Datagrams whose stored CRC is the CRC over the message holding its right CRC, all of slot 0.
std::string crcOverItsOwnCrc(const Observed& o) {
    std::size_t mistaken = 0, ofSlotZero = 0;
    for (const Arrival& a : o.arrivals) {
        Datagram d = a.datagram;
        const std::size_t total = kHeaderSize + readPayloadLength(d.data());
        if (total > d.size())
            continue;
        std::uint32_t stored;
        std::memcpy(&stored, d.data() + kCrcOffset, sizeof stored);
        const std::uint32_t right = computeMessageCrc(d.data(), total);
        std::memcpy(d.data() + kCrcOffset, &right, sizeof right);
        if (stored != right && stored == crc32Of(std::span<const std::uint8_t>(d.data(), total))) {
            ++mistaken;
            ofSlotZero += slotByteOf(d) == 0;
        }
    }
    return onlySlotZero(o, mistaken, ofSlotZero, "with a CRC over the CRC their field held");
}

// Datagrams whose stored CRC is the one a mistaken seal gives, all of slot 0.
std::string crcSealedAs(const Observed& o, bool payloadOnly) {
    std::size_t mistaken = 0, ofSlotZero = 0;
    for (const Arrival& a : o.arrivals) {
        const Datagram& d = a.datagram;
        const std::size_t payload = readPayloadLength(d.data());
        if (kHeaderSize + payload > d.size())
            continue;
        std::uint32_t stored;
        std::memcpy(&stored, d.data() + kCrcOffset, sizeof stored);
        const bool matches =
            payloadOnly
                ? stored == crc32Of(std::span<const std::uint8_t>(d).subspan(kHeaderSize, payload))
                : reversedBytes(stored) == computeMessageCrc(d.data(), kHeaderSize + payload);
        if (matches) {
            ++mistaken;
            ofSlotZero += slotByteOf(d) == 0;
        }
    }
    return onlySlotZero(o, mistaken, ofSlotZero,
                        payloadOnly ? "with a CRC over the payload only"
                                    : "with the CRC stored big-endian");
}

struct FaultCase {
    const char* name;
    // Tests are listed by the row's name, not its contents.
    friend void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.name; }
    std::vector<const char*> faults; // as written on the command line
    Scenario scenario;
    Evidence evidence;
};

class FaultsOnTheWire : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultsOnTheWire, ShowWithTheFaultAndNotWithout) {
    const FaultCase& c = GetParam();
    const std::string faulty = c.evidence(observe(c.faults, c.scenario));
    EXPECT_NE(faulty, "") << "the fault did not show";
    const std::string clean = c.evidence(observe({}, c.scenario));
    EXPECT_EQ(clean, "") << "a well-behaved server shows it too";
    if (!faulty.empty())
        std::printf("  %s\n", faulty.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultsOnTheWire,
    ::testing::Values(
        FaultCase{"Drop", {"drop=0.3@0"}, Scenario::Stream, droppedReports},
        FaultCase{"Duplicate", {"duplicate=0.3@0"}, Scenario::Stream, duplicatedReports},
        FaultCase{"Reorder", {"reorder=0.3@0"}, Scenario::Stream, reorderedReports},
        FaultCase{"BadCrc", {"bad-crc=0.3@0"}, Scenario::Stream, badCrcDatagrams},
        FaultCase{"TimestampBackwards",
                  {"timestamp-backwards=0.3@0"},
                  Scenario::Stream,
                  timestampsBackwards},
        FaultCase{"BadLength", {"bad-length=0.3@0"}, Scenario::Stream, overlongLengths},
        FaultCase{"UnknownType", {"unknown-type=0.3@0"}, Scenario::Stream, unknownTypes},
        FaultCase{"WrongVersion", {"wrong-version@2"}, Scenario::Stream, wrongVersionInSlotTwo},
        FaultCase{"BadEnum", {"bad-enum"}, Scenario::Stream, badEnumerations},
        FaultCase{
            "IgnoreExpiry", {"ignore-expiry"}, Scenario::OutlivedSubscription, reportsAfterExpiry},
        FaultCase{"IgnoreSubscription",
                  {"ignore-subscription"},
                  Scenario::StreamSlotOne,
                  reportsNotAskedFor},
        FaultCase{"AnswerMalformed",
                  {"answer-malformed"},
                  Scenario::MalformedRequests,
                  answersToMalformed},
        FaultCase{"Jitter", {"jitter=400@1"}, Scenario::Stream, jitteredSlotOne},
        FaultCase{"MacMismatch", {"mac-mismatch@0"}, Scenario::Stream, macDiffersFromPortInfo},
        FaultCase{"SecondSocket", {"second-socket"}, Scenario::Stream, repliesFromAnotherPort},
        FaultCase{"AccelScale", {"accel-scale@0"}, Scenario::Stream, scaledAccelerometer},
        FaultCase{
            "GyroMismatch", {"gyro-mismatch@0"}, Scenario::StreamCleanSensors, gyroAgainstGravity},
        FaultCase{"GyroAxesYawAndRollSwapped",
                  {"gyro-axes=pitch,roll,yaw@0"},
                  Scenario::StreamCleanSensors,
                  gyroAgainstGravity},
        FaultCase{"GyroScaleInRadians",
                  {"gyro-scale=0.01745@0"},
                  Scenario::StreamCleanSensors,
                  gyroAgainstGravity},
        FaultCase{"AccelAxesYInverted", {"accel-axes=x,-y,z@0"}, Scenario::Stream, accelYInverted},
        FaultCase{"TimestampUnitMilliseconds",
                  {"timestamp-unit=ms@0"},
                  Scenario::Stream,
                  timestampsInMilliseconds},
        FaultCase{"TimestampRateHalved",
                  {"timestamp-rate=0.5@0"},
                  Scenario::Stream,
                  timestampsAtHalfPace},
        FaultCase{
            "GyroMismatchShowsOnAYawOnlyDs3", {"gyro-mismatch@1"}, Scenario::Stream, pitchOnADs3},
        FaultCase{"PartialAllKeepsOnlyTheFirstConnectedSlot",
                  {"partial-all"},
                  Scenario::EverySelector,
                  leftOutOfAll({1, 2})},
        FaultCase{"PartialAllLeavesOutTheNamedSlot",
                  {"partial-all@0"},
                  Scenario::EverySelector,
                  leftOutOfAll({0})},
        FaultCase{"PartialAllNamingTwoSlots",
                  {"partial-all@2", "partial-all@0"},
                  Scenario::EverySelector,
                  leftOutOfAll({0, 2})},
        FaultCase{"OneClient", {"one-client"}, Scenario::TwoClients, onlyTheLatestSubscriber},
        FaultCase{"OneSlotOverridesEverySlot",
                  {"drop=0.3", "drop=0@1"},
                  Scenario::Stream,
                  droppedExceptInSlotOne},
        FaultCase{"OneSubscription",
                  {"one-subscription"},
                  Scenario::SeveralOnOneSocket,
                  lostEarlierSubscriptions},
        FaultCase{"ReportPerSubscription",
                  {"report-per-subscription"},
                  Scenario::SeveralOnOneSocket,
                  copiedPerSubscription},
        FaultCase{"ShortExpiry", {"short-expiry=0.5"}, Scenario::SubscribedOnce, stoppedEarly},
        FaultCase{"StreamStop",
                  {"stream-stop=0.5@0"},
                  Scenario::RenewedForThreeSeconds,
                  stoppedWhileRenewed},
        FaultCase{"NoRefresh", {"no-refresh"}, Scenario::RenewedJustInTime, gapWhileRenewed},
        FaultCase{"SilentAfterMalformed",
                  {"silent-after-malformed"},
                  Scenario::ValidAfterMalformed,
                  silentAfterMalformed},
        FaultCase{"PortInfoAllSlots",
                  {"port-info-all-slots"},
                  Scenario::ValidAfterMalformed,
                  portInfoOfSlotsNotListed},
        FaultCase{"CounterRestart", {"counter-restart=200@0"}, Scenario::Stream, counterRestarted},
        FaultCase{"BigEndianNumbers", {"big-endian-numbers@0"}, Scenario::Stream, bigEndianNumbers},
        FaultCase{"SharedCounter", {"shared-counter"}, Scenario::Stream, oneCounterForEverySlot},
        FaultCase{"CounterPerDatagram",
                  {"counter-per-datagram@0"},
                  Scenario::EverySelector,
                  countedPerDatagram},
        FaultCase{"CrcPayloadOnly",
                  {"crc-payload-only=0.3@0"},
                  Scenario::Stream,
                  [](const Observed& o) { return crcSealedAs(o, true); }},
        FaultCase{"CrcBigEndian",
                  {"crc-big-endian=0.3@0"},
                  Scenario::Stream,
                  [](const Observed& o) { return crcSealedAs(o, false); }},
        FaultCase{"BigEndianTimestamps",
                  {"big-endian-timestamps@0"},
                  Scenario::Stream,
                  bigEndianTimestamps},
        FaultCase{"CrcNotZeroed", {"crc-not-zeroed=0.3@0"}, Scenario::Stream, crcOverItsOwnCrc},
        FaultCase{"InfiniteAccel", {"infinite-accel@0"}, Scenario::Stream, infiniteAccelerometer}),
    [](const auto& row) { return std::string(row.param.name); });

// --- repeatability -----------------------------------------------------------------------------

namespace {

// The packet numbers slot 0 lost, up to a limit both runs reached.
std::set<std::uint32_t> droppedNumbers(const Observed& o, std::uint32_t upTo) {
    std::set<std::uint32_t> arrived, lost;
    for (const Report& r : reportsOf(o, 0))
        arrived.insert(r.record.packetNumber);
    for (std::uint32_t n = 1; n <= upTo; ++n)
        if (!arrived.count(n))
            lost.insert(n);
    return lost;
}

std::uint32_t highestNumber(const Observed& o) {
    std::uint32_t highest = 0;
    for (const Report& r : reportsOf(o, 0))
        highest = std::max(highest, r.record.packetNumber);
    return highest;
}

} // namespace

TEST(FaultSeed, TheSameSeedDropsTheSameReportsAndAnotherDoesNot) {
    const Observed first = observe({"drop=0.2"}, Scenario::Stream, 7);
    const Observed again = observe({"drop=0.2"}, Scenario::Stream, 7);
    const Observed other = observe({"drop=0.2"}, Scenario::Stream, 8);
    const std::uint32_t upTo =
        std::min({highestNumber(first), highestNumber(again), highestNumber(other)});
    ASSERT_GE(upTo, 50u);

    const auto lost = droppedNumbers(first, upTo);
    EXPECT_FALSE(lost.empty());
    EXPECT_EQ(lost, droppedNumbers(again, upTo));
    EXPECT_NE(lost, droppedNumbers(other, upTo));
}

// --- the fault texts ----------------------------------------------------------------------------

struct SpecCase {
    const char* name;
    friend void PrintTo(const SpecCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
    FaultSpec expected;
};

class FaultSpecTexts : public ::testing::TestWithParam<SpecCase> {};

TEST_P(FaultSpecTexts, ReadAsWritten) {
    const auto spec = parseFaultSpec(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<FaultSpec>(spec)) << std::get<std::string>(spec);
    EXPECT_EQ(std::get<FaultSpec>(spec), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FaultSpecTexts,
    ::testing::Values(
        SpecCase{"ProbabilityDefaultsToFivePercent", "drop", {FaultKind::Drop, 0.05, {}}},
        SpecCase{"ValueAndSlot", "reorder=0.5@3", {FaultKind::Reorder, 0.5, 3}},
        SpecCase{"ProbabilityEdgesAreAllowed", "bad-crc=1", {FaultKind::BadCrc, 1.0, {}}},
        SpecCase{"JitterDefaultsToFiveMs", "jitter@1", {FaultKind::Jitter, 5.0, 1}},
        SpecCase{"AccelScaleDefaultsToTwo", "accel-scale", {FaultKind::AccelScale, 2.0, {}}},
        SpecCase{"ScaleOfAUnitMistake", "accel-scale=0.102", {FaultKind::AccelScale, 0.102, {}}},
        SpecCase{"GyroAxesAsAPermutationIndex",
                 "gyro-axes=pitch,-roll,yaw@2",
                 {FaultKind::GyroAxes,
                  // reported pitch carries pitch, yaw carries minus roll, roll carries yaw
                  10.0, 2}},
        SpecCase{
            "TimestampUnitNanoseconds", "timestamp-unit=ns", {FaultKind::TimestampUnit, 1e9, {}}},
        SpecCase{"BehaviourWithSlot", "second-socket@0", {FaultKind::SecondSocket, 0.0, 0}},
        SpecCase{"SlotLeftOutOfAllControllers", "partial-all@3", {FaultKind::PartialAll, 0.0, 3}},
        SpecCase{"OneClientTakesNoValue", "one-client", {FaultKind::OneClient, 0.0, {}}},
        SpecCase{"TimestampRateDefaultsToTenPercentSlow",
                 "timestamp-rate@1",
                 {FaultKind::TimestampRate, 0.9, 1}},
        SpecCase{"ShortExpiryInSeconds", "short-expiry=2.5", {FaultKind::ShortExpiry, 2.5, {}}},
        SpecCase{"StreamStopDefaultsToOneSecond", "stream-stop@1", {FaultKind::StreamStop, 1.0, 1}},
        SpecCase{"PortInfoAllSlotsTakesNoValue",
                 "port-info-all-slots",
                 {FaultKind::PortInfoAllSlots, 0.0, {}}},
        SpecCase{"ReportPerSubscriptionTakesNoValue",
                 "report-per-subscription",
                 {FaultKind::ReportPerSubscription, 0.0, {}}}),
    [](const auto& row) { return std::string(row.param.name); });

struct BadSpecCase {
    const char* name;
    friend void PrintTo(const BadSpecCase& row, std::ostream* out) { *out << row.name; }
    const char* text;
    const char* mentions;
};

class FaultSpecErrors : public ::testing::TestWithParam<BadSpecCase> {};

TEST_P(FaultSpecErrors, SayWhatIsWrong) {
    const auto spec = parseFaultSpec(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<std::string>(spec));
    EXPECT_NE(std::get<std::string>(spec).find(GetParam().mentions), std::string::npos)
        << std::get<std::string>(spec);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FaultSpecErrors,
    ::testing::Values(BadSpecCase{"UnknownName", "drip", "unknown fault 'drip'"},
                      BadSpecCase{"NamesAreCaseSensitive", "Drop", "'Drop'"},
                      BadSpecCase{"ProbabilityAboveOne", "drop=1.5", "probability"},
                      BadSpecCase{"NegativeProbability", "duplicate=-0.1", "probability"},
                      BadSpecCase{"ValueNotANumber", "reorder=often", "'often'"},
                      BadSpecCase{"EmptyValue", "drop=",
                                  "fault drop has '=' but no value: give P, 0 to 1, or leave out "
                                  "'=' for the default 0.05"},
                      BadSpecCase{"EmptyMapping", "gyro-axes=", "give SPEC, e.g. gyro-axes="},
                      BadSpecCase{"EmptyUnit", "timestamp-unit=", "give ms or ns"},
                      // A sign flip is the axes faults' to make, a zero no sensor at all.
                      BadSpecCase{"NegativeFactor", "accel-scale=-1", "0.001 to 1000, got '-1'"},
                      BadSpecCase{"ScaleZero", "gyro-scale=0", "0.001 to 1000, got '0'"},
                      BadSpecCase{"ScaleHuge", "gyro-scale=1e30", "0.001 to 1000, got '1e30'"},
                      BadSpecCase{"JitterTooLong", "jitter=1001", "0 to 1000 ms"},
                      BadSpecCase{"FactorNotFinite", "accel-scale=inf", "'inf'"},
                      BadSpecCase{"AxisNamedTwice", "gyro-axes=pitch,pitch,yaw", "each once"},
                      BadSpecCase{"AxesWithoutMapping", "accel-axes@1", "needs a mapping"},
                      BadSpecCase{"UnknownTimestampUnit", "timestamp-unit=s", "ms or ns"},
                      BadSpecCase{"TimestampsStandingStill", "timestamp-rate=0", "above 0"},
                      BadSpecCase{"TimestampsFarTooFast", "timestamp-rate=1e6", "at most 1000"},
                      BadSpecCase{"ValueOnABehaviour", "ignore-expiry=1", "takes no value"},
                      BadSpecCase{"SlotFour", "drop@4", "slot 0..3"},
                      BadSpecCase{"SlotMissing", "drop@", "'@' but no slot: give a slot 0..3"},
                      BadSpecCase{"WholeServerOnly", "answer-malformed@0", "whole server"},
                      BadSpecCase{"ExpiryAtOnce", "short-expiry=0", "above 0 and at most 60 s"},
                      BadSpecCase{"StreamStopTooLate", "stream-stop=61", "at most 60 s"},
                      BadSpecCase{"OneSubscriptionForTheWholeServer", "one-subscription@2",
                                  "whole server"}),
    [](const auto& row) { return std::string(row.param.name); });
