// What the judges say about evidence built from real sealed replies: each reason carries the value
// found and the value expected, and a fault is told by the check that owns it, once.

#include "CheckCatalogue.h"
#include "MessageCrc.h"
#include "Messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

using namespace nem;

namespace {

const ServerAddress kServer{0x7F000001, 26760};
constexpr std::uint32_t kServerId = 0x7E57;
// 4000 microseconds are 250 reports a second. Timestamps and arrivals both use it, so the two
// clocks of a plain stream run in step.
constexpr std::int64_t kPeriodUs = 4000;

using Bytes = std::vector<std::uint8_t>;

// Takes over the bytes and gives them the sender that the captures name as their server.
ProbeDatagram arrived(Bytes bytes, std::int64_t arrival) {
    return {std::move(bytes), kServer, arrival};
}

// Builds a correctly sealed pad-data reply, returned as a vector so that a test can damage it
// afterwards. The result depends on slot and number alone, so the same call gives the same bytes
// again.
Bytes reportBytes(std::uint8_t slot, std::uint32_t number) {
    PadReportData report{};
    report.slot = slot;
    report.slotState = SlotState::Connected;
    report.deviceModel = DeviceModel::DS4;
    report.connectionType = ConnectionType::Usb;
    report.packetNumber = number;
    // The number is widened before the multiplication, which is then done in 64 bits. Report 1 is
    // stamped 1,004,000.
    report.motionTimestamp = 1'000'000 + std::uint64_t{number} * kPeriodUs;
    report.accelY = 1.0f;
    const PadDataReplyMessage message = buildPadDataReply(kServerId, report);
    return {message.begin(), message.end()};
}

// How a report leaves the server, if it leaves at all.
enum class Sent { Fine, BadCrc, LengthClaimsMore, Lost };

// Makes a capture of slot 0 with packet numbers from 1 to count, asking `fate` what becomes of
// each. Damage is done after sealing and leaves the packet number in place, so a judge can still
// tell a damaged report from a missing one.
CheckEvidence streamOf(const std::function<Sent(std::uint32_t)>& fate, std::uint32_t count) {
    CheckEvidence evidence;
    evidence.server = kServer;
    Capture capture;
    capture.server = kServer;
    capture.requestTimes = {0};
    for (std::uint32_t number = 1; number <= count; ++number) {
        Bytes bytes = reportBytes(0, number);
        const std::int64_t at = number * kPeriodUs;
        switch (fate(number)) {
        case Sent::Fine:
            break;
        case Sent::BadCrc:
            // Inverting all bits of a byte changes it whatever its value, so the stored CRC is
            // sure to be wrong while the rest of the reply stays right.
            bytes[kCrcOffset] ^= 0xFF;
            break;
        case Sent::LengthClaimsMore:
            // The datagram keeps its size while its header claims 16 bytes more, and it is not
            // sealed again.
            bytes[kPayloadLengthOffset] += 16;
            break;
        case Sent::Lost:
            // Continues the for loop, not the switch, so nothing is captured for this number. The
            // next report keeps its own number and time, which leaves a gap as a real loss does.
            continue;
        }
        capture.datagrams.push_back(arrived(std::move(bytes), at));
    }
    evidence.stream = std::move(capture);
    return evidence;
}

// The three sets hold the packet numbers that meet each fate; numbers in none of them arrive
// intact. Each text in `said` must occur in the reason, and none in `notSaid` may.
struct SequenceCase {
    const char* name;
    std::set<std::uint32_t> badCrc;
    std::set<std::uint32_t> longLength;
    std::set<std::uint32_t> lost;
    Verdict expected;
    std::vector<const char*> said;
    std::vector<const char*> notSaid;
};

void PrintTo(const SequenceCase& row, std::ostream* out) {
    *out << row.name;
}

class SequenceReasons : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceReasons, MalformedReportsAreNotCountedAsLost) {
    const SequenceCase& row = GetParam();
    const CheckEvidence evidence = streamOf(
        [&row](std::uint32_t n) {
            // The first set that holds the number decides, so the sets of a row should not
            // overlap.
            return row.badCrc.count(n)       ? Sent::BadCrc
                   : row.longLength.count(n) ? Sent::LengthClaimsMore
                   : row.lost.count(n)       ? Sent::Lost
                                             : Sent::Fine;
        },
        1000);
    const CheckResult result = judgeSequence(evidence);
    EXPECT_EQ(result.verdict, row.expected) << result.reason;
    for (const char* text : row.said)
        EXPECT_NE(result.reason.find(text), std::string::npos) << text << " in " << result.reason;
    for (const char* text : row.notSaid)
        EXPECT_EQ(result.reason.find(text), std::string::npos) << text << " in " << result.reason;
}

