// What the judges of subscriptions held as real clients hold them say about evidence built from
// real sealed reports: several subscriptions on one socket, clients renewing every second and
// every 3 s, and how a short lifetime, a renewal that does not extend and a stream that stops
// are each told by the check that owns them.

#include "CheckCatalogue.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace nem;

namespace {

const ServerAddress kServer{0x7F000001, 26760};
constexpr std::uint32_t kServerId = 0x7E57;
constexpr std::int64_t kPeriodUs = 4000;
constexpr std::array<std::uint8_t, 2> kConnected{0, 2};

MacAddress macOf(std::uint8_t slot) {
    return {0x4C, 0xB9, 0x9B, 0x2E, 0x61, static_cast<std::uint8_t>(slot)};
}

// Seconds after the client's first request, which is at 0.
using Stretch = std::pair<double, double>;

// The slot's reports of the stretch, each sent `copies` times. A report's number and content
// follow from its moment, so two clients given the same moment get the same report.
void addReports(Capture& capture, std::uint8_t slot, Stretch stretch, int copies = 1) {
    const auto first = static_cast<std::int64_t>(std::ceil(stretch.first * 1e6 / kPeriodUs));
    const auto last = static_cast<std::int64_t>(std::ceil(stretch.second * 1e6 / kPeriodUs));
    for (std::int64_t tick = first; tick < last; ++tick) {
        PadReportData report{};
        report.slot = slot;
        report.slotState = SlotState::Connected;
        report.deviceModel = DeviceModel::DS4;
        report.connectionType = ConnectionType::Usb;
        const MacAddress mac = macOf(slot);
        std::copy(mac.begin(), mac.end(), report.macAddress);
        report.packetNumber = static_cast<std::uint32_t>(tick + 1);
        report.motionTimestamp = 1'000'000 + static_cast<std::uint64_t>(tick * kPeriodUs);
        report.accelY = 1.0f;
        const PadDataReplyMessage message = buildPadDataReply(kServerId, report);
        for (int copy = 0; copy < copies; ++copy)
            capture.datagrams.push_back(
                {{message.begin(), message.end()}, kServer, tick * kPeriodUs});
    }
}

Capture captureOf(double seconds) {
    Capture capture;
    capture.server = kServer;
    capture.requestTimes = {0};
    capture.listened = std::chrono::microseconds(std::llround(seconds * 1e6));
    return capture;
}

// Both connected slots' reports over the stretches.
Capture streamOf(double seconds, const std::vector<Stretch>& stretches, int copies = 1) {
    Capture capture = captureOf(seconds);
    for (const std::uint8_t slot : kConnected)
        for (const Stretch& stretch : stretches)
            addReports(capture, slot, stretch, copies);
    return capture;
}

// A server with slots 0 and 2 connected, as discovery found it.
CheckEvidence serverEvidence() {
    CheckEvidence evidence;
    evidence.server = kServer;
    evidence.view.answered = true;
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        PadPortInfo port{};
        port.slot = slot;
        port.slotState = SlotState::Disconnected;
        evidence.view.ports[slot] = port;
    }
    for (const std::uint8_t slot : kConnected) {
        PadPortInfo& port = *evidence.view.ports[slot];
        port.slotState = SlotState::Connected;
        port.deviceModel = DeviceModel::DS4;
        port.connectionType = ConnectionType::Usb;
        const MacAddress mac = macOf(slot);
        std::copy(mac.begin(), mac.end(), port.macAddress);
        evidence.view.reporting[slot] = mac;
    }
    return evidence;
}

// --- lifetimes and renewals --------------------------------------------------------------------

struct LifetimeCase {
    const char* name;
    double stoppedAfter; // seconds from the expiry probe's last request to its last report
    bool resumed;
    std::vector<Stretch> everySecond; // reports to the client renewing every second
    std::vector<Stretch> everyThree;  // and to the one renewing every 3 s
    Verdict expiry;
    const char* expirySays;
    Verdict renewal;
    const char* renewalSays;
};

