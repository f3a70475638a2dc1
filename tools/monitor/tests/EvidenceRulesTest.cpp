// Which checks rule when a fault spoils the evidence others rest on: evidence built from real
// sealed replies, judged through the run's own rules, so that one cause fails one check and the
// others point at it; and how a run tells a server gone silent from one that was never asked.

#include "EvidenceRules.h"
#include "CheckCatalogue.h"
#include "MessageCrc.h"
#include "Messages.h"
#include "ServerSilence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace nem;

namespace {

const ServerAddress kServer{0x7F000001, 26760};
const ServerAddress kElsewhere{0x7F000001, 40001};
constexpr std::uint32_t kServerId = 0x7E57;
constexpr std::int64_t kPeriodUs = 4000;
constexpr MacAddress kMac{0x4C, 0xB9, 0x9B, 0x2E, 0x61, 0x0A};

using Bytes = std::vector<std::uint8_t>;

PadPortInfo connectedSlot(std::uint8_t slot = 0) {
    PadPortInfo info{};
    info.slot = slot;
    info.slotState = SlotState::Connected;
    info.deviceModel = DeviceModel::DS4;
    info.connectionType = ConnectionType::Usb;
    std::copy(kMac.begin(), kMac.end(), info.macAddress);
    info.batteryStatus = BatteryStatus::Full;
    return info;
}

Bytes portInfoBytes(std::uint8_t slot = 0) {
    const PortInfoReplyMessage message = buildPortInfoReply(kServerId, connectedSlot(slot));
    return {message.begin(), message.end()};
}

Bytes reportBytes(std::uint32_t number, bool badCrc, std::uint8_t slot = 0) {
    PadReportData report{};
    const PadPortInfo info = connectedSlot(slot);
    std::memcpy(&report, &info, sizeof info); // a report begins with its port information
    report.packetNumber = number;
    report.motionTimestamp = 1'000'000 + std::uint64_t{number} * kPeriodUs;
    report.accelY = 1.0f;
    PadDataReplyMessage message = buildPadDataReply(kServerId, report);
    if (badCrc)
        message[kCrcOffset] ^= 0xFF;
    return {message.begin(), message.end()};
}

// A second of the slot at 250 Hz with one port-information reply, all from `from`.
Capture streamFrom(const ServerAddress& from, bool badCrc, std::uint8_t slot = 0) {
    Capture capture;
    capture.server = kServer;
    capture.requestTimes = {0};
    capture.listened = std::chrono::seconds(1);
    capture.datagrams.push_back({portInfoBytes(slot), from, 0});
    for (std::uint32_t number = 1; number <= 250; ++number)
        capture.datagrams.push_back({reportBytes(number, badCrc, slot), from, number * kPeriodUs});
    return capture;
}

// What arrived from elsewhere, as the run tallies it off the captures.
ForeignTally foreignOf(const Capture& capture) {
    ForeignTally tally;
    for (const ProbeDatagram& datagram : capture.datagrams)
        tally.add(datagram);
    return tally;
}

CheckEvidence baseEvidence() {
    CheckEvidence evidence;
    evidence.server = kServer;
    evidence.slots = {true, false, false, false};
    evidence.view.answered = true;
    evidence.view.ports[0] = connectedSlot();
    evidence.view.reporting[0] = kMac;
    evidence.bySlotSlot = 0;
    return evidence;
}

CheckEvidence everyReportBadCrc() {
    CheckEvidence evidence = baseEvidence();
    evidence.stream = streamFrom(kServer, true);
    evidence.bySlot = streamFrom(kServer, true);
    return evidence;
}

// Port information fails its CRC too: discovery found no slot, so no subscription probe ran.
CheckEvidence everyReplyBadCrc() {
    CheckEvidence evidence = baseEvidence();
    Capture stream = streamFrom(kServer, true);
    stream.datagrams.front().bytes[kCrcOffset] ^= 0x01; // the port-information reply
    evidence.view = {};
    evidence.view.answered = true;
    evidence.view.datagrams = stream.datagrams;
    evidence.stream = std::move(stream);
    return evidence;
}

// Every reply left from another port: the probes kept nothing and tallied it all.
CheckEvidence everyReplyFromElsewhere() {
    CheckEvidence evidence = baseEvidence();
    evidence.view = {};
    evidence.stream = Capture{kServer, {}, {0}, std::chrono::seconds(1)};
    evidence.foreign[ProbeKind::Stream] = foreignOf(streamFrom(kElsewhere, false));
    evidence.discoveryForeign.add(ProbeDatagram{portInfoBytes(), kElsewhere, 0});
    evidence.discoveryForeign.add(ProbeDatagram{reportBytes(1, false), kElsewhere, 0});
    return evidence;
}

// The server answered, and another program streamed to the same ports meanwhile.
CheckEvidence anotherProgramBeside() {
    CheckEvidence evidence = baseEvidence();
    evidence.stream = streamFrom(kServer, false);
    evidence.bySlot = streamFrom(kServer, false);
    evidence.foreign[ProbeKind::Stream] = foreignOf(streamFrom(kElsewhere, false));
    return evidence;
}

// Slot 0 from the server, slot 1 from a second socket of its own.
CheckEvidence oneSlotFromElsewhere() {
    CheckEvidence evidence = anotherProgramBeside();
    evidence.slots = {true, true, false, false};
    evidence.view.ports[1] = connectedSlot(1);
    evidence.foreign[ProbeKind::Stream] = foreignOf(streamFrom(kElsewhere, false, 1));
    return evidence;
}

// Silent a second into the run, after the malformed-request probe's first request; the stream
// went on listening, the slot probe had already finished.
CheckEvidence silentAfterMalformed() {
    CheckEvidence evidence = baseEvidence();
    evidence.stream = streamFrom(kServer, false);
    evidence.bySlot = streamFrom(kServer, false);
    evidence.malformed = MalformedEvidence{{{"bad CRC", {}}}, false};
    evidence.silence = ServerSilence{2'000'000, 1.0, "a port-information request with a bad CRC",
                                     ProbeKind::Malformed, 3};
    evidence.listenedUntil[ProbeKind::Stream] = 6'000'000;
    evidence.listenedUntil[ProbeKind::Malformed] = 3'000'000;
    evidence.listenedUntil[ProbeKind::BySlot] = 1'900'000;
    return evidence;
}

struct Expected {
    Verdict verdict;
    std::vector<std::string> said;
};

struct RuleCase {
    const char* name;
    CheckEvidence (*evidence)();
    std::map<std::string, Expected> checks;
};

void PrintTo(const RuleCase& row, std::ostream* out) {
    *out << row.name;
}

class SpoiledEvidence : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SpoiledEvidence, OnlyTheOwnerRulesAndTheOthersPointAtIt) {
    const RuleCase& row = GetParam();
    const CheckEvidence evidence = row.evidence();
    for (const auto& [name, expected] : row.checks) {
        const CheckDefinition* check = findCheck(name);
        ASSERT_NE(check, nullptr) << name;
        const CheckResult result = judgeOnUsableEvidence(*check, evidence);
        EXPECT_EQ(verdictName(result.verdict), verdictName(expected.verdict))
            << name << ": " << result.reason;
        for (const std::string& text : expected.said)
            EXPECT_NE(result.reason.find(text), std::string::npos)
                << name << " should say '" << text << "': " << result.reason;
    }
}

