// The report and motion judges on streams numbered or stamped the ways servers get wrong, built
// from the simulator's own controllers: each mistake is told by the one check that owns it, and
// the others judge the stream as it arrived, run by run, and pass.

#include "CheckCatalogue.h"
#include "Messages.h"
#include "ReportGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace nem;

namespace {

const ServerAddress kServer{0x7F000001, 26760};
constexpr std::uint32_t kServerId = 0x7E57;
constexpr std::int64_t kTransitUs = 700; // from the server's clock to the receiver's

struct Sent {
    PadReportData report;
    std::int64_t arrival; // microseconds
};

// What the server (or the way there) does to the reports, all slots' together in time order.
using Mistake = std::function<void(std::vector<Sent>&)>;

// Three seconds of slot 0 (a DS4 over USB at 250 Hz) and, where asked, slot 2 (a DS4 over
// Bluetooth at 600 Hz), their sensors exact, each report arriving a moment after its timestamp.
CheckEvidence evidenceOf(const Mistake& mistake, bool withSlotTwo) {
    std::vector<Sent> sent;
    for (const std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{2}}) {
        if (slot == 2 && !withSlotTwo)
            continue;
        SlotConfig config = defaultSlotConfigs()[slot];
        config.cleanSensors = true;
        ReportGenerator generator(slot, config);
        const double periodUs = 1e6 / config.rateHz;
        for (int i = 0; i < static_cast<int>(3.0 * config.rateHz); ++i) {
            const auto t = static_cast<std::uint64_t>(1e6 + i * periodUs);
            const auto next = static_cast<std::uint64_t>(1e6 + (i + 1) * periodUs);
            sent.push_back({generator.next(t, next), static_cast<std::int64_t>(t) + kTransitUs});
        }
    }
    std::stable_sort(sent.begin(), sent.end(),
                     [](const Sent& a, const Sent& b) { return a.arrival < b.arrival; });
    mistake(sent);
    CheckEvidence evidence;
    evidence.server = kServer;
    Capture capture;
    capture.server = kServer;
    capture.requestTimes = {0};
    for (const Sent& s : sent) {
        const PadDataReplyMessage message = buildPadDataReply(kServerId, s.report);
        capture.datagrams.push_back({{message.begin(), message.end()}, kServer, s.arrival});
    }
    evidence.stream = std::move(capture);
    return evidence;
}

std::uint32_t reversedBytes(std::uint32_t n) {
    return (n >> 24) | ((n >> 8) & 0xFF00u) | ((n << 8) & 0xFF0000u) | (n << 24);
}

// Each of slot 0's reports renumbered from its place in the slot's stream.
Mistake renumberSlotZero(std::function<std::uint32_t(std::uint32_t index)> number) {
    return [number](std::vector<Sent>& sent) {
        std::uint32_t index = 0;
        for (Sent& s : sent)
            if (s.report.slot == 0)
                s.report.packetNumber = number(index++);
    };
}

struct Expected {
    Verdict verdict;
    std::vector<std::string> said = {};
    std::vector<std::string> notSaid = {};
};

struct StreamCase {
    const char* name;
    Mistake mistake;
    bool withSlotTwo;
    std::map<std::string, Expected> checks; // by check name; the others must pass
};

void PrintTo(const StreamCase& row, std::ostream* out) {
    *out << row.name;
}

const std::map<std::string, CheckResult (*)(const CheckEvidence&)> kJudges = {
    {"reports.sequence", judgeSequence}, {"reports.timestamps", judgeTimestamps},
    {"reports.rate", judgeRate},         {"motion.gyro", judgeGyro},
    {"motion.gravity", judgeGravity},
};

class StreamMistakes : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamMistakes, AreToldByTheCheckThatOwnsThemAlone) {
    const StreamCase& row = GetParam();
    const CheckEvidence evidence = evidenceOf(row.mistake, row.withSlotTwo);
    for (const auto& [name, judge] : kJudges) {
        const CheckResult result = judge(evidence);
        const auto expected = row.checks.find(name);
        if (expected == row.checks.end()) {
            EXPECT_EQ(result.verdict, Verdict::Pass) << name << ": " << result.reason;
            continue;
        }
        EXPECT_EQ(result.verdict, expected->second.verdict) << name << ": " << result.reason;
        for (const std::string& text : expected->second.said)
            EXPECT_NE(result.reason.find(text), std::string::npos) << name << ": " << result.reason;
        for (const std::string& text : expected->second.notSaid)
            EXPECT_EQ(result.reason.find(text), std::string::npos) << name << ": " << result.reason;
    }
}

