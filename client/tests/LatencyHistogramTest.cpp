#include "LatencyHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace nem;

namespace {

// Nearest rank over the sorted latencies themselves: the independent answer.
std::int64_t exactPercentile(std::vector<std::int64_t> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// Within the bucket the exact answer falls in: exact below 64 µs, 1/32 of the value above.
void expectNear(std::int64_t measured, std::int64_t exact) {
    const double allowed = exact < 64 ? 0.0 : static_cast<double>(exact) / 32.0;
    EXPECT_LE(std::abs(static_cast<double>(measured - exact)), allowed)
        << measured << " against " << exact;
}

} // namespace

// Delays as a loaded desktop gives them: most a few milliseconds, a long tail, some under 64 µs.
TEST(LatencyHistogram, PercentilesMatchTheSortedLatencies) {
    for (const std::uint64_t seed : {1U, 2U, 3U}) {
        std::mt19937_64 random(seed);
        std::lognormal_distribution<double> delay(std::log(8000.0), 0.9);
        std::uniform_int_distribution<std::int64_t> small(0, 63);
        LatencyHistogram histogram;
        std::vector<std::int64_t> values;
        for (int i = 0; i < 20'000; ++i) {
            const std::int64_t value =
                i % 50 == 0 ? small(random) : static_cast<std::int64_t>(delay(random));
            values.push_back(value);
            histogram.record(value);
        }
        EXPECT_EQ(histogram.count(), values.size());
        for (const double fraction : {0.01, 0.5, 0.9, 0.99, 0.999, 1.0})
            expectNear(histogram.percentile(fraction), exactPercentile(values, fraction));
        const LatencySummary summary = histogram.summary();
        EXPECT_EQ(summary.count, values.size());
        expectNear(summary.median, exactPercentile(values, 0.5));
        expectNear(summary.highPercentile, exactPercentile(values, 0.99));
    }
}

TEST(LatencyHistogram, EdgesEmptyNegativeHugeAndReset) {
    LatencyHistogram histogram;
    EXPECT_EQ(histogram.summary().count, 0U);
    EXPECT_EQ(histogram.percentile(0.99), 0);
    histogram.record(-5); // clocks a hair apart
    EXPECT_EQ(histogram.percentile(1.0), 0);
    histogram.record(std::int64_t{1} << 50); // far beyond the top bucket
    histogram.record(std::int64_t{1} << 50);
    EXPECT_EQ(histogram.count(), 3U);
    EXPECT_GT(histogram.percentile(1.0), std::int64_t{1} << 35);
    histogram.reset();
    EXPECT_EQ(histogram.count(), 0U);
    EXPECT_EQ(histogram.percentile(0.5), 0);
}

// Every bucket stands for a value that falls back into it, and buckets follow the values' order.
TEST(LatencyHistogram, BucketsAreOrderedAndHoldTheirOwnValue) {
    std::int64_t previous = -1;
    for (std::size_t bucket = 0; bucket < 1024; ++bucket) {
        const std::int64_t value = LatencyHistogram::bucketValue(bucket);
        EXPECT_EQ(LatencyHistogram::bucketOf(value), bucket);
        EXPECT_GT(value, previous);
        previous = value;
    }
}