const std::string kSeeWellFormed = "see reply.well-formed";
const std::string kSeeSender = "see reports.sender";
const std::string kSeeMalformed = "see request.malformed-ignored";

INSTANTIATE_TEST_SUITE_P(
    Monitor, SpoiledEvidence,
    ::testing::Values(
        RuleCase{"EveryReportFailedItsCrc",
                 everyReportBadCrc,
                 {{"reply.well-formed", {Verdict::Fail, {"250 bad CRC"}}},
                  {"port-info.answered", {Verdict::Pass, {}}},
                  {"subscription.by-slot",
                   {Verdict::Skipped,
                    {"not judged: every report failed its CRC (250 of 250)", kSeeWellFormed}}},
                  {"reports.sequence", {Verdict::Skipped, {kSeeWellFormed}}},
                  {"reports.rate", {Verdict::Skipped, {kSeeWellFormed}}},
                  {"consistency.port-info", {Verdict::Skipped, {kSeeWellFormed}}},
                  {"motion.gravity", {Verdict::Skipped, {kSeeWellFormed}}},
                  {"reports.sender", {Verdict::Pass, {}}}}},
        RuleCase{"EveryReplyFailedItsCrc",
                 everyReplyBadCrc,
                 {{"reply.well-formed", {Verdict::Fail, {"251 bad CRC"}}},
                  {"port-info.answered",
                   {Verdict::Skipped,
                    {"not judged: every port-information reply failed its CRC (1 of 1)",
                     kSeeWellFormed}}},
                  {"subscription.by-slot",
                   {Verdict::Skipped, {"every report failed its CRC", kSeeWellFormed}}},
                  {"subscription.all-controllers", {Verdict::Skipped, {kSeeWellFormed}}},
                  {"subscription.expiry", {Verdict::Skipped, {kSeeWellFormed}}},
                  {"consistency.port-info", {Verdict::Skipped, {kSeeWellFormed}}}}},
        RuleCase{"EveryReplyFromAnotherPort",
                 everyReplyFromElsewhere,
                 {{"reports.sender",
                   {Verdict::Fail,
                    {"253 datagrams came from 127.0.0.1:40001 (2 port information, 251 pad data)",
                     ", not 127.0.0.1:26760 where the requests went",
                     "none came from the server's own port"}}},
                  {"reply.well-formed",
                   {Verdict::Skipped,
                    {"no reply came from 127.0.0.1:26760, but 1 came from 127.0.0.1:40001",
                     kSeeSender}}},
                  {"port-info.answered", {Verdict::Skipped, {kSeeSender}}},
                  // Its probe could not run: the discovery found no slot, and says why.
                  {"subscription.by-slot",
                   {Verdict::Skipped, {"no report came from 127.0.0.1:26760", kSeeSender}}},
                  {"reports.sequence", {Verdict::Skipped, {kSeeSender}}},
                  {"motion.gyro", {Verdict::Skipped, {kSeeSender}}}}},
        RuleCase{"AnotherProgramStreamsBeside",
                 anotherProgramBeside,
                 {{"reports.sender",
                   {Verdict::Fail,
                    {"came from 127.0.0.1:40001 (1 port information, 250 pad data)",
                     "251 replies came from the server meanwhile"}}},
                  {"port-info.answered", {Verdict::Pass, {}}},
                  {"subscription.by-slot", {Verdict::Pass, {}}},
                  {"reports.sequence", {Verdict::Pass, {}}},
                  {"consistency.port-info", {Verdict::Pass, {}}}}},
        // The slots that came from the server are judged; the other is left to reports.sender.
        RuleCase{"OneSlotFromAnotherPort",
                 oneSlotFromElsewhere,
                 {{"reports.sender", {Verdict::Fail, {"127.0.0.1:40001 (1 port information"}}},
                  {"port-info.answered",
                   {Verdict::Pass,
                    {"requests for slot 0, every value",
                     "slot 1 not judged: its replies came from 127.0.0.1:40001", kSeeSender}}},
                  {"reports.sequence", {Verdict::Pass, {"slot 1 not judged", kSeeSender}}},
                  {"consistency.port-info", {Verdict::Pass, {"slot 1 not judged"}}}}},
        RuleCase{"SilentAfterAMalformedRequest",
                 silentAfterMalformed,
                 {{"request.malformed-ignored",
                   {Verdict::Fail,
                    {"the server went silent 1.00 s into the run, right after a port-information "
                     "request with a bad CRC from the malformed requests probe",
                     "3 port-information requests after it got no answer"}}},
                  {"reports.sequence",
                   {Verdict::Skipped, {"not judged: the server went silent", kSeeMalformed}}},
                  {"port-info.answered", {Verdict::Skipped, {kSeeMalformed}}},
                  // Done before the server fell silent: its evidence stands.
                  {"subscription.by-slot", {Verdict::Pass, {}}},
                  {"reports.sender", {Verdict::Pass, {}}}}}),
    [](const auto& row) { return std::string(row.param.name); });