// --- the mistakes ------------------------------------------------------------------------------

void none(std::vector<Sent>&) {}

// Numbers from 0 again after a second, the clock carried on.
void counterRestartsFromZero(std::vector<Sent>& sent) {
    renumberSlotZero([](std::uint32_t i) { return i < 250 ? 1000 + i : i - 250; })(sent);
}

void numbersBigEndian(std::vector<Sent>& sent) {
    renumberSlotZero([](std::uint32_t i) { return reversedBytes(i + 1); })(sent);
}

// Each report numbered once for each of seven subscribers.
void numbersCountedPerDatagram(std::vector<Sent>& sent) {
    renumberSlotZero([](std::uint32_t i) { return 7 * i + 1; })(sent);
}

void numbersSharedBySlots(std::vector<Sent>& sent) {
    std::uint32_t shared = 0;
    for (Sent& s : sent)
        s.report.packetNumber = ++shared;
}

// Every fourth report held back on the way until just after the next one.
void reorderedOnTheWay(std::vector<Sent>& sent) {
    for (std::size_t i = 1; i < sent.size(); i += 4) {
        sent[i - 1].arrival = sent[i].arrival + 100;
        std::swap(sent[i - 1], sent[i]);
    }
}

// Each slot's reports sent five at a time, all five stamped with the time of the batch.
void timestampsPerBatch(std::vector<Sent>& sent) {
    std::map<std::uint8_t, std::size_t> index;
    std::map<std::uint8_t, std::uint64_t> batchStamp;
    for (Sent& s : sent) {
        const std::uint8_t slot = s.report.slot;
        if (index[slot]++ % 5 == 0)
            batchStamp[slot] = s.report.motionTimestamp;
        s.report.motionTimestamp = batchStamp[slot];
    }
}

void timestampsInMilliseconds(std::vector<Sent>& sent) {
    for (Sent& s : sent)
        s.report.motionTimestamp /= 1000;
}

void timestampsInNanoseconds(std::vector<Sent>& sent) {
    for (Sent& s : sent)
        s.report.motionTimestamp *= 1000;
}

void timestampsBigEndian(std::vector<Sent>& sent) {
    for (Sent& s : sent) {
        std::uint64_t reversed = 0;
        for (std::uint64_t rest = s.report.motionTimestamp, i = 0; i < 8; ++i, rest >>= 8)
            reversed = (reversed << 8) | (rest & 0xFF);
        s.report.motionTimestamp = reversed;
    }
}

void gyroInRadiansPerSecond(std::vector<Sent>& sent) {
    for (Sent& s : sent) {
        s.report.gyroPitch /= 57.2958f;
        s.report.gyroYaw /= 57.2958f;
        s.report.gyroRoll /= 57.2958f;
    }
}

void accelInMetresPerSecondSquared(std::vector<Sent>& sent) {
    for (Sent& s : sent) {
        s.report.accelX *= 9.80665f;
        s.report.accelY *= 9.80665f;
        s.report.accelZ *= 9.80665f;
    }
}

void accelXInverted(std::vector<Sent>& sent) {
    for (Sent& s : sent)
        s.report.accelX = -s.report.accelX;
}

// Reported X, Y and Z carry Y, Z and X.
void accelAxesRotated(std::vector<Sent>& sent) {
    for (Sent& s : sent) {
        const float x = s.report.accelX;
        s.report.accelX = s.report.accelY;
        s.report.accelY = s.report.accelZ;
        s.report.accelZ = x;
    }
}

