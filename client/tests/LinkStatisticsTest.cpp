#include "LinkStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

using namespace nem;

namespace {

// One slot's reports as the server numbered them, in arrival order, with what they must count:
// worked out from how the sequence was built, with sets over unwrapped numbers, not with a window.
struct Expected {
    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t restarts = 0;
    std::uint64_t outliers = 0;
};

struct Stream {
    std::vector<std::uint32_t> packetNumbers;
    std::vector<std::uint64_t> motionTimestamps; // microseconds, 4 ms a number within a run
    Expected expected;
};

// Counts one run of the server's counter (between two restarts) from its unwrapped numbers.
void countRun(const std::vector<std::uint64_t>& run, Expected& expected) {
    std::set<std::uint64_t> seen;
    std::uint64_t highest = 0;
    for (const std::uint64_t number : run) {
        if (seen.contains(number)) {
            ++expected.duplicated;
            continue;
        }
        if (!seen.empty() && number < highest)
            ++expected.reordered;
        highest = seen.empty() ? number : std::max(highest, number);
        seen.insert(number);
    }
    const std::uint64_t span = *seen.rbegin() - *seen.begin() + 1;
    expected.lost += span - seen.size();
    expected.received += run.size();
}

// A chunk of consecutive numbers with some left out, some sent twice and some swapped with a
// near neighbour; nothing crosses the chunk's ends, so every disorder stays within the window.
// Its first two numbers arrive, the first of them first: a report after a wide gap or a restart
// is taken once the next one agrees with it (a lone one is an outlier, as the table below shows).
void appendChunk(std::mt19937_64& random, std::uint64_t first, std::uint64_t length,
                 std::vector<std::uint64_t>& run) {
    std::vector<std::uint64_t> chunk;
    std::bernoulli_distribution dropped(0.1), doubled(0.05), swapped(0.1);
    for (std::uint64_t number = first; number < first + length; ++number) {
        if (number < first + 2 || !dropped(random))
            chunk.push_back(number);
        if (!chunk.empty() && doubled(random)) {
            const std::size_t back = std::min<std::size_t>(random() % 20, chunk.size() - 1);
            chunk.push_back(chunk[chunk.size() - 1 - back]);
        }
    }
    for (std::size_t i = 1; i + 1 < chunk.size(); ++i) {
        if (swapped(random)) {
            const std::size_t reach = 1 + random() % 30;
            std::swap(chunk[i], chunk[std::min(i + reach, chunk.size() - 1)]);
        }
    }
    run.insert(run.end(), chunk.begin(), chunk.end());
}

// Runs of the server's counter; each run after the first starts at least the window behind the
// highest number sent before it (a restart), and within a run chunks are separated by gaps that
// are sometimes wider than the window. Numbers wrap at 32 bits wherever they fall.
Stream randomStream(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Stream stream;
    const int runs = 1 + static_cast<int>(random() % 4);
    // Half the streams start just below the wrap, so it falls inside the first run.
    auto base =
        static_cast<std::uint32_t>(seed % 2 == 0 ? 0xFFFFFFFFU - random() % 3000 : random());
    std::uint32_t highestSent = 0;
    for (int r = 0; r < runs; ++r) {
        std::vector<std::uint64_t> run; // unwrapped: base + offset
        std::uint64_t next = 0;
        const int chunks = 1 + static_cast<int>(random() % 5);
        for (int c = 0; c < chunks; ++c) {
            const std::uint64_t length = 2 + random() % 599;
            appendChunk(random, next, length, run);
            next += length + (random() % 3 == 0 ? random() % 3000 : 0);
        }
        if (run.empty())
            continue;
        if (!stream.packetNumbers.empty()) {
            ++stream.expected.restarts;
            // The whole run lies far enough behind: its first arrival is a restart.
            const std::uint64_t runSpan = next;
            const std::uint64_t behind = kReorderWindow + runSpan + random() % 0x7FFF0000U;
            base = static_cast<std::uint32_t>(highestSent -
                                              std::min<std::uint64_t>(behind, 0x7FFFFFFFU));
        }
        countRun(run, stream.expected);
        std::uint64_t highest = 0;
        // Each run's clock starts anywhere; a report keeps its number's timestamp, as a lost,
        // repeated or late one does on a real link.
        const std::uint64_t firstTimestamp = random() % 0x100000000U;
        for (const std::uint64_t offset : run) {
            stream.packetNumbers.push_back(static_cast<std::uint32_t>(base + offset));
            stream.motionTimestamps.push_back(firstTimestamp + offset * 4000);
            highest = std::max(highest, offset);
        }
        highestSent = static_cast<std::uint32_t>(base + highest);
    }
    return stream;
}

TEST(LinkStatisticsPacketAccounting, RandomStreamsCountExactlyWhatWasBuilt) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // Four slots at once, interleaved, so one slot's numbers never leak into another's.
        std::array<Stream, kSlotCount> streams;
        for (std::size_t slot = 0; slot < kSlotCount; ++slot)
            streams[slot] = randomStream(seed * 4 + slot);
        LinkStatistics statistics;
        std::array<std::size_t, kSlotCount> next{};
        std::int64_t clock = 0; // microseconds
        for (bool any = true; any;) {
            any = false;
            for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
                if (next[slot] == streams[slot].packetNumbers.size())
                    continue;
                any = true;
                clock += 1000;
                statistics.recordReport(static_cast<std::uint8_t>(slot),
                                        streams[slot].packetNumbers[next[slot]],
                                        streams[slot].motionTimestamps[next[slot]], clock);
                ++next[slot];
            }
        }
        const LinkSnapshot snapshot = statistics.snapshot();
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            SCOPED_TRACE(testing::Message() << "slot " << slot);
            const Expected& expected = streams[slot].expected;
            const SlotLinkSnapshot& got = snapshot.perSlot[slot];
            EXPECT_EQ(got.received, expected.received);
            EXPECT_EQ(got.lost, expected.lost);
            EXPECT_EQ(got.duplicated, expected.duplicated);
            EXPECT_EQ(got.reordered, expected.reordered);
            EXPECT_EQ(got.restarts, expected.restarts);
            EXPECT_EQ(got.outliers, expected.outliers);
            EXPECT_EQ(got.lastPacketNumber, streams[slot].packetNumbers.back());
        }
    }
}

