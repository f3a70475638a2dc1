// What the link statistics count as lost, set aside and interrupted, and what they measure as
// jitter, as a table of report sequences on one slot from a server that sends exactly on time
// (arrival and timestamp both step 4 ms per packet number).

#include "LinkStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace nem;

namespace {

constexpr std::int64_t kPeriod = 4000; // microseconds

// A stretch of packet numbers [first, last], each sent at its number's time; or the slot
// switched off by its owner.
struct Stretch {
    enum Kind : std::uint8_t { Taken, SetAside, SwitchedOff } kind;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t skipEvery = 0; // every this many numbers one not sent; 0: none
};

struct Counted {
    std::uint64_t received, lost, restarts, notRequested, interruptions, lostInInterruptions;
};

struct CountingCase {
    const char* name;
    std::vector<Stretch> stretches;
    Counted counted;
};

[[maybe_unused]] void PrintTo(const CountingCase& row, std::ostream* out) {
    *out << row.name;
}

class LinkCounting : public testing::TestWithParam<CountingCase> {};

TEST_P(LinkCounting, CountsWhatNeverArrivedAndNoJitterForIt) {
    const CountingCase& c = GetParam();
    LinkStatistics statistics;
    constexpr std::uint8_t slot = 1;
    for (const Stretch& stretch : c.stretches) {
        if (stretch.kind == Stretch::SwitchedOff) {
            statistics.setAside(slot);
            continue;
        }
        for (std::uint32_t number = stretch.first; number <= stretch.last; ++number) {
            if (stretch.skipEvery != 0 && number % stretch.skipEvery == 0)
                continue;
            const std::int64_t at = 1'000'000 + kPeriod * number; // microseconds
            if (stretch.kind == Stretch::SetAside)
                statistics.recordDiscard(DiscardReason::SlotNotRequested, slot);
            else
                statistics.recordReport(slot, number, static_cast<std::uint64_t>(at), at);
        }
    }
    const SlotLinkSnapshot link = statistics.snapshot().perSlot[slot];
    EXPECT_EQ(link.received, c.counted.received);
    EXPECT_EQ(link.lost, c.counted.lost);
    EXPECT_EQ(link.restarts, c.counted.restarts);
    EXPECT_EQ(link.notRequested, c.counted.notRequested);
    EXPECT_EQ(link.interruptions, c.counted.interruptions);
    EXPECT_EQ(link.lostInInterruptions, c.counted.lostInInterruptions);
    // Sent on time: per packet number, nothing strays, over gaps as in order.
    EXPECT_EQ(link.jitterMeanDeviation, 0.0);
    EXPECT_EQ(link.jitterHighPercentile, 0.0);
    EXPECT_EQ(link.jitterAgainstTimestamps, 0.0);
    EXPECT_EQ(link.jitterAgainstTimestampsHighPercentile, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkCounting,
    testing::Values(
        CountingCase{"InOrderCountsNothing", {{Stretch::Taken, 1, 300}}, {300, 0, 0, 0, 0, 0}},
        CountingCase{"OneInTenNotSentIsLossNotJitter",
                     {{Stretch::Taken, 1, 301, 10}},
                     {271, 30, 0, 0, 0, 0}},
        CountingCase{
            "ReportsSetAsideAreNotLost",
            {{Stretch::Taken, 1, 100}, {Stretch::SetAside, 101, 400}, {Stretch::Taken, 401, 500}},
            {200, 0, 0, 300, 0, 0}},
        // The server stopped sending before any report came to be set aside.
        CountingCase{
            "NumbersSkippedAfterTheSlotWasSwitchedOffAreNotLost",
            {{Stretch::Taken, 1, 100}, {Stretch::SwitchedOff}, {Stretch::Taken, 2001, 2100}},
            {200, 0, 0, 0, 0, 0}},
        // A second of silence, the count moved on by as many numbers: the server kept counting
        // while it sent this client nothing.
        CountingCase{
            "SilencesTheCountWentOnOverAreInterruptions",
            {{Stretch::Taken, 1, 100}, {Stretch::Taken, 351, 450}, {Stretch::Taken, 701, 800}},
            {300, 500, 0, 0, 2, 500}},
        CountingCase{"AShortGapIsNoInterruption",
                     {{Stretch::Taken, 1, 100}, {Stretch::Taken, 111, 200}},
                     {190, 10, 0, 0, 0, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
