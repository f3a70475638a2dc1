// The plot's part of the slot messages: each batch holds every report since the batch before and
// no more than its bound (saying how many did not fit), each mark goes out once even after the
// ring's own list of marks is full, and the JSON carries the window's numbers and CSV header.

#include "PlotFeed.h"
#include "MotionPlot.h"
#include "MotionPlotCsv.h"
#include "PlotMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace nem;

namespace {

constexpr std::int64_t kPeriod = 4'000; // microseconds: 250 reports a second

PadReportData report(std::uint32_t packetNumber, float value = 0.5f) {
    PadReportData r{};
    r.slot = 2;
    r.packetNumber = packetNumber;
    r.motionTimestamp = std::uint64_t{packetNumber} * 4000;
    r.accelX = value;
    r.accelZ = 1.0f;
    r.gyroYaw = -value;
    return r;
}

// Reports packetFrom.. (count of them), one a period.
void feed(PlotFeed& feed, std::uint32_t packetFrom, std::uint32_t count) {
    for (std::uint32_t packet = packetFrom; packet < packetFrom + count; ++packet)
        feed.take(report(packet), std::int64_t{packet} * kPeriod);
}

struct BatchCase {
    const char* name;
    std::uint32_t reports; // between two batches
    std::size_t expectedSamples;
    std::uint64_t expectedSkipped;
};

class PlotFeedBatch : public testing::TestWithParam<BatchCase> {};

TEST_P(PlotFeedBatch, HoldsTheNewestReportsSinceTheBatchBeforeUpToItsBound) {
    const BatchCase& row = GetParam();
    PlotFeed plot(2);
    feed(plot, 0, 7);
    ASSERT_EQ(plot.batch().samples.size(), 7u);

    feed(plot, 7, row.reports);
    const PlotBatch batch = plot.batch();
    ASSERT_EQ(batch.samples.size(), row.expectedSamples);
    EXPECT_EQ(batch.skipped, row.expectedSkipped);
    if (!batch.samples.empty()) {
        EXPECT_EQ(batch.samples.back().packetNumber, 7 + row.reports - 1) << "the newest kept";
        for (std::size_t i = 1; i < batch.samples.size(); ++i)
            EXPECT_EQ(batch.samples[i].packetNumber, batch.samples[i - 1].packetNumber + 1);
    }
    EXPECT_TRUE(plot.batch().samples.empty()) << "a batch hands each report over once";
}

INSTANTIATE_TEST_SUITE_P(
    Reports, PlotFeedBatch,
    testing::Values(BatchCase{"None", 0, 0, 0}, BatchCase{"One", 1, 1, 0},
                    BatchCase{"ExactlyTheBound", PlotFeed::kBatchLimit, PlotFeed::kBatchLimit, 0},
                    BatchCase{"BeyondTheBound", PlotFeed::kBatchLimit + 40, PlotFeed::kBatchLimit,
                              40}),
    [](const testing::TestParamInfo<BatchCase>& row) { return row.param.name; });

TEST(PlotFeedMarks, EachRiseOfTheClientsCountsGoesOutOnceLongAfterTheRingsListIsFull) {
    PlotFeed plot(2);
    plot.noteLinkCounts(5, 1, 100); // where counting starts: no mark
    EXPECT_TRUE(plot.batch().marks.empty());
    // Past the ring's own list of marks, which drops its oldest.
    const std::uint64_t rises = MotionPlotRing::kMarkCapacity + 20;
    for (std::uint64_t i = 1; i <= rises; ++i) {
        plot.noteLinkCounts(5 + 2 * i, 1, 100 + static_cast<std::int64_t>(i));
        const PlotBatch batch = plot.batch();
        ASSERT_EQ(batch.marks.size(), 1u) << "after rise " << i;
        EXPECT_EQ(batch.marks[0],
                  (PlotMark{100 + static_cast<std::int64_t>(i), PlotMarkKind::Loss, 2, 2}));
    }
    plot.noteLinkCounts(5 + 2 * rises + 3, 2, 9000);
    const PlotBatch both = plot.batch();
    ASSERT_EQ(both.marks.size(), 2u);
    EXPECT_EQ(both.marks[0], (PlotMark{9000, PlotMarkKind::Restart, 2, 1}));
    EXPECT_EQ(both.marks[1], (PlotMark{9000, PlotMarkKind::Loss, 2, 3}));
}

TEST(PlotMessage, ABatchCarriesTheWindowsSeriesWithTheFloatsShortestDecimals) {
    PlotFeed plot(2);
    plot.take(report(7, 0.1f), 1'000'000);
    plot.take(report(8, 0.1f), 1'004'000);
    plot.noteLinkCounts(0, 0, 1'000'000);
    plot.noteLinkCounts(0, 1, 1'004'000);
    EXPECT_EQ(plotBatchJson(plot.batch()).dump(),
              R"({"samples":[[1000000,7,28000,0.1,0.0,1.0,1.0049876,0.0,-0.1,0.0,null],)"
              R"([1004000,8,32000,0.1,0.0,1.0,1.0049876,0.0,-0.1,0.0,4.0]],)"
              R"("marks":[{"timeUs":1004000,"kind":"restart","count":1}],"skipped":0})");
}

TEST(PlotMessage, TheGreetingNamesTheWindowsCsvHeaderAndSpans) {
    const nlohmann::ordered_json greeting = plotGreetingJson();
    EXPECT_EQ(greeting["csvHeader"], plotCsv(PlotView{})) << "an empty view is its header alone";
    ASSERT_EQ(greeting["series"].size(), kPlotSeriesCount);
    EXPECT_EQ(greeting["series"][3]["title"], "Accelerometer |a|");
    EXPECT_EQ(greeting["series"][7]["unit"], "ms");
    EXPECT_EQ(greeting["shortestSpanS"], 2);
    EXPECT_EQ(greeting["longestSpanS"], 30);
}

} // namespace