struct SequenceCase {
    const char* name;
    std::vector<std::uint32_t> packetNumbers;
    Expected expected;
};

[[maybe_unused]] void PrintTo(const SequenceCase& row, std::ostream* out) {
    *out << row.name;
}

class PacketAccounting : public testing::TestWithParam<SequenceCase> {};

TEST_P(PacketAccounting, CountsTheSequence) {
    const SequenceCase& c = GetParam();
    LinkStatistics statistics;
    std::int64_t clock = 0;
    for (const std::uint32_t number : c.packetNumbers) {
        clock += 4000;
        statistics.recordReport(2, number, static_cast<std::uint64_t>(clock), clock);
    }
    const SlotLinkSnapshot got = statistics.snapshot().perSlot[2];
    EXPECT_EQ(got.received, c.expected.received);
    EXPECT_EQ(got.lost, c.expected.lost);
    EXPECT_EQ(got.duplicated, c.expected.duplicated);
    EXPECT_EQ(got.reordered, c.expected.reordered);
    EXPECT_EQ(got.restarts, c.expected.restarts);
    EXPECT_EQ(got.outliers, c.expected.outliers);
}

constexpr std::uint32_t kTop = 0xFFFFFFFFU;

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketAccounting,
    testing::Values(
        SequenceCase{"InOrderAcrossTheWrap", {kTop - 1, kTop, 0, 1}, {4, 0, 0, 0, 0}},
        SequenceCase{"GapAcrossTheWrap", {kTop - 1, 1}, {2, 2, 0, 0, 0}},
        SequenceCase{"LateArrivalFillsItsGap", {1, 2, 4, 3, 5}, {5, 0, 0, 1, 0}},
        SequenceCase{"LateArrivalBeforeTheFirst", {10, 11, 8}, {3, 1, 0, 1, 0}},
        SequenceCase{"DuplicateOfTheLatest", {5, 6, 6, 7}, {4, 0, 1, 0, 0}},
        SequenceCase{"DuplicateOfALateArrival", {1, 3, 2, 2}, {4, 0, 1, 1, 0}},
        SequenceCase{"LastNumberInsideTheWindow",
                     {3000, 3000 - (kReorderWindow - 1)},
                     {2, kReorderWindow - 2, 0, 1, 0}},
        SequenceCase{"FirstNumberBehindTheWindowIsARestart",
                     {3000, 3000 - kReorderWindow, 3001 - kReorderWindow},
                     {3, 0, 0, 0, 1}},
        SequenceCase{"ServerRestartFromZero", {1793600, 1793601, 0, 1, 2}, {5, 0, 0, 0, 1}},
        SequenceCase{
            "GapWiderThanTheWindowThenItsLastNumber", {100, 5000, 4999}, {3, 4898, 0, 1, 0}},
        SequenceCase{"HalfTheCircleBackIsARestart", {0x80000000U, 0, 1}, {3, 0, 0, 0, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

// Reports of slot 1 at a fixed period, with the arrival clock and the motion timestamps set per
// report by the case.
struct TimedReport {
    std::uint32_t packetNumber;
    std::uint64_t motionTimestamp; // microseconds
    std::int64_t arrivalTime;      // microseconds
};

struct TimestampCase {
    const char* name;
    std::vector<TimedReport> reports;
    std::uint64_t notIncreasing;
    std::uint64_t disagreements;
};

[[maybe_unused]] void PrintTo(const TimestampCase& row, std::ostream* out) {
    *out << row.name;
}

// n reports 4 ms apart on both clocks, starting with packet 0 at time 1 s.
std::vector<TimedReport> steady(std::size_t n) {
    std::vector<TimedReport> reports;
    for (std::size_t i = 0; i < n; ++i)
        reports.push_back({static_cast<std::uint32_t>(i), 1'000'000 + i * 4000,
                           1'000'000 + static_cast<std::int64_t>(i) * 4000});
    return reports;
}

template <typename Change> std::vector<TimedReport> steadyWith(std::size_t n, Change change) {
    auto reports = steady(n);
    change(reports);
    return reports;
}

class TimestampFaults : public testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampFaults, AreCounted) {
    const TimestampCase& c = GetParam();
    LinkStatistics statistics;
    for (const TimedReport& r : c.reports)
        statistics.recordReport(1, r.packetNumber, r.motionTimestamp, r.arrivalTime);
    const SlotLinkSnapshot got = statistics.snapshot().perSlot[1];
    EXPECT_EQ(got.timestampNotIncreasing, c.notIncreasing);
    EXPECT_EQ(got.timestampClockDisagreement, c.disagreements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimestampFaults,
    testing::Values(
        TimestampCase{"SteadyStream", steady(500), 0, 0},
        TimestampCase{"ArrivalJitterOfTensOfMilliseconds",
                      steadyWith(500,
                                 [](auto& r) {
                                     for (std::size_t i = 0; i < r.size(); ++i)
                                         r[i].arrivalTime +=
                                             static_cast<std::int64_t>(i % 7) * 9000;
                                 }),
                      0, 0},
        TimestampCase{"StallThenBurstBelowTheBound",
                      steadyWith(500,
                                 [](auto& r) {
                                     // 200 ms without a datagram, then the queue all at once.
                                     for (std::size_t i = 100; i < 150; ++i)
                                         r[i].arrivalTime = r[150].arrivalTime;
                                 }),
                      0, 0},
        TimestampCase{"RepeatedTimestamp",
                      steadyWith(10, [](auto& r) { r[5].motionTimestamp = r[4].motionTimestamp; }),
                      1, 0},
        TimestampCase{"TimestampOneMicrosecondBack",
                      steadyWith(10,
                                 [](auto& r) {
                                     r[5].motionTimestamp = r[4].motionTimestamp - 1;
                                     r[6].motionTimestamp = r[4].motionTimestamp + 4000;
                                 }),
                      1, 0},
        TimestampCase{"TimestampJumpsOneSecondAheadOnce",
                      steadyWith(100,
                                 [](auto& r) {
                                     for (std::size_t i = 50; i < r.size(); ++i)
                                         r[i].motionTimestamp += 1'000'000;
                                 }),
                      0, 1},
        // 4 µs steps for 4 ms of arrival: 3996 µs of drift a report, over the bound every 63.
        TimestampCase{"TimestampsInMillisecondsNotMicroseconds",
                      steadyWith(505,
                                 [](auto& r) {
                                     for (std::size_t i = 0; i < r.size(); ++i)
                                         r[i].motionTimestamp = 1'000'000 + i * 4;
                                 }),
                      0, 8},
        TimestampCase{
            "DuplicateAndLateReportsAreNotTimestampFaults",
            {{0, 1000, 1000}, {2, 9000, 9000}, {1, 5000, 9100}, {2, 9000, 9200}, {3, 13000, 13000}},
            0,
            0},
        TimestampCase{
            "RestartedServerStartsItsTimestampsAgain",
            {{50000, 90'000'000, 1000}, {50001, 90'004'000, 5000}, {0, 0, 9000}, {1, 4000, 13000}},
            0,
            0}),
    [](const auto& row) { return std::string(row.param.name); });

// A server's run: `count` reports `periodUs` apart on both clocks, numbered from `firstNumber`,
// stamped from `firstTimestamp`, the first arriving at `firstArrival`.
struct ServerRun {
    std::uint32_t firstNumber;
    std::uint64_t firstTimestamp; // microseconds
    std::int64_t firstArrival;    // microseconds
    std::uint32_t count;
    std::uint32_t periodUs;
};

void appendRun(const ServerRun& run, std::vector<TimedReport>& reports) {
    for (std::uint32_t i = 0; i < run.count; ++i)
        reports.push_back({run.firstNumber + i,
                           run.firstTimestamp + std::uint64_t{i} * run.periodUs,
                           run.firstArrival + std::int64_t{i} * run.periodUs});
}

// The old run: 500 reports at 250 Hz from packet 1000, stamped from 7 s, arriving from 1 s. Its
// last report arrives at 2.996 s with timestamp 8.996 s and number 1499.
constexpr ServerRun kOldRun{1000, 7'000'000, 1'000'000, 500, 4000};
constexpr std::int64_t kOldLastArrival = 2'996'000;    // microseconds
constexpr std::uint64_t kOldLastTimestamp = 8'996'000; // microseconds

struct RestartCase {
    const char* name;
    std::vector<ServerRun> laterRuns; // after kOldRun, in arrival order
    std::uint64_t restarts;
    std::uint64_t lost;
};

[[maybe_unused]] void PrintTo(const RestartCase& row, std::ostream* out) {
    *out << row.name;
}

class RestartShapes : public testing::TestWithParam<RestartCase> {};

// Every shape a restarted server takes (silent for a while or back at once; counting again from 0,
// from anywhere, or far back; stamping again from 0 or carrying its clock on) is one restart and
// nothing else: no duplicates, losses, reordering or timestamp faults, and the rates describe the
// new run alone (100 Hz after 250 Hz, with no gap in its jitter). A pause that carries the count
// on is no restart, nor is a jump ahead that the timestamps account for or that is too small to
// tell from loss: those read as lost reports.
TEST_P(RestartShapes, CountOneRestartAndNothingElse) {
    const RestartCase& c = GetParam();
    std::vector<TimedReport> reports;
    appendRun(kOldRun, reports);
    for (const ServerRun& run : c.laterRuns)
        appendRun(run, reports);
    LinkStatistics statistics;
    for (const TimedReport& r : reports)
        statistics.recordReport(1, r.packetNumber, r.motionTimestamp, r.arrivalTime);
    const SlotLinkSnapshot got = statistics.snapshot().perSlot[1];
    EXPECT_EQ(got.received, reports.size());
    EXPECT_EQ(got.restarts, c.restarts);
    EXPECT_EQ(got.lost, c.lost);
    EXPECT_EQ(got.duplicated, 0U);
    EXPECT_EQ(got.reordered, 0U);
    EXPECT_EQ(got.timestampNotIncreasing, 0U);
    EXPECT_EQ(got.timestampClockDisagreement, 0U);
    const ServerRun& last = c.laterRuns.back();
    const double lastRate = 1e6 / last.periodUs;
    if (c.restarts > 0) {
        // The new run's intervals only; a run told by its repeated numbers starts at the last
        // of them.
        EXPECT_LE(got.rateWindowReports, last.count - 1);
        EXPECT_GE(got.rateWindowReports, last.count - kRepeatedRunLength);
        EXPECT_DOUBLE_EQ(got.arrivalRate, lastRate);
        EXPECT_DOUBLE_EQ(got.timestampRate, lastRate);
        EXPECT_DOUBLE_EQ(got.jitterHighPercentile, 0.0);
    }
}

constexpr std::int64_t kAtOnce = kOldLastArrival + 10'000;        // the next report 10 ms later
constexpr std::int64_t kAfterPause = kOldLastArrival + 3'000'000; // 3 s later
constexpr std::uint64_t kCarriedOn = kOldLastTimestamp + 3'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, RestartShapes,
    testing::Values(
        RestartCase{"PauseNumbersFromZeroStampsFromZero", {{0, 0, kAfterPause, 60, 10000}}, 1, 0},
        RestartCase{
            "PauseNumbersFromZeroStampsCarryOn", {{0, kCarriedOn, kAfterPause, 60, 10000}}, 1, 0},
        RestartCase{"PauseNumbersJustBelowStampsCarryOn",
                    {{1400, kCarriedOn, kAfterPause, 60, 10000}},
                    1,
                    0},
        RestartCase{"PauseNumbersAheadStampsFromZero", {{90000, 0, kAfterPause, 60, 10000}}, 1, 0},
        RestartCase{"PauseNumbersFarBackStampsCarryOn",
                    {{0xABCD0000U, kCarriedOn, kAfterPause, 60, 10000}},
                    1,
                    0},
        RestartCase{"AtOnceNumbersFromZeroStampsFromZero", {{0, 0, kAtOnce, 60, 10000}}, 1, 0},
        RestartCase{"AtOnceNumbersFarBackStampsCarryOn",
                    {{0xABCD0000U, kOldLastTimestamp + 10'000, kAtOnce, 60, 10000}},
                    1,
                    0},
        RestartCase{"AtOnceNumbersAcrossTheWrapStampsFromZero",
                    {{0xFFFFFFF0U, 0, kAtOnce, 60, 10000}},
                    1,
                    0},
        // A looped replay: the same numbers and timestamps again, at once.
        RestartCase{"LoopedReplay",
                    {{1000, 7'000'000, kAtOnce, 500, 4000},
                     {1000, 7'000'000, kAtOnce + 500 * 4000, 60, 10000}},
                    2,
                    0},
        // Counting again from the old run's numbers, its clock carried on: told by a stretch of
        // repeated numbers in order.
        RestartCase{"AtOnceSameNumbersStampsCarryOn",
                    {{1000, kOldLastTimestamp + 10'000, kAtOnce, 60, 10000}},
                    1,
                    0},
        // A short capture looped twice: its numbers and timestamps come back less than a second
        // apart.
        RestartCase{"ShortLoopAtOnce",
                    {{1400, 8'600'000, kAtOnce, 100, 4000},
                     {1400, 8'600'000, kAtOnce + 100 * 4000, 60, 10000}},
                    2,
                    0},
        // Numbers far ahead while the timestamps moved on by one period: nothing was lost in
        // between, the server counts from elsewhere.
        RestartCase{"AtOnceNumbersFarAheadStampsCarryOn",
                    {{90000, kOldLastTimestamp + 10'000, kAtOnce, 60, 10000}},
                    1,
                    0},
        RestartCase{"AtOnceNumbersFarAheadStampsFromZero", {{90000, 0, kAtOnce, 60, 10000}}, 1, 0},
        // 3 s of timestamps account for 750 reports, not 88500.
        RestartCase{"PauseNumbersFarAheadStampsCarryOn",
                    {{90000, kCarriedOn, kAfterPause, 60, 10000}},
                    1,
                    0},
        // Unsent numbers behind the highest, stamped after it: no report held back on the way is.
        RestartCase{"AtOnceUnsentNumbersBehindStampsCarryOn",
                    {{600, kOldLastTimestamp + 10'000, kAtOnce, 60, 10000}},
                    1,
                    0},
        // Unsent numbers first, then ones the old run sent.
        RestartCase{"AtOnceNumbersJustBelowTheOldRunStampsCarryOn",
                    {{995, kOldLastTimestamp + 10'000, kAtOnce, 60, 10000}},
                    1,
                    0},
        RestartCase{"PauseThenTheNextNumber", {{1500, kCarriedOn, kAfterPause, 60, 10000}}, 0, 0},
        // Timestamps that account for the skipped numbers: as lost reports would leave them.
        RestartCase{"PauseThenNumbersAheadStampsCarryOn",
                    {{2250, kCarriedOn, kAfterPause, 60, 10000}},
                    0,
                    750},
        // A jump below kRestartJump: too small to tell from a burst of loss.
        RestartCase{"AtOnceNumbersAFewAheadStampsCarryOn",
                    {{1530, kOldLastTimestamp + 10'000, kAtOnce, 60, 10000}},
                    0,
                    30}),
    [](const auto& row) { return std::string(row.param.name); });

// The age of a snapshot: a slot that reports regularly keeps its rates; one that stopped has them
// fall, then reads silent with rates of 0; one that never reported is not silent.
TEST(LinkStatisticsSilence, RatesFallAndTheSlotTurnsSilent) {
    LinkStatistics statistics;
    std::vector<TimedReport> reports;
    appendRun(kOldRun, reports);
    for (const TimedReport& r : reports)
        statistics.recordReport(0, r.packetNumber, r.motionTimestamp, r.arrivalTime);
    const LinkSnapshot snapshot = statistics.snapshot();
    EXPECT_EQ(snapshot.perSlot[0].lastArrival, kOldLastArrival);

    const SlotLinkSnapshot onTime = ageLinkSnapshot(snapshot, kOldLastArrival + 3000).perSlot[0];
    EXPECT_FALSE(onTime.silent);
    EXPECT_EQ(onTime.sinceLastReport, 3000);
    EXPECT_DOUBLE_EQ(onTime.arrivalRate, 250.0);
    EXPECT_DOUBLE_EQ(onTime.timestampRate, 250.0);

    // The window spans 256 intervals of 4 ms: 1.024 s, and 0.2 s more without a report.
    const SlotLinkSnapshot waiting =
        ageLinkSnapshot(snapshot, kOldLastArrival + 200'000).perSlot[0];
    EXPECT_FALSE(waiting.silent);
    EXPECT_NEAR(waiting.arrivalRate, 256 / 1.224, 1e-9);
    EXPECT_NEAR(waiting.timestampRate, 256 / 1.224, 1e-9);

    const LinkSnapshot later = ageLinkSnapshot(snapshot, kOldLastArrival + kSilenceAfter);
    EXPECT_TRUE(later.perSlot[0].silent);
    EXPECT_EQ(later.perSlot[0].sinceLastReport, kSilenceAfter);
    EXPECT_EQ(later.perSlot[0].arrivalRate, 0.0);
    EXPECT_EQ(later.perSlot[0].timestampRate, 0.0);
    EXPECT_EQ(later.perSlot[0].received, 500U) << "counts stay";
    EXPECT_FALSE(later.perSlot[1].silent) << "a slot that never reported";
}

// Reports of slot 3 arriving at the given intervals, timestamps 1 ms apart.
SlotLinkSnapshot afterIntervals(const std::vector<std::int64_t>& intervals) {
    LinkStatistics statistics;
    std::int64_t clock = 5'000'000;
    std::uint32_t packet = 0;
    statistics.recordReport(3, packet, 0, clock);
    for (const std::int64_t interval : intervals) {
        clock += interval;
        ++packet;
        statistics.recordReport(3, packet, std::uint64_t{packet} * 1000, clock);
    }
    return statistics.snapshot().perSlot[3];
}

TEST(LinkStatisticsRates, FollowTheLastWindowOfReports) {
    std::vector<std::int64_t> intervals(400, 1000);       // 1000 reports a second
    intervals.insert(intervals.end(), kRateWindow, 2000); // then 500: the window holds only these
    const SlotLinkSnapshot got = afterIntervals(intervals);
    EXPECT_DOUBLE_EQ(got.arrivalRate, 500.0);
    EXPECT_DOUBLE_EQ(got.timestampRate, 1000.0) << "the server's own clock still says 1 ms";
    EXPECT_DOUBLE_EQ(got.jitterMeanDeviation, 0.0);
    EXPECT_DOUBLE_EQ(got.jitterHighPercentile, 0.0);
}

TEST(LinkStatisticsRates, JitterIsTheDeviationFromTheMeanInterval) {
    std::vector<std::int64_t> alternating;
    for (std::size_t i = 0; i < kRateWindow; ++i)
        alternating.push_back(i % 2 == 0 ? 900 : 1100);
    const SlotLinkSnapshot got = afterIntervals(alternating);
    EXPECT_DOUBLE_EQ(got.arrivalRate, 1000.0);
    EXPECT_DOUBLE_EQ(got.jitterMeanDeviation, 100.0);
    EXPECT_DOUBLE_EQ(got.jitterHighPercentile, 100.0);
}

// The 99th percentile of 256 deviations is the 254th smallest: two outliers stay above it,
// a third reaches it.
TEST(LinkStatisticsRates, HighPercentileIgnoresTheTopOnePercent) {
    auto withOutliers = [](std::size_t outliers) {
        std::vector<std::int64_t> intervals(kRateWindow, 1000);
        for (std::size_t i = 0; i < outliers; ++i)
            intervals[10 + i * 50] = 1000 + 256 * 100; // each moves the mean by 100
        return afterIntervals(intervals);
    };
    const double mean2 = 1000 + 2 * 100;
    EXPECT_DOUBLE_EQ(withOutliers(2).jitterHighPercentile, mean2 - 1000);
    const double mean3 = 1000 + 3 * 100;
    EXPECT_DOUBLE_EQ(withOutliers(3).jitterHighPercentile, 1000 + 25600 - mean3);
    EXPECT_DOUBLE_EQ(withOutliers(3).jitterMeanDeviation,
                     (253 * (mean3 - 1000) + 3 * (26600 - mean3)) / 256);
}

// Against the timestamps' 1 ms steps: reports in pairs stray by a whole step each, a stall now
// and then leaves the median where it was while the 99th percentile of inter-arrival soars.
TEST(LinkStatisticsRates, JitterAgainstTimestampsIsTheMedianStrayOfTheSteps) {
    std::vector<std::int64_t> pairs;
    for (std::size_t i = 0; i < kRateWindow; ++i)
        pairs.push_back(i % 2 == 0 ? 0 : 2000);
    EXPECT_DOUBLE_EQ(afterIntervals(pairs).jitterAgainstTimestamps, 1000.0);

    std::vector<std::int64_t> stalls(kRateWindow, 1000);
    for (std::size_t i = 0; i < 3; ++i)
        stalls[10 + i * 50] = 26'600;
    const SlotLinkSnapshot stalled = afterIntervals(stalls);
    EXPECT_DOUBLE_EQ(stalled.jitterAgainstTimestamps, 0.0);
    EXPECT_GT(stalled.jitterHighPercentile, 20'000.0);
}

TEST(LinkStatisticsRates, NothingToMeasureGivesZero) {
    const SlotLinkSnapshot one = afterIntervals({});
    EXPECT_EQ(one.received, 1U);
    EXPECT_EQ(one.arrivalRate, 0.0);
    EXPECT_EQ(one.timestampRate, 0.0);
    EXPECT_EQ(one.jitterHighPercentile, 0.0);
}

TEST(LinkStatisticsDiscards, CountByReasonAndSlotUntilReset) {
    LinkStatistics statistics;
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        for (std::size_t n = 0; n <= reason; ++n)
            statistics.recordDiscard(static_cast<DiscardReason>(reason), 2);
    statistics.recordDiscard(DiscardReason::SlotNotRequested, 9); // beyond the slot table
    statistics.recordUnexpectedVersion();
    statistics.recordReport(7, 1, 1, 1); // a MAC-matched report of slot 7: not per slot
    statistics.recordReport(0, 5, 1, 1);

    LinkSnapshot got = statistics.snapshot();
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        EXPECT_EQ(got.discarded[reason],
                  reason + 1 + (reason == std::size_t(DiscardReason::SlotNotRequested) ? 1 : 0))
            << discardReasonName(static_cast<DiscardReason>(reason));
    EXPECT_EQ(got.perSlot[2].notRequested, kDiscardReasonCount) << "only SlotNotRequested names it";
    EXPECT_EQ(got.perSlot[0].notRequested, 0U);
    EXPECT_EQ(got.unexpectedVersion, 1U);
    EXPECT_EQ(got.perSlot[0].received, 1U);

    statistics.reset();
    got = statistics.snapshot();
    EXPECT_EQ(got.unexpectedVersion, 0U);
    EXPECT_EQ(got.discarded, (std::array<std::uint64_t, kDiscardReasonCount>{}));
    EXPECT_EQ(got.perSlot[0].received, 0U);
    EXPECT_EQ(got.perSlot[2].notRequested, 0U);
    // After a reset the next report is a first one again, not a restart or a late arrival.
    statistics.recordReport(0, 1, 1, 1);
    EXPECT_EQ(statistics.snapshot().perSlot[0].restarts, 0U);
    EXPECT_EQ(statistics.snapshot().perSlot[0].reordered, 0U);
}

TEST(LinkStatisticsDiscards, ReasonsHaveDistinctStableNames) {
    std::set<std::string_view> names;
    for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
        names.insert(discardReasonName(static_cast<DiscardReason>(reason)));
    EXPECT_EQ(names.size(), kDiscardReasonCount);
    EXPECT_EQ(discardReasonName(DiscardReason::BadCrc), "bad-crc");
    EXPECT_EQ(discardReasonName(DiscardReason::SlotNotRequested), "slot-not-requested");
}

} // namespace