// The share is taken of 1000 reports: 4 lost are 0.4%, beyond the 0.2% allowed, and fail; 1 lost
// is 0.1% and only warns. With 100, 101 and 102 gone, packet 103 is the first to follow a gap,
// after 99. The 3 + 2 malformed reports of the first row have their own sentence and must not
// appear as lost.
INSTANTIATE_TEST_SUITE_P(
    Monitor, SequenceReasons,
    ::testing::Values(
        SequenceCase{"MalformedOnlyPass",
                     {10, 20, 30},
                     {40, 50},
                     {},
                     Verdict::Pass,
                     {"slot 0: 5 reports discarded as malformed (see reply.well-formed)"},
                     {"lost"}},
        SequenceCase{"RealLossesApartFromMalformed",
                     {10, 20, 30},
                     {},
                     {100, 101, 102, 500},
                     Verdict::Fail,
                     {"4 lost (0.4%, expected at most 0.2%)",
                      "first: packet 103 after packet 99, "
                      "expected 100",
                      "3 reports discarded as malformed (see reply.well-formed)"},
                     {}},
        SequenceCase{"OneLossIsAWarning",
                     {},
                     {},
                     {700},
                     Verdict::Warn,
                     {"1 lost (0.1%, expected at most 0.2%)"},
                     {"malformed"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PortInfoReasons, EveryFieldOutsideItsEnumerationIsNamedWithItsRange) {
    CheckEvidence evidence;
    evidence.server = kServer;
    Capture capture;
    capture.server = kServer;
    capture.requestTimes = {0};
    for (std::uint8_t slot = 0; slot < 4; ++slot) {
        PadPortInfo info{};
        info.slot = slot;
        // State and model are wrong in all four slots, which lets the reason name the slots
        // together instead of repeating the fault four times.
        info.slotState = static_cast<SlotState>(7);
        info.deviceModel = static_cast<DeviceModel>(9);
        // Only slot 2 gets a bad connection type, so a fault in a single slot must be found as
        // well.
        info.connectionType = static_cast<ConnectionType>(slot == 2 ? 5 : 1);
        // 0xF0 is 240, one past the upper range of 238-239. The other slots get 5, the last value
        // of the lower range, which is valid.
        info.batteryStatus = static_cast<BatteryStatus>(slot == 3 ? 0xF0 : 5);
        const PortInfoReplyMessage message = buildPortInfoReply(kServerId, info);
        // The slot number doubles as the arrival time, so the replies arrive in order, a
        // microsecond apart.
        capture.datagrams.push_back(arrived({message.begin(), message.end()}, slot));
    }
    evidence.stream = std::move(capture);
    const CheckResult result = judgePortInfoAnswered(evidence);
    EXPECT_EQ(result.verdict, Verdict::Fail);
    for (const char* text :
         {"for slots 0, 1, 2, 3: ", "slotState 7 (expected 0-2)", "deviceModel 9 (expected 0-3)",
          "connectionType 5 (expected 0-2)", "batteryStatus 240 (expected 0-5, 238-239)"})
        EXPECT_NE(result.reason.find(text), std::string::npos) << text << " in " << result.reason;
}

TEST(ReplyReasons, EachKindOfDefectWithItsFoundAndExpectedValue) {
    CheckEvidence evidence =
        streamOf([](std::uint32_t n) { return n == 3 ? Sent::BadCrc : Sent::Fine; }, 5);
    // A sixth reply, from slot 1, whose one defect is its version.
    Bytes oldVersion = reportBytes(1, 9);
    const std::uint16_t version = 1000;
    std::memcpy(oldVersion.data() + kProtocolVersionOffset, &version, sizeof version);
    // The version was changed after the CRC was computed. Without sealing again the reply would
    // have a bad CRC too, and the test could not tell the two defects apart.
    sealMessage(oldVersion.data());
    evidence.stream->datagrams.push_back(arrived(oldVersion, 50'000));
    const CheckResult result = judgeReplyWellFormed(evidence);
    EXPECT_EQ(result.verdict, Verdict::Fail);
    // The CRC a bad-CRC reply should have carried is the one of its bytes as sent.
    Bytes sealed = reportBytes(0, 3);
    char computed[16];
    // The copy in the stream has its CRC damaged, so the same report is built again to get the
    // expected value. 100 is the length of the whole reply.
    std::snprintf(computed, sizeof computed, "0x%08x", computeMessageCrc(sealed.data(), 100));
    // Five reports and the reply with the old version make 6, of which 2 are malformed, one of
    // each kind.
    const std::vector<std::string> said{
        "2 of 6 replies malformed", "1 wrong version (first: version 1000, expected 1001)",
        "1 bad CRC (first: CRC 0x", std::string(", computed ") + computed + ")"};
    for (const std::string& text : said)
        EXPECT_NE(result.reason.find(text), std::string::npos) << text << " in " << result.reason;
}

// A time the server was held back: from `fromUs` for `lengthUs` it sent nothing. A server that
// catches up sends every report due meanwhile when the stall ends; one that does not skips them.
struct Stall {
    // The stall covers times from `fromUs` up to but not including its end: a report due exactly
    // at the end is on time.
    std::int64_t fromUs;
    std::int64_t lengthUs;
    bool caughtUp;
};

// Slot 0 at 250 Hz by its timestamps, `count` reports due `arrivalUs` apart at the receiver,
// held back by the stalls.
CheckEvidence clockedStream(std::uint32_t count, std::int64_t arrivalUs,
                            const std::vector<Stall>& stalls) {
    const auto dueAt = [arrivalUs](std::uint32_t number) { return number * arrivalUs; };
    // Finds the first stall that holds a report back, or null if it is on time. The pointer leads
    // into the caller's vector, which outlives both uses here.
    const auto stallOf = [&](std::uint32_t number) -> const Stall* {
        for (const Stall& stall : stalls)
            if (dueAt(number) >= stall.fromUs && dueAt(number) < stall.fromUs + stall.lengthUs)
                return &stall;
        return nullptr;
    };
    // Reports due in a stall that is not caught up are lost from the start, so the loop below
    // meets only those that arrive.
    CheckEvidence evidence = streamOf(
        [&](std::uint32_t number) {
            const Stall* stall = stallOf(number);
            return stall && !stall->caughtUp ? Sent::Lost : Sent::Fine;
        },
        count);
    // streamOf spaced the arrivals 4000 microseconds apart, and they are set anew here. The
    // timestamps keep their 4000, so another `arrivalUs` makes the two clocks disagree: at 4800,
    // 500 reports span 2.0 s by timestamp and 2.4 s by arrival.
    for (ProbeDatagram& datagram : evidence.stream->datagrams) {
        PadReportData report;
        std::memcpy(&report, datagram.bytes.data() + kRecordOffset, sizeof report);
        const Stall* stall = stallOf(report.packetNumber);
        // All reports held back by one stall arrive in the same microsecond. With a stall from 0
        // to 250,000, reports 1 to 62 arrive at 250,000 and report 63 at its own time, 252,000.
        datagram.arrival = stall ? stall->fromUs + stall->lengthUs : dueAt(report.packetNumber);
    }
    return evidence;
}

// `count` and `arrivalUs` set the length of the run; `said` is a part of the reason that must be
// found, usually the ratio of the two clocks or how far they differ.
struct ClockCase {
    const char* name;
    std::uint32_t count;
    std::int64_t arrivalUs;
    std::vector<Stall> stalls;
    Verdict expected;
    const char* said;
};

void PrintTo(const ClockCase& row, std::ostream* out) {
    *out << row.name;
}

class ClockReasons : public ::testing::TestWithParam<ClockCase> {};

// However long or often the server stalls, a right clock passes; a clock 10% off fails in a
// one-second run, stalled or not.
TEST_P(ClockReasons, AWrongClockFailsAndAStalledServerDoesNot) {
    const ClockCase& row = GetParam();
    const CheckResult result = judgeTimestamps(clockedStream(row.count, row.arrivalUs, row.stalls));
    EXPECT_EQ(result.verdict, row.expected) << result.reason;
    EXPECT_NE(result.reason.find(row.said), std::string::npos) << result.reason;
}

// The percentages are the timestamp period over the arrival period: 4000/4800 is 0.833, so 16.7%
// slow; 4000/4400 is 9.1% slow; 4000/3600 is 11.1% fast. The stalled rows with equal periods must
// come out at 1.000, although their arrivals bunch up or leave a hole.
INSTANTIATE_TEST_SUITE_P(
    Monitor, ClockReasons,
    ::testing::Values(
        ClockCase{"InStep", 500, 4000, {}, Verdict::Pass, "slot 0 1.000"},
        ClockCase{
            "StalledAtTheStart", 500, 4000, {{0, 250'000, true}}, Verdict::Pass, "slot 0 1.000"},
        ClockCase{"StalledHalfASecondInAShortRun",
                  250,
                  4000,
                  {{300'000, 500'000, true}},
                  Verdict::Pass,
                  "slot 0 1.000"},
        ClockCase{"PausedForASecondSkippingItsReports",
                  500,
                  4000,
                  {{600'000, 1'000'000, false}},
                  Verdict::Pass,
                  "slot 0 1.000"},
        // A busy machine: 150 ms held back every 400 ms, each time caught up in a burst.
        ClockCase{"StalledAgainAndAgain",
                  500,
                  4000,
                  {{100'000, 150'000, true},
                   {500'000, 150'000, true},
                   {900'000, 150'000, true},
                   {1'300'000, 150'000, true},
                   {1'700'000, 150'000, true}},
                  Verdict::Pass,
                  "slot 0 1.000"},
        ClockCase{"TimestampsTwentyPercentSlow",
                  500,
                  4800,
                  {},
                  Verdict::Fail,
                  "timestamps advanced 2.00 s while 2.40 s passed at the receiver, "
                  "expected the same within 5%: the timestamps' clock runs 16.7% slow"},
        ClockCase{"TimestampsTenPercentSlowInAShortRun",
                  250,
                  4400,
                  {},
                  Verdict::Fail,
                  "timestamps advanced 1.00 s while 1.10 s passed at the receiver, "
                  "expected the same within 5%: the timestamps' clock runs 9.1% slow"},
        ClockCase{"TimestampsTenPercentFastAndStalled",
                  250,
                  3600,
                  {{200'000, 200'000, true}},
                  Verdict::Fail,
                  "the timestamps' clock runs 11.1% fast"}),
    [](const auto& row) { return std::string(row.param.name); });

// A server restarted in the middle of the stream: 300 reports, then, 0.5 s later, a new run
// counting from 1 again, its clock carried on. The restart is told once, as a restart; neither
// the timestamps nor the rate are judged across it.
TEST(RestartReasons, ARestartedServerIsJudgedRunByRun) {
    CheckEvidence evidence = streamOf([](std::uint32_t) { return Sent::Fine; }, 300);
    for (std::uint32_t number = 1; number <= 400; ++number) {
        Bytes bytes = reportBytes(0, number);
        PadReportData report;
        std::memcpy(&report, bytes.data() + kRecordOffset, sizeof report);
        // The first run ends with stamp 2,200,000 and the second begins with 2,704,000. The
        // arrivals, 1,200,000 and 1,704,000, are just as far apart, so the clock is right and only
        // the packet numbers go back.
        report.motionTimestamp += 1'700'000; // 300 reports and the half second between the runs
        // The reply is built again from the changed report, since the new timestamp would not
        // match the old CRC.
        const PadDataReplyMessage message = buildPadDataReply(kServerId, report);
        evidence.stream->datagrams.push_back(
            arrived({message.begin(), message.end()}, 1'700'000 + number * kPeriodUs));
    }
    const CheckResult sequence = judgeSequence(evidence);
    EXPECT_EQ(sequence.verdict, Verdict::Warn) << sequence.reason;
    // 300 and 400 reports make the 700; the step back from 300 to 1 counts as one restart and not
    // as losses or duplicates.
    EXPECT_NE(sequence.reason.find("slot 0: 1 counter restart of 700 reports"), std::string::npos)
        << sequence.reason;
    const CheckResult timestamps = judgeTimestamps(evidence);
    EXPECT_EQ(timestamps.verdict, Verdict::Pass) << timestamps.reason;
    EXPECT_NE(timestamps.reason.find("slot 0 1.000"), std::string::npos) << timestamps.reason;
    const CheckResult rate = judgeRate(evidence);
    EXPECT_EQ(rate.verdict, Verdict::Pass) << rate.reason;
    // Judged across the gap, 700 reports in about 3.3 s would give some 212 Hz; 250.0 shows that
    // the gap was left out.
    EXPECT_NE(rate.reason.find("250.0 Hz arrival, 250.0 Hz timestamps"), std::string::npos)
        << rate.reason;
}

struct VerdictCase {
    const char* name;
    Verdict verdict;
    bool pointsToTheDocument;
};

void PrintTo(const VerdictCase& row, std::ostream* out) {
    *out << row.name;
}

class DocumentReference : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(DocumentReference, FailuresAndWarningsSayWhereToReadMore) {
    // The pointer is used without a test, so this name has to stay in the catalogue.
    const CheckDefinition& check = *findCheck("subscription.concurrent-clients");
    // The name is left empty because completeResult has to fill it in from the definition.
    CheckResult result{{}, GetParam().verdict, "what was seen"};
    completeResult(check, result);
    EXPECT_EQ(result.name, "subscription.concurrent-clients");
    // The anchor is the check's name without its dot but with its hyphen, as a heading of that
    // name is linked to. Only a failure or a warning gets it; other reasons stay as they were.
    EXPECT_EQ(result.reason, GetParam().pointsToTheDocument
                                 ? "what was seen (docs/protocol.md#subscriptionconcurrent-clients)"
                                 : "what was seen");
}

INSTANTIATE_TEST_SUITE_P(Monitor, DocumentReference,
                         ::testing::Values(VerdictCase{"Fail", Verdict::Fail, true},
                                           VerdictCase{"Warn", Verdict::Warn, true},
                                           VerdictCase{"Pass", Verdict::Pass, false},
                                           VerdictCase{"Skipped", Verdict::Skipped, false}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