void PrintTo(const LifetimeCase& row, std::ostream* out) {
    *out << row.name;
}

class LifetimeReasons : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(LifetimeReasons, EachCauseIsToldByTheCheckThatOwnsIt) {
    const LifetimeCase& row = GetParam();
    CheckEvidence evidence = serverEvidence();
    ExpiryEvidence expiry;
    expiry.dataBeforeSilence = true;
    expiry.stoppedAfter = row.stoppedAfter;
    expiry.resumed = row.resumed;
    expiry.waited = row.stoppedAfter + 1.0;
    evidence.expiry = expiry;
    constexpr double kListen = 6.2;
    evidence.renewal =
        RenewalEvidence{{{std::chrono::seconds(1), streamOf(kListen, row.everySecond)},
                         {std::chrono::seconds(3), streamOf(kListen, row.everyThree)}}};

    const CheckResult expiryResult = judgeSubscriptionExpiry(evidence);
    EXPECT_EQ(expiryResult.verdict, row.expiry) << expiryResult.reason;
    EXPECT_NE(expiryResult.reason.find(row.expirySays), std::string::npos) << expiryResult.reason;
    const CheckResult renewal = judgeRenewal(evidence);
    EXPECT_EQ(renewal.verdict, row.renewal) << renewal.reason;
    EXPECT_NE(renewal.reason.find(row.renewalSays), std::string::npos) << renewal.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, LifetimeReasons,
    ::testing::Values(
        LifetimeCase{"ACorrectServer",
                     5.0,
                     true,
                     {{0.0, 6.2}},
                     {{0.0, 6.2}},
                     Verdict::Pass,
                     "data stopped 5.0 s after the last request and started again",
                     Verdict::Pass,
                     "renewing every 1 s and 3 s kept every slot's stream for 6.2 s"},
        // The moment the last request took to arrive is no short lifetime.
        LifetimeCase{"AQuarterSecondEarlyIsOnTime",
                     4.8,
                     true,
                     {{0.0, 6.2}},
                     {{0.0, 6.2}},
                     Verdict::Pass,
                     "data stopped 4.8 s",
                     Verdict::Pass,
                     "without a break"},
        LifetimeCase{"HalfASecondEarlyIsShort",
                     4.5,
                     true,
                     {{0.0, 6.2}},
                     {{0.0, 6.2}},
                     Verdict::Fail,
                     "data stopped 4.5 s after the last request, expected 5 s",
                     Verdict::Pass,
                     "without a break"},
        // The 3 s client's gaps are the short lifetime's, told once, by the expiry check.
        LifetimeCase{"TwoSecondLifetimeLeavesTheSlowerClientGaps",
                     2.0,
                     true,
                     {{0.0, 6.2}},
                     {{0.0, 2.0}, {3.0, 5.0}, {6.0, 6.2}},
                     Verdict::Fail,
                     "expected 5 s: a client renewing every 2 or 3 s loses the stream",
                     Verdict::Pass,
                     "had gaps, as subscriptions that run out after 2.0 s leave (see "
                     "subscription.expiry)"},
        // Counted from the first request: the expiry probe, asking once, cannot tell.
        LifetimeCase{"RenewalThatDoesNotExtend",
                     5.0,
                     true,
                     {{0.0, 6.2}},
                     {{0.0, 5.0}, {6.0, 6.2}},
                     Verdict::Pass,
                     "data stopped 5.0 s",
                     Verdict::Fail,
                     "a client renewing every 3 s got no reports of slot 0 for 1.0 s from 5.0 s "
                     "after the first request, expected no break while it renews within 5 s"},
        LifetimeCase{"StreamStopsWhileRenewed",
                     1.0,
                     false,
                     {{0.0, 1.0}},
                     {{0.0, 1.0}},
                     Verdict::Skipped,
                     "not judged: data stopped 1.0 s after the last request, but slot 0's stream "
                     "stopped 1.0 s in for a client renewing every second too",
                     Verdict::Fail,
                     "the stream stopped while subscribed: a client renewing every 1 s got no "
                     "reports of slot 0 for 5.2 s from 1.0 s after the first request to the end"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- several subscriptions on one socket -------------------------------------------------------

constexpr double kListen = 2.0;

struct Clients {
    std::vector<Selector> twoSlots{{RequestMode::BySlot, 0, {}}, {RequestMode::BySlot, 2, {}}};
    std::vector<Selector> slotAndMac{{RequestMode::BySlot, 0, {}},
                                     {RequestMode::ByMac, 0, macOf(0)}};
    std::vector<Selector> allAndSlot{{RequestMode::AllControllers, 0, {}},
                                     {RequestMode::BySlot, 2, {}}};
};

// The single-subscription probes and the three clients of a correct server; a row then bends it.
CheckEvidence combinedEvidence(int copies = 1) {
    CheckEvidence evidence = serverEvidence();
    evidence.stream = streamOf(kListen, {{0.0, kListen}}, copies);
    evidence.allControllers = streamOf(kListen, {{0.0, kListen}}, copies);
    evidence.bySlot = captureOf(kListen);
    addReports(*evidence.bySlot, 0, {0.0, kListen}, copies);
    evidence.bySlotSlot = 0;
    evidence.byMac = captureOf(kListen);
    addReports(*evidence.byMac, 2, {0.0, kListen}, copies);
    evidence.byMacMac = macOf(2);
    const Clients clients;
    CombinedEvidence combined;
    combined.clients.push_back({clients.twoSlots, streamOf(kListen, {{0.0, kListen}}, copies)});
    combined.clients.push_back({clients.slotAndMac, captureOf(kListen)});
    addReports(combined.clients.back().capture, 0, {0.0, kListen}, copies);
    combined.clients.push_back({clients.allAndSlot, streamOf(kListen, {{0.0, kListen}}, copies)});
    evidence.combined = std::move(combined);
    return evidence;
}

struct CombinedCase {
    const char* name;
    std::function<CheckEvidence()> evidence;
    Verdict verdict;
    const char* says;
    const char* expected;
    const char* actual;
};

void PrintTo(const CombinedCase& row, std::ostream* out) {
    *out << row.name;
}

class CombinedReasons : public ::testing::TestWithParam<CombinedCase> {};

TEST_P(CombinedReasons, EveryReportOnceAndNoneMissing) {
    const CombinedCase& row = GetParam();
    const CheckResult result = judgeSeveralPerClient(row.evidence());
    EXPECT_EQ(result.verdict, row.verdict) << result.reason;
    EXPECT_NE(result.reason.find(row.says), std::string::npos) << result.reason;
    EXPECT_EQ(result.expected, row.expected) << result.reason;
    EXPECT_EQ(result.actual, row.actual) << result.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, CombinedReasons,
    ::testing::Values(
        CombinedCase{"EachSlotOnce", [] { return combinedEvidence(); }, Verdict::Pass,
                     "slot 0 by slot and slot 2 by slot: 500 for slot 0, 500 for slot 2", "", ""},
        // The window's pattern against a server keeping only the latest request's subscription.
        CombinedCase{"TheEarlierSubscriptionLost",
                     [] {
                         CheckEvidence evidence = combinedEvidence();
                         Capture& twoSlots = evidence.combined->clients[0].capture;
                         twoSlots.datagrams.clear();
                         addReports(twoSlots, 2, {0.0, kListen});
                         return evidence;
                     },
                     Verdict::Fail,
                     "a client holding slot 0 by slot and slot 2 by slot on one socket got no "
                     "reports of slot 0 in 2.0 s, though 500 for slot 2",
                     "slot 0, slot 2", "slot 2 only"},
        CombinedCase{"CopiesWhereTwoSubscriptionsMatch",
                     [] {
                         CheckEvidence evidence = combinedEvidence();
                         addReports(evidence.combined->clients[1].capture, 0, {0.0, kListen});
                         return evidence;
                     },
                     Verdict::Fail,
                     "a client holding slot 0 by slot and MAC 4C:B9:9B:2E:61:00 on one socket got "
                     "slot 0's reports 2.0 times each (1000 datagrams for 500 reports)",
                     "each report once", "2.0 copies of each"},
        // Every report twice to every client is no subscription's doing: reports.sequence's.
        CombinedCase{"CopiesEverywhereAreAnotherChecks", [] { return combinedEvidence(2); },
                     Verdict::Pass, "each report once", "", ""},
        // A server that brings nothing by slot fails subscription.by-slot; here the by-slot
        // selectors ask for nothing, and the all-controllers one still must bring every slot.
        CombinedCase{"AKindThatBringsNothingAloneIsNotAskedForAgain",
                     [] {
                         CheckEvidence evidence = combinedEvidence();
                         evidence.bySlot->datagrams.clear();
                         evidence.combined->clients[0].capture.datagrams.clear();
                         return evidence;
                     },
                     Verdict::Pass, "all controllers and slot 2 by slot: 500 for slot 0", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

// --- port information under another slot's number ------------------------------------------

// The port-information reply for `asked`, carrying slot `labelled`'s number.
void addPortInfo(Capture& capture, const CheckEvidence& evidence, std::uint8_t asked,
                 std::uint8_t labelled) {
    PadPortInfo info = *evidence.view.ports[asked];
    info.slot = labelled;
    const PortInfoReplyMessage message = buildPortInfoReply(kServerId, info);
    capture.datagrams.push_back({{message.begin(), message.end()}, kServer, 0});
}

// Slots 0 and 2 answer under each other's numbers: port-info.answered names it, and the
// comparison of reports with port information, which would find every report disagreeing, is
// left to it rather than failing for the same cause.
TEST(MislabelledPortInfo, IsPortInfoAnsweredsAloneAndConsistencyPointsThere) {
    CheckEvidence evidence = serverEvidence();
    evidence.slots = {true, true, true, true};
    Capture stream = streamOf(1.0, {{0.0, 1.0}});
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        addPortInfo(stream, evidence, slot,
                    slot == 0   ? std::uint8_t{2}
                    : slot == 2 ? std::uint8_t{0}
                                : slot);
    evidence.stream = stream;
    SlotBySlotPortInfo alone;
    for (const std::uint8_t slot : kConnected) {
        alone.bySlot[slot] = captureOf(1.0);
        addPortInfo(*alone.bySlot[slot], evidence, slot, slot == 0 ? 2 : 0);
    }
    evidence.portInfoSlotBySlot = alone;

    const CheckResult answered = judgePortInfoAnswered(evidence);
    EXPECT_EQ(answered.verdict, Verdict::Fail) << answered.reason;
    EXPECT_NE(answered.reason.find("got port information for slot 2 instead"), std::string::npos)
        << answered.reason;

    const CheckResult consistency = judgePortInfoConsistency(evidence);
    EXPECT_EQ(consistency.verdict, Verdict::Skipped) << consistency.reason;
    EXPECT_EQ(consistency.reason, "slot 0, slot 2 not judged: asked for alone, port information "
                                  "came under another slot's number, see port-info.answered");

    // Labelled right, the same reports agree with their port information.
    for (const std::uint8_t slot : kConnected) {
        alone.bySlot[slot] = captureOf(1.0);
        addPortInfo(*alone.bySlot[slot], evidence, slot, slot);
    }
    evidence.portInfoSlotBySlot = alone;
    Capture rightStream = streamOf(1.0, {{0.0, 1.0}});
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot)
        addPortInfo(rightStream, evidence, slot, slot);
    evidence.stream = rightStream;
    EXPECT_EQ(judgePortInfoConsistency(evidence).verdict, Verdict::Pass);
}

} // namespace
