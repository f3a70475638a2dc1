// The motion plot's data without a window: the ring's span, wrap and pause, the decimation to
// pixel columns against a direct reading of the samples, the marks left by the client's own loss
// and restart counts (fed from a real LinkStatistics), and the CSV text byte for byte.

#include "LinkStatistics.h"
#include "MotionPlot.h"
#include "MotionPlotCsv.h"
#include "PlotColumns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace nem;

namespace nem {

void PrintTo(const PlotMark& m, std::ostream* out) {
    *out << (m.kind == PlotMarkKind::Loss ? "loss" : "restart") << " of " << m.count << " at "
         << m.time << " slot " << int(m.slot);
}

} // namespace nem

namespace {

constexpr std::int64_t kSecond = 1'000'000; // microseconds
constexpr std::int64_t kPeriod = 4'000;     // microseconds: 250 reports a second

PadReportData report(std::uint8_t slot, std::uint32_t packetNumber, float value = 0.0f) {
    PadReportData r{};
    r.slot = slot;
    r.packetNumber = packetNumber;
    r.motionTimestamp = 1000 + std::uint64_t{packetNumber} * 4000;
    r.accelX = value;
    r.accelY = -value;
    r.accelZ = 1.0f;
    r.gyroPitch = 10.0f * value;
    r.gyroYaw = 0.5f;
    r.gyroRoll = -2.0f;
    return r;
}

// `count` reports of the slot, one a period from `start`, numbered from 0.
void feed(MotionPlot& plot, std::uint8_t slot, std::int64_t start, int count) {
    for (int i = 0; i < count; ++i)
        plot.add(report(slot, static_cast<std::uint32_t>(i), static_cast<float>(i)),
                 start + i * kPeriod);
}

std::size_t sampleCount(const PlotView::SlotSamples& slot) {
    return slot.samples[0].size() + slot.samples[1].size();
}

std::vector<std::int64_t> arrivals(const PlotView::SlotSamples& slot) {
    std::vector<std::int64_t> out;
    for (const auto piece : slot.samples)
        for (const PlotSample& sample : piece)
            out.push_back(sample.arrival);
    return out;
}

// --- span --------------------------------------------------------------------------------------

struct SpanCase {
    const char* name;
    std::int64_t askedSpan;    // microseconds
    std::int64_t expectedFrom; // microseconds before now
};

class PlotSpan : public ::testing::TestWithParam<SpanCase> {};

// 40 s of reports at 250 a second: the view holds exactly those within the span, held to 2..30 s.
TEST_P(PlotSpan, ViewHoldsTheSamplesWithinTheSpan) {
    const SpanCase& c = GetParam();
    MotionPlot plot;
    feed(plot, 1, 0, 10'000);
    const std::int64_t now = 10'000 * kPeriod;
    const PlotView view = plot.view(1, c.askedSpan, now);
    EXPECT_EQ(view.to, now);
    EXPECT_EQ(view.from, now - c.expectedFrom);
    ASSERT_EQ(view.slots.size(), 1u);
    EXPECT_EQ(view.slots[0].slot, 1);
    const std::vector<std::int64_t> shown = arrivals(view.slots[0]);
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.front(), view.from);
    EXPECT_LT(shown.front() - kPeriod, view.from); // the one before is outside
    EXPECT_EQ(shown.back(), now - kPeriod);
    EXPECT_EQ(static_cast<std::int64_t>(shown.size()), c.expectedFrom / kPeriod);
}

INSTANTIATE_TEST_SUITE_P(Spans, PlotSpan,
                         ::testing::Values(SpanCase{"ShortestAsked", 2 * kSecond, 2 * kSecond},
                                           SpanCase{"BelowShortestHeldTo2s", 500'000, 2 * kSecond},
                                           SpanCase{"Middle", 10 * kSecond, 10 * kSecond},
                                           SpanCase{"LongestAsked", 30 * kSecond, 30 * kSecond},
                                           SpanCase{"AboveLongestHeldTo30s", 90 * kSecond,
                                                    30 * kSecond}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PlotView, AllSlotsInOrderEachOnlyItsOwnSamples) {
    MotionPlot plot;
    feed(plot, 2, 0, 100);
    feed(plot, 0, 1'000, 50);
    plot.add(report(7, 0), 2'000); // beyond the four: not kept
    const PlotView view = plot.view(kPlotAllSlots, 2 * kSecond, 100 * kPeriod);
    ASSERT_EQ(view.slots.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(view.slots[i].slot, i);
    EXPECT_EQ(sampleCount(view.slots[0]), 50u);
    EXPECT_EQ(sampleCount(view.slots[1]), 0u);
    EXPECT_EQ(sampleCount(view.slots[2]), 100u);
    EXPECT_EQ(sampleCount(view.slots[3]), 0u);
}

// --- the ring ------------------------------------------------------------------------------------

struct WrapCase {
    const char* name;
    std::size_t capacity;
    int fed;
};

class PlotRingWrap : public ::testing::TestWithParam<WrapCase> {};

// However far the ring wrapped, it holds the latest reports, oldest first, with each interval
// taken from the report before it, even where that one was overwritten.
TEST_P(PlotRingWrap, KeepsTheLatestInArrivalOrder) {
    const WrapCase& c = GetParam();
    MotionPlotRing ring(0, c.capacity);
    for (int i = 0; i < c.fed; ++i)
        ring.add(report(0, static_cast<std::uint32_t>(i)), i * kPeriod + (i % 3) * 100);
    const std::size_t held = std::min<std::size_t>(c.capacity, static_cast<std::size_t>(c.fed));
    EXPECT_EQ(ring.size(), held);
    const auto pieces = ring.between(std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max());
    std::vector<std::uint32_t> numbers;
    for (const auto piece : pieces)
        for (const PlotSample& sample : piece) {
            numbers.push_back(sample.packetNumber);
            const int i = static_cast<int>(sample.packetNumber);
            const float interval = sample.values[std::size_t(PlotSeries::ReportInterval)];
            if (i == 0)
                EXPECT_TRUE(std::isnan(interval));
            else
                EXPECT_FLOAT_EQ(
                    interval, static_cast<float>(kPeriod + (i % 3 - (i - 1) % 3) * 100) / 1000.0f);
        }
    ASSERT_EQ(numbers.size(), held);
    for (std::size_t k = 0; k < held; ++k)
        EXPECT_EQ(numbers[k], static_cast<std::uint32_t>(c.fed) - held + k);
}

INSTANTIATE_TEST_SUITE_P(Wraps, PlotRingWrap,
                         ::testing::Values(WrapCase{"NotFull", 8, 5}, WrapCase{"ExactlyFull", 8, 8},
                                           WrapCase{"WrappedOnce", 8, 11},
                                           WrapCase{"WrappedManyTimes", 8, 803},
                                           WrapCase{"CapacityOne", 1, 4}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PlotRing, BetweenSplitsAtTheWrap) {
    MotionPlotRing ring(0, 8);
    for (int i = 0; i < 12; ++i)
        ring.add(report(0, static_cast<std::uint32_t>(i)), i * 10);
    // Held: 40..110, the oldest at index 4; 50..90 lies across the wrap.
    const auto pieces = ring.between(50, 90);
    ASSERT_EQ(pieces[0].size() + pieces[1].size(), 5u);
    EXPECT_EQ(pieces[0].front().arrival, 50);
    EXPECT_EQ(pieces[1].back().arrival, 90);
    EXPECT_EQ(ring.between(111, 200)[0].size() + ring.between(111, 200)[1].size(), 0u);
}

TEST(PlotRing, AccelerometerMagnitude) {
    PadReportData r = report(0, 0);
    r.accelX = 3.0f;
    r.accelY = -4.0f;
    r.accelZ = 12.0f;
    EXPECT_FLOAT_EQ(plotSample(r, 0, -1).values[std::size_t(PlotSeries::AccelMagnitude)], 13.0f);
}

// --- pause ---------------------------------------------------------------------------------------

TEST(PlotPause, KeepsRecordingWhileTheViewStaysAndResumeJumpsToLive) {
    MotionPlot plot;
    feed(plot, 3, 0, 1000); // 4 s
    const std::int64_t pausedAt = 1000 * kPeriod;
    plot.pause(pausedAt);
    EXPECT_TRUE(plot.paused());
    const PlotView before = plot.view(3, 2 * kSecond, pausedAt);

    // 40 s more: far beyond what the view shows, and enough to wrap a small ring.
    for (int i = 1000; i < 11'000; ++i)
        plot.add(report(3, static_cast<std::uint32_t>(i)), i * kPeriod);
    plot.noteLinkCounts(3, 0, 0, 0);
    plot.noteLinkCounts(3, 5, 0, 10'999 * kPeriod);
    EXPECT_EQ(plot.recording(3).size(), 11'000u);

    const std::int64_t now = 11'000 * kPeriod;
    const PlotView paused = plot.view(3, 2 * kSecond, now);
    EXPECT_EQ(paused.to, pausedAt);
    EXPECT_EQ(arrivals(paused.slots[0]), arrivals(before.slots[0]));
    EXPECT_TRUE(paused.marks.empty());
    // A longer span while paused reaches further back from the same moment.
    EXPECT_EQ(plot.view(3, 4 * kSecond, now).to, pausedAt);
    EXPECT_EQ(sampleCount(plot.view(3, 4 * kSecond, now).slots[0]), 1000u);

    plot.resume();
    EXPECT_FALSE(plot.paused());
    const PlotView live = plot.view(3, 2 * kSecond, now);
    EXPECT_EQ(live.to, now);
    EXPECT_EQ(arrivals(live.slots[0]).back(), now - kPeriod);
    EXPECT_EQ(live.marks.size(), 1u); // the loss recorded during the pause
}

// --- decimation ----------------------------------------------------------------------------------

struct ColumnCase {
    const char* name;
    std::vector<float> values; // accelerometer X of reports that all fall into column 0
    float low;
    float high;
    bool lowFirst;
    std::vector<float> line; // the points drawn through the column, in order
};

class PlotDecimation : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(PlotDecimation, ColumnKeepsLowAndHighInTheirOrder) {
    const ColumnCase& c = GetParam();
    MotionPlotRing ring(0);
    for (std::size_t i = 0; i < c.values.size(); ++i)
        ring.add(report(0, static_cast<std::uint32_t>(i), c.values[i]),
                 static_cast<std::int64_t>(i));
    PlotColumns columns;
    const PlotGrid grid = plotGrid(1000, 999, 4);
    ASSERT_EQ(grid.from, 0);
    ASSERT_EQ(grid.to, 999);
    columns.moveTo(grid, 4);
    columns.fold(ring.between(0, 999));
    const PlotColumn& column = columns.column(PlotSeries::AccelX, 0);
    ASSERT_TRUE(column.filled);
    EXPECT_EQ(column.low, c.low);
    EXPECT_EQ(column.high, c.high);
    EXPECT_EQ(column.lowFirst, c.lowFirst);
    for (int x = 1; x < 4; ++x)
        EXPECT_FALSE(columns.column(PlotSeries::AccelX, x).filled);
    std::vector<PlotPoint> points;
    columns.points(PlotSeries::AccelX, points);
    std::vector<float> line;
    for (const PlotPoint& p : points) {
        EXPECT_EQ(p.x, 0.5f);
        line.push_back(p.value);
    }
    EXPECT_EQ(line, c.line);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Columns, PlotDecimation,
    ::testing::Values(
        ColumnCase{"OneSample", {0.5f}, 0.5f, 0.5f, true, {0.5f}},
        ColumnCase{"RiseKeepsLowFirst", {0.0f, 2.0f, 1.0f}, 0.0f, 2.0f, true, {0.0f, 2.0f}},
        ColumnCase{
            "FallKeepsHighFirst", {1.0f, 3.0f, -2.0f, 0.0f}, -2.0f, 3.0f, false, {3.0f, -2.0f}},
        ColumnCase{
            "OneSpikeAmongMany", {0, 0, 0, 0, 9.0f, 0, 0, 0}, 0.0f, 9.0f, true, {0.0f, 9.0f}},
        ColumnCase{
            "NonFiniteLeftOut", {kNaN, 1.0f, kInf, -kInf, 2.0f}, 1.0f, 2.0f, true, {1.0f, 2.0f}}),
    [](const auto& row) { return std::string(row.param.name); });

// How the frames before the last one went while the samples came in.
struct FramesCase {
    const char* name;
    std::int64_t frameEvery; // microseconds of arrivals between frames; 0: only the last one
    int earlierWidth;        // columns of the frames before the last
};

class PlotDecimationModel : public ::testing::TestWithParam<FramesCase> {};

// Random samples over many columns, through a wrapped ring, folded in frame by frame as a moving
// view does: every column of the last frame holds the low and high of the samples whose arrival
// falls in it, read directly, as if all were folded at once.
TEST_P(PlotDecimationModel, EveryColumnMatchesTheSamplesItCovers) {
    const FramesCase& c = GetParam();
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(-8.0f, 8.0f);
    std::uniform_int_distribution<std::int64_t> step(0, 9'000);
    const std::int64_t span = 5 * kSecond;
    const int width = 337;
    MotionPlotRing ring(0, 3000);
    PlotColumns columns;
    std::vector<std::pair<std::int64_t, float>> fed;
    std::int64_t arrival = 0;
    std::int64_t lastFrame = 0;
    const auto frame = [&](int columnsWide) {
        const PlotGrid grid = plotGrid(span, arrival, columnsWide);
        columns.moveTo(grid, columnsWide);
        columns.fold(ring.between(grid.from, grid.to));
        return grid;
    };
    for (int i = 0; i < 5000; ++i) {
        arrival += step(random);
        const float v = value(random);
        ring.add(report(0, static_cast<std::uint32_t>(i), v), arrival);
        fed.emplace_back(arrival, v);
        if (c.frameEvery > 0 && arrival - lastFrame >= c.frameEvery) {
            frame(c.earlierWidth);
            lastFrame = arrival;
        }
    }
    const PlotGrid grid = frame(width);
    EXPECT_GE(grid.to - grid.from + 1, span);
    EXPECT_LT(grid.to - grid.from + 1, span + width * grid.columnTime);
    for (int x = 0; x < width; ++x) {
        std::optional<PlotRange> expected;
        for (const auto& [time, v] : fed) {
            if (time < grid.from || time > grid.to || (time - grid.from) / grid.columnTime != x)
                continue;
            if (!expected)
                expected = PlotRange{v, v};
            expected->low = std::min(expected->low, v);
            expected->high = std::max(expected->high, v);
        }
        const PlotColumn& got = columns.column(PlotSeries::AccelX, x);
        ASSERT_EQ(got.filled, expected.has_value()) << "column " << x;
        if (expected) {
            EXPECT_EQ(got.low, expected->low) << "column " << x;
            EXPECT_EQ(got.high, expected->high) << "column " << x;
            // The gyroscope is ten times the value: its column is the same one scaled.
            EXPECT_EQ(columns.column(PlotSeries::GyroPitch, x).high, 10.0f * expected->high);
        }
    }
    const std::optional<PlotRange> range = columns.range(PlotSeries::AccelX);
    ASSERT_TRUE(range);
    EXPECT_GE(range->low, -8.0f);
    EXPECT_LE(range->high, 8.0f);
    EXPECT_FALSE(PlotColumns().range(PlotSeries::AccelX));
}

INSTANTIATE_TEST_SUITE_P(Frames, PlotDecimationModel,
                         ::testing::Values(FramesCase{"AllAtOnce", 0, 337},
                                           FramesCase{"FrameByFrame", 16'000, 337},
                                           FramesCase{"SlowerThanAColumn", 400'000, 337},
                                           FramesCase{"WidthChangedAtTheEnd", 16'000, 500}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- marks
// -----------------------------------------------------------------------------------------

struct LinkCounts {
    std::uint64_t lost;
    std::uint64_t restarts;
    std::int64_t time;
};

struct MarkCase {
    const char* name;
    std::vector<LinkCounts> counts; // noted in this order
    std::vector<PlotMark> marks;    // expected, oldest first
};

class PlotMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(PlotMarks, MarkWhereTheClientsCountsRose) {
    const MarkCase& c = GetParam();
    MotionPlot plot;
    for (const LinkCounts& counts : c.counts)
        plot.noteLinkCounts(2, counts.lost, counts.restarts, counts.time);
    EXPECT_EQ(plot.view(2, 30 * kSecond, 30 * kSecond).marks, c.marks);
    EXPECT_TRUE(plot.view(1, 30 * kSecond, 30 * kSecond).marks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, PlotMarks,
    ::testing::Values(
        MarkCase{"FirstCountsOnlyStartCounting", {{12, 1, 100}}, {}},
        MarkCase{"Unchanged", {{0, 0, 100}, {0, 0, 200}}, {}},
        MarkCase{
            "Loss", {{0, 0, 100}, {3, 0, 200}, {3, 0, 300}}, {{200, PlotMarkKind::Loss, 2, 3}}},
        MarkCase{"Restart", {{0, 0, 100}, {0, 1, 200}}, {{200, PlotMarkKind::Restart, 2, 1}}},
        MarkCase{"RestartAndLossAtOnce",
                 {{0, 0, 100}, {4, 2, 200}},
                 {{200, PlotMarkKind::Restart, 2, 2}, {200, PlotMarkKind::Loss, 2, 4}}},
        MarkCase{"EachRiseItsOwnMark",
                 {{0, 0, 100}, {1, 0, 200}, {5, 0, 300}},
                 {{200, PlotMarkKind::Loss, 2, 1}, {300, PlotMarkKind::Loss, 2, 4}}},
        MarkCase{"NewRunOfTheClientCountsFromThere",
                 {{0, 0, 100}, {9, 0, 200}, {0, 0, 300}, {2, 0, 400}},
                 {{200, PlotMarkKind::Loss, 2, 9}, {400, PlotMarkKind::Loss, 2, 2}}},
        MarkCase{"OutsideTheViewLeftOut",
                 {{0, 0, -40 * kSecond}, {1, 0, -31 * kSecond}, {2, 0, 0}},
                 {{0, PlotMarkKind::Loss, 2, 1}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PlotMarksBounded, OldestMarksGo) {
    MotionPlotRing ring(1);
    ring.noteLinkCounts(0, 0, 0);
    for (std::uint64_t i = 1; i <= MotionPlotRing::kMarkCapacity + 10; ++i)
        ring.noteLinkCounts(i, 0, static_cast<std::int64_t>(i));
    ASSERT_EQ(ring.marks().size(), MotionPlotRing::kMarkCapacity);
    EXPECT_EQ(ring.marks().front().time, 11);
    EXPECT_EQ(ring.marks().back().slot, 1);
}

// The client's own statistics judge a stream with a gap and then a restarted counter; the plot
// fed with its counts after each report marks exactly those two reports.
TEST(PlotMarksFromTheClient, GapAndRestartMarkedAtTheirReports) {
    LinkStatistics statistics;
    MotionPlot plot;
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n < 300; ++n)
        numbers.push_back(n);
    for (std::uint32_t n = 305; n < 600; ++n) // five lost
        numbers.push_back(n);
    for (std::uint32_t n = 0; n < 300; ++n) // the server started again
        numbers.push_back(n);
    std::int64_t arrival = 1'000'000;
    std::uint64_t timestamp = 5'000'000;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        arrival += kPeriod;
        timestamp = numbers[i] == 0 && i > 0 ? 100 : timestamp + (i == 300 ? 6 * kPeriod : kPeriod);
        statistics.recordReport(0, numbers[i], timestamp, arrival);
        PadReportData r = report(0, numbers[i]);
        r.motionTimestamp = timestamp;
        plot.add(r, arrival);
        const SlotLinkSnapshot link = statistics.snapshot().perSlot[0];
        plot.noteLinkCounts(0, link.lost, link.restarts, link.lastArrival);
    }
    const PlotView view = plot.view(0, 30 * kSecond, arrival);
    ASSERT_EQ(view.marks.size(), 2u);
    EXPECT_EQ(view.marks[0].kind, PlotMarkKind::Loss);
    EXPECT_EQ(view.marks[0].count, 5u);
    EXPECT_EQ(view.marks[0].time, 1'000'000 + 301 * kPeriod);
    EXPECT_EQ(view.marks[1].kind, PlotMarkKind::Restart);
    // A restart is counted once the report after it confirms it, so its mark stands there.
    EXPECT_EQ(view.marks[1].time, 1'000'000 + 597 * kPeriod);
}

// --- CSV
// ---------------------------------------------------------------------------------------------

TEST(PlotCsv, ExactlyTheSamplesShownWithUnits) {
    MotionPlot plot;
    PadReportData a = report(1, 7, 0.25f);
    a.accelZ = 0.0f;
    plot.add(a, 1'000'000); // before the view
    plot.add(report(1, 8, 0.5f), 8'000'000);
    plot.add(report(1, 9, -1.5f), 9'250'001);
    PadReportData b = report(3, 41, 0.0f);
    b.accelX = std::numeric_limits<float>::quiet_NaN();
    plot.add(b, 10'000'000);
    plot.add(report(0, 1), 10'000'001); // after the view's right edge
    const PlotView view = plot.view(kPlotAllSlots, 2 * kSecond, 10'000'000);
    EXPECT_EQ(plotCsv(view),
              "slot,time (s),packet_number,motion_timestamp (us),accel_x (g),accel_y (g),"
              "accel_z (g),accel_magnitude (g),gyro_pitch (deg/s),gyro_yaw (deg/s),"
              "gyro_roll (deg/s),report_interval (ms)\n"
              "1,0.000000,8,33000,0.5,-0.5,1,1.2247449,5,0.5,-2,7000\n"
              "1,1.250001,9,37000,-1.5,1.5,1,2.345208,-15,0.5,-2,1250.001\n"
              "3,2.000000,41,165000,,-0,1,,0,0.5,-2,\n");
    EXPECT_EQ(plotCsv(plot.view(2, 2 * kSecond, 10'000'000)), plotCsv(PlotView{}));
}

} // namespace
