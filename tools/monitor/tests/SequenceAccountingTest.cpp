// The packet-number accounting the sequence check relies on, against hand-counted sequences with
// the cases a misbehaving server produces.

#include "LinkStatistics.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nem;

namespace {

struct SequenceCase {
    const char* name;
    std::vector<std::uint32_t> numbers;
    std::uint64_t lost;
    std::uint64_t duplicated;
    std::uint64_t reordered;
    std::uint64_t restarts;
};

class SequenceAccounting : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceAccounting, CountsMatchAHandCount) {
    LinkStatistics statistics;
    std::int64_t arrival = 0; // microseconds
    for (const std::uint32_t n : GetParam().numbers) {
        arrival += 4000;
        statistics.recordReport(2, n, static_cast<std::uint64_t>(arrival), arrival);
    }
    const SlotLinkSnapshot tally = statistics.snapshot().perSlot[2];
    EXPECT_EQ(tally.received, GetParam().numbers.size());
    EXPECT_EQ(tally.lost, GetParam().lost);
    EXPECT_EQ(tally.duplicated, GetParam().duplicated);
    EXPECT_EQ(tally.reordered, GetParam().reordered);
    EXPECT_EQ(tally.restarts, GetParam().restarts);
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, SequenceAccounting,
    ::testing::Values(SequenceCase{"Consecutive", {5, 6, 7, 8}, 0, 0, 0, 0},
                      SequenceCase{"TwoGaps", {1, 2, 5, 6, 8}, 3, 0, 0, 0},
                      SequenceCase{"RepeatedReport", {1, 2, 2, 3}, 0, 1, 0, 0},
                      // A late report fills the gap it left; it is not lost after all.
                      SequenceCase{"SwappedPair", {1, 3, 2, 4}, 0, 0, 1, 0},
                      SequenceCase{"LateThenRepeated", {1, 3, 2, 2, 4}, 0, 1, 1, 0},
                      SequenceCase{"WrapsAt32Bits", {0xFFFFFFFE, 0xFFFFFFFF, 0, 1}, 0, 0, 0, 0},
                      SequenceCase{"GapAcrossTheWrap", {0xFFFFFFFE, 1}, 2, 0, 0, 0},
                      // A server that restarts counts from 1 again: not thousands reordered.
                      SequenceCase{"ServerRestart", {50000, 50001, 1, 2, 3}, 0, 0, 0, 1},
                      SequenceCase{"RepeatAfterRestart", {50000, 50001, 1, 1, 2}, 0, 1, 0, 1}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