// The expected and actual values a failure carries beside its reason.
TEST(SpoiledEvidence, SenderFailureCarriesExpectedAndActual) {
    const CheckResult result =
        judgeOnUsableEvidence(*findCheck("reports.sender"), everyReplyFromElsewhere());
    EXPECT_EQ(result.expected, "every reply from 127.0.0.1:26760");
    EXPECT_EQ(result.actual, "253 from 127.0.0.1:40001");
}

// --- a server gone silent, told from the traffic of the run's sockets ---------------------------

constexpr std::int64_t kStart = 1'000'000'000; // microseconds since the epoch

Bytes sealed(RequestMessage message) {
    sealMessage(message.data());
    return {message.begin(), message.end()};
}

Bytes portInfoRequest() {
    return sealed(buildPortInfoRequest(1, {true, true, true, true}));
}

Bytes badCrcPadData() {
    Bytes bytes = sealed(buildPadDataRequest(1, RequestMode::AllControllers, 0, {}));
    bytes[kCrcOffset] ^= 0x01;
    return bytes;
}

Bytes allControllers() {
    return sealed(buildPadDataRequest(1, RequestMode::AllControllers, 0, {}));
}

// A socket that sent these requests (offsets from the run's start, in ms), heard the server last
// at `heardMs` (none: never) and listened until `untilMs`.
SocketTraffic socketThat(std::vector<std::pair<int, Bytes>> sent, std::optional<int> heardMs,
                         int untilMs) {
    SocketTraffic traffic;
    for (auto& [ms, bytes] : sent)
        traffic.sent.push_back({kStart + ms * 1000, std::move(bytes)});
    if (heardMs)
        traffic.lastHeard = kStart + *heardMs * 1000;
    traffic.listenedUntil = kStart + untilMs * 1000;
    return traffic;
}