void gyroPitchInverted(std::vector<Sent>& sent) {
    for (Sent& s : sent)
        s.report.gyroPitch = -s.report.gyroPitch;
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, StreamMistakes,
    ::testing::Values(
        StreamCase{"Correct", none, true, {}},
        StreamCase{"CounterRestartsFromZero",
                   counterRestartsFromZero,
                   false,
                   {{"reports.sequence", {Verdict::Warn, {"1 counter restart of 750 reports"}}}}},
        StreamCase{
            "NumbersBigEndian",
            numbersBigEndian,
            false,
            {{"reports.sequence",
              {Verdict::Fail, {"slot 0: packet numbers sent big-endian: 749 of 749 steps"}}}}},
        // The rate is the reports that arrived, whatever their numbers say.
        StreamCase{"NumbersCountedPerDatagram",
                   numbersCountedPerDatagram,
                   false,
                   {{"reports.sequence",
                     {Verdict::Fail,
                      {"slot 0: the counter advances about 7 per report: 749 of 749 steps"}}},
                    {"reports.rate", {Verdict::Pass, {"250.0 Hz arrival, 250.0 Hz timestamps"}}}}},
        StreamCase{"NumbersSharedBySlots",
                   numbersSharedBySlots,
                   true,
                   {{"reports.sequence",
                     {Verdict::Fail, {"slots 0 and 2 share one counter", "a counter per slot"}}},
                    {"reports.rate",
                     {Verdict::Pass,
                      {"slot 0 ds4 usb 250.0 Hz arrival", "slot 2 ds4 bt 600.0 Hz arrival"}}}}},
        // The timestamps, the rate and the gyroscope follow the reports that moved the count on.
        StreamCase{"ReorderedOnTheWay",
                   reorderedOnTheWay,
                   false,
                   {{"reports.sequence", {Verdict::Fail, {"reordered (expected none)"}}},
                    {"reports.rate", {Verdict::Pass, {"Hz arrival, 250.0 Hz timestamps"}}}}},
        StreamCase{
            "TimestampsInMilliseconds",
            timestampsInMilliseconds,
            true,
            {{"reports.timestamps",
              {Verdict::Fail,
               {"slot 0: timestamps count milliseconds; microseconds expected",
                "slot 2: timestamps count milliseconds"}}},
             {"reports.rate",
              {Verdict::Pass, {"(timestamps read as milliseconds: see reports.timestamps)"}}}}},
        StreamCase{
            "TimestampsInNanoseconds",
            timestampsInNanoseconds,
            false,
            {{"reports.timestamps",
              {Verdict::Fail, {"slot 0: timestamps count nanoseconds; microseconds expected"}}}}},
        // Read as the server meant them by the sequence, the rate and the gyroscope.
        StreamCase{"TimestampsBigEndian",
                   timestampsBigEndian,
                   true,
                   {{"reports.timestamps",
                     {Verdict::Fail,
                      {"slot 0: timestamps sent big-endian: 749 of 749 steps",
                       "slot 2: timestamps sent big-endian"}}}}},
        StreamCase{"GyroInRadiansPerSecond",
                   gyroInRadiansPerSecond,
                   false,
                   {{"motion.gyro",
                     {Verdict::Fail,
                      {"times too little: radians per second sent as degrees per second?"}}}}},
        StreamCase{"AccelInMetresPerSecondSquared",
                   accelInMetresPerSecondSquared,
                   false,
                   {{"motion.gravity",
                     {Verdict::Fail, {"9.807 g", ": metres per second squared sent as g?"}}}}},
        // The turns cannot tell an accelerometer axis inverted from two gyro axes inverted.
        StreamCase{"AccelXInverted",
                   accelXInverted,
                   false,
                   {{"motion.gyro",
                     {Verdict::Fail,
                      {"or, the same to this check, accel X has the wrong sign: --guide axes "
                       "tells the two apart"}}}}},
        StreamCase{"AccelAxesRotated",
                   accelAxesRotated,
                   false,
                   {{"motion.gyro",
                     {Verdict::Fail,
                      {"or, the same to this check, accel axes are rotated: accel X carries Y, "
                       "accel Y carries Z, accel Z carries X"}}}}},
        // The gyroscope's turn rests on the time the timestamps say passed: over timestamps
        // that stand still it is not judged, and the timestamps' check alone fails.
        StreamCase{
            "TimestampsPerBatch",
            timestampsPerBatch,
            true,
            {{"reports.timestamps", {Verdict::Fail, {"timestamps not above the one before"}}},
             {"reports.rate", {Verdict::Warn, {}}},
             {"motion.gyro",
              {Verdict::Skipped,
               {"slot 0 not judged: 600 of 750 timestamps not above the one before, see "
                "reports.timestamps"}}}}},
        // A gyroscope sign alone turns the handedness: no accelerometer explains it.
        StreamCase{"GyroPitchInverted",
                   gyroPitchInverted,
                   false,
                   {{"motion.gyro",
                     {Verdict::Fail,
                      {"gyro pitch has the wrong sign"},
                      {"or, the same to this check", "--guide axes"}}}}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
