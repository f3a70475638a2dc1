// Stray reports among a server's stream: a report that neither the one before nor the one after
// agrees with is an outlier, not a jump of the whole stream; real jumps (a burst of loss, a
// restart) are taken once the next report carries on from them.
#include "LinkStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace nem;

namespace {

struct TimedReport {
    std::uint32_t packetNumber;
    std::uint64_t motionTimestamp; // microseconds
    std::int64_t arrivalTime;      // microseconds
};

constexpr std::uint64_t kLastTimestamp = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kHalfCircle = 0x7FFFFFFFU; // the furthest ahead serial arithmetic allows

// A server's stream, 4 ms a report on both clocks, with stray reports slipped in between.
class Reports {
public:
    // `count` reports numbered on from `first`, the server's clock carried on.
    Reports& run(std::uint32_t first, std::uint32_t count, std::uint64_t stepUs = 4000) {
        for (std::uint32_t i = 0; i < count; ++i) {
            stamp += stepUs;
            clock += 4000;
            list.push_back({first + i, stamp, clock});
        }
        lastOfStream = list.back();
        return *this;
    }
    // A server that restarted at once: numbers from `first`, its clock from 0.
    Reports& restart(std::uint32_t first, std::uint32_t count) {
        stamp = 0;
        return run(first, count);
    }
    // Reports the server sent that never arrived.
    Reports& lose(std::uint32_t count) {
        stamp += std::uint64_t{count} * 4000;
        clock += std::int64_t{count} * 4000;
        return *this;
    }
    // One report 1 ms after the last, stamped just after it unless told otherwise; the stream's
    // clocks go on as if it had not come.
    Reports& stray(std::uint32_t number, std::optional<std::uint64_t> timestamp = {}) {
        list.push_back({number, timestamp.value_or(stamp + 1000), clock + 1000});
        return *this;
    }
    // The stream's latest report once more, or the latest report of all, 2 ms after the last.
    Reports& again(bool ofTheStream = true) {
        TimedReport copy = ofTheStream ? lastOfStream : list.back();
        copy.arrivalTime = clock + 2000;
        list.push_back(copy);
        return *this;
    }
    std::vector<TimedReport> list;

private:
    TimedReport lastOfStream{};
    std::uint64_t stamp = 1'000'000; // microseconds
    std::int64_t clock = 1'000'000;  // microseconds
};

struct Counts {
    std::uint64_t received;
    std::uint64_t lost;
    std::uint64_t outliers;
    std::uint64_t duplicated;
    std::uint64_t reordered;
    std::uint64_t restarts;
};

struct StrayCase {
    const char* name;
    Reports reports;
    Counts expected;
};

[[maybe_unused]] void PrintTo(const StrayCase& row, std::ostream* out) {
    *out << row.name;
}

SlotLinkSnapshot counted(const std::vector<TimedReport>& reports) {
    LinkStatistics statistics;
    for (const TimedReport& r : reports)
        statistics.recordReport(1, r.packetNumber, r.motionTimestamp, r.arrivalTime);
    return statistics.snapshot().perSlot[1];
}

class StrayReports : public testing::TestWithParam<StrayCase> {};

TEST_P(StrayReports, CountAsOutliersNotAsJumps) {
    const StrayCase& c = GetParam();
    const SlotLinkSnapshot got = counted(c.reports.list);
    EXPECT_EQ(got.received, c.expected.received);
    EXPECT_EQ(got.lost, c.expected.lost);
    EXPECT_EQ(got.outliers, c.expected.outliers);
    EXPECT_EQ(got.duplicated, c.expected.duplicated);
    EXPECT_EQ(got.reordered, c.expected.reordered);
    EXPECT_EQ(got.restarts, c.expected.restarts);
}

// Twenty strays, one after every tenth report, numbered and stamped all over the place.
Reports straysAmongTheStream() {
    Reports reports;
    for (std::uint32_t i = 0; i < 20; ++i) {
        reports.run(i * 10, 10);
        reports.stray(0x9E3779B9U * (i + 1), std::uint64_t{0xD1B54A32D192ED03U} * (i + 1));
    }
    return reports.run(200, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrayReports,
    testing::Values(
        StrayCase{"HalfTheCircleAhead",
                  Reports{}.run(0, 100).stray(99 + kHalfCircle).run(100, 100),
                  {201, 0, 1, 0, 0, 0}},
        StrayCase{"HalfTheCircleAheadStampedAtTheEndOfTime",
                  Reports{}.run(0, 100).stray(99 + kHalfCircle, kLastTimestamp).run(100, 100),
                  {201, 0, 1, 0, 0, 0}},
        // Not even a timestamp fault: the stray is left out of every count.
        StrayCase{"TheNextNumberStampedAtTheEndOfTime",
                  Reports{}.run(0, 100).stray(100, kLastTimestamp).run(100, 100),
                  {201, 0, 1, 0, 0, 0}},
        StrayCase{"AFewAheadStampedAtTheEndOfTime",
                  Reports{}.run(0, 100).stray(105, kLastTimestamp).run(100, 100),
                  {201, 0, 1, 0, 0, 0}},
        StrayCase{
            "FarBehind", Reports{}.run(5000, 100).stray(3).run(5100, 100), {201, 0, 1, 0, 0, 0}},
        StrayCase{"ThousandsAhead",
                  Reports{}.run(0, 100).stray(5000).run(100, 100),
                  {201, 0, 1, 0, 0, 0}},
        StrayCase{"TwentyAmongTheStream", straysAmongTheStream(), {230, 0, 20, 0, 0, 0}},
        StrayCase{"TwoInARowThatDisagree",
                  Reports{}.run(0, 100).stray(1'000'000).stray(3'000'000'000U).run(100, 100),
                  {202, 0, 2, 0, 0, 0}},
        StrayCase{"ADuplicateRightAfterAStray",
                  Reports{}.run(0, 100).stray(99 + kHalfCircle).again().run(100, 100),
                  {202, 0, 1, 1, 0, 0}},
        // The network repeating a stray is no report agreeing with it.
        StrayCase{"AStrayTwice",
                  Reports{}.run(0, 100).stray(99 + kHalfCircle).again(false).run(100, 100),
                  {202, 0, 2, 0, 0, 0}},
        StrayCase{"ARepeatedJumpIsADuplicate",
                  Reports{}.run(0, 100).lose(500).run(600, 1).again().run(601, 99),
                  {201, 500, 0, 1, 0, 0}},
        StrayCase{"AStrayThenARestart",
                  Reports{}.run(50000, 100).stray(99 + kHalfCircle).restart(0, 100),
                  {201, 0, 1, 0, 0, 1}},
        StrayCase{"ARestartThenAStray",
                  Reports{}.run(50000, 100).restart(0, 100).stray(kHalfCircle).run(100, 100),
                  {301, 0, 1, 0, 0, 1}},
        // A real jump is taken once the report after it carries on from it.
        StrayCase{"ABurstOf500LostThenTheStreamGoesOn",
                  Reports{}.run(0, 100).lose(500).run(600, 100),
                  {200, 500, 0, 0, 0, 0}},
        StrayCase{"ABurstLostThenTheLastOfItArrivesLate",
                  Reports{}.run(0, 100).lose(500).run(601, 1).run(600, 1).run(602, 98),
                  {200, 500, 0, 0, 1, 0}},
        StrayCase{"ABurstLostAcrossTheWrap",
                  Reports{}.run(0xFFFFFF00U, 100).lose(500).run(0xFFFFFF00U + 600, 100),
                  {200, 500, 0, 0, 0, 0}},
        StrayCase{
            "ARestartFromZero", Reports{}.run(50000, 100).restart(0, 100), {200, 0, 0, 0, 0, 1}},
        // A server stamping in nanoseconds runs ahead of the arrival clock on every report; its
        // reports still agree with each other. The last one waits for a next.
        StrayCase{
            "TimestampsInNanoseconds", Reports{}.run(0, 100, 4'000'000), {100, 0, 0, 0, 0, 0}},
        // The first report has nothing before it to disagree with: a stray first is a run of
        // its own, and the stream after it a restart.
        StrayCase{"AStrayAsTheFirstReport",
                  Reports{}.stray(kHalfCircle).run(0, 100),
                  {101, 0, 0, 0, 0, 1}}),
    [](const auto& row) { return std::string(row.param.name); });

// The decision on a jump waits for the next report: until then the jump is received and nothing
// else, and whatever comes next settles it either way.
TEST(StrayReports, AJumpIsSettledByTheReportAfterIt) {
    const Reports before = Reports{}.run(0, 100).lose(500).run(600, 1);
    const SlotLinkSnapshot held = counted(before.list);
    EXPECT_EQ(held.received, 101U);
    EXPECT_EQ(held.lost, 0U);
    EXPECT_EQ(held.outliers, 0U);
    EXPECT_EQ(held.lastPacketNumber, 99U) << "the held report is not the latest yet";

    Reports agreeing = before;
    agreeing.run(601, 1);
    const SlotLinkSnapshot taken = counted(agreeing.list);
    EXPECT_EQ(taken.lost, 500U);
    EXPECT_EQ(taken.outliers, 0U);
    EXPECT_EQ(taken.lastPacketNumber, 601U);

    Reports disagreeing = before;
    disagreeing.run(100, 1);
    const SlotLinkSnapshot dropped = counted(disagreeing.list);
    EXPECT_EQ(dropped.lost, 0U);
    EXPECT_EQ(dropped.outliers, 1U);
    EXPECT_EQ(dropped.lastPacketNumber, 100U);
}

} // namespace