// The same socket, whose last port-information reply came at `answeredMs`.
SocketTraffic answeredUntil(SocketTraffic traffic, int answeredMs) {
    traffic.lastAnswered = kStart + answeredMs * 1000;
    return traffic;
}

struct SilenceCase {
    const char* name;
    std::map<ProbeKind, std::vector<SocketTraffic>> probes;
    bool silent;
    std::string request; // the one named, when silent
    std::optional<ProbeKind> probe;
};

void PrintTo(const SilenceCase& row, std::ostream* out) {
    *out << row.name;
}

class ServerSilences : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(ServerSilences, ToldOnlyWhenPortInformationWentUnanswered) {
    const SilenceCase& row = GetParam();
    const std::vector<SocketTraffic> discovery{socketThat({{0, portInfoRequest()}}, 5, 10)};
    const auto silence = findSilence(row.probes, discovery, kStart);
    ASSERT_EQ(silence.has_value(), row.silent);
    if (!silence)
        return;
    EXPECT_EQ(silence->request, row.request);
    EXPECT_EQ(silence->probe, row.probe);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, ServerSilences,
    ::testing::Values(
        SilenceCase{
            "AnsweredToTheEnd",
            {{ProbeKind::Stream,
              {socketThat({{100, portInfoRequest()}, {1100, portInfoRequest()}}, 2000, 2100)}}},
            false,
            {},
            {}},
        SilenceCase{
            "SilentAfterABadCrc",
            {{ProbeKind::Stream,
              {socketThat({{100, portInfoRequest()}, {1100, portInfoRequest()}}, 500, 2100)}},
             {ProbeKind::Malformed, {socketThat({{501, badCrcPadData()}}, {}, 1500)}}},
            true,
            "a pad-data request with a bad CRC",
            ProbeKind::Malformed},
        SilenceCase{
            "SilentAfterAValidRequest",
            {{ProbeKind::Stream,
              {socketThat({{100, portInfoRequest()}, {1100, portInfoRequest()}}, 500, 2100)}},
             {ProbeKind::ByMac,
              {socketThat({{400, allControllers()}, {600, allControllers()}}, 450, 2100)}}},
            true,
            "a pad-data request for all controllers",
            ProbeKind::ByMac},
        // Pad-data requests may rightly go unanswered: no slot connected.
        SilenceCase{"OnlyPadDataUnanswered",
                    {{ProbeKind::Expiry, {socketThat({{100, allControllers()}}, {}, 3000)}}},
                    false,
                    {},
                    {}},
        // Deaf to requests from a bad CRC on, it streams on to the subscription it held: the
        // silence dates from its last answer, not its last report, and the bad CRC is named.
        SilenceCase{
            "StreamsOnToWhatItHeldAfterABadCrc",
            {{ProbeKind::Stream,
              {answeredUntil(socketThat({{100, portInfoRequest()}, {1100, portInfoRequest()}}, 5000,
                                        5100),
                             200)}},
             {ProbeKind::Malformed, {socketThat({{300, badCrcPadData()}}, {}, 1500)}},
             {ProbeKind::Renewal,
              {socketThat({{4900, allControllers()}, {5000, portInfoRequest()}}, 4950, 6000)}}},
            true,
            "a pad-data request with a bad CRC",
            ProbeKind::Malformed},
        // The last request went out as the socket stopped listening: nothing to tell by.
        SilenceCase{
            "AskedAsTheRunEnded",
            {{ProbeKind::Stream,
              {socketThat({{100, portInfoRequest()}, {1100, portInfoRequest()}}, 300, 1200)}}},
            false,
            {},
            {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
