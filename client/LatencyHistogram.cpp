/*
 * Counts latencies in buckets whose width doubles with each power of two, and reads percentiles
 * back by walking the counts upwards. Recording and reading share one layout, so bucketOf and
 * bucketValue must change together.
 */
#include "LatencyHistogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace nem {

namespace {

constexpr std::uint64_t kSubBuckets = 32; // per doubling
constexpr int kExactBits = 6;             // 64 exact buckets below the first doubling

} // namespace

std::size_t LatencyHistogram::bucketOf(std::int64_t microseconds) {
    // The largest value kept, 2^36 - 1, lands in bucket 1023, the last of the array.
    const std::int64_t top = (std::int64_t{1} << (kLargestDoubling + 1)) - 1;
    const auto value = static_cast<std::uint64_t>(std::clamp<std::int64_t>(microseconds, 0, top));
    if (value < static_cast<std::uint64_t>(kExactBelow))
        return static_cast<std::size_t>(value);
    // The doubling the value lies in, and the next five bits below its leading one.
    const int doubling = static_cast<int>(std::bit_width(value)) - 1; // kExactBits and up
    // For 1000 the doubling is 9 and 1000 >> 4 is 62, whose low five bits are 30: bucket 64 + 3 *
    // 32 + 30 = 190.
    const std::uint64_t sub = (value >> (doubling - kSubBucketBits)) & (kSubBuckets - 1);
    return static_cast<std::size_t>(kExactBelow) +
           static_cast<std::size_t>(doubling - kExactBits) * kSubBuckets +
           static_cast<std::size_t>(sub);
}

std::int64_t LatencyHistogram::bucketValue(std::size_t bucket) {
    if (bucket < static_cast<std::size_t>(kExactBelow))
        return static_cast<std::int64_t>(bucket);
    const std::size_t above = bucket - static_cast<std::size_t>(kExactBelow);
    const int doubling = static_cast<int>(above / kSubBuckets) + kExactBits;
    const std::uint64_t sub = above % kSubBuckets;
    const int shift = doubling - kSubBucketBits;
    // Adding kSubBuckets puts the leading one back. Bucket 190 gives 62 << 4 = 992, and half its
    // width of 16 makes 1000.
    const std::uint64_t lowest = (kSubBuckets + sub) << shift;
    return static_cast<std::int64_t>(lowest + (std::uint64_t{1} << shift) / 2);
}

void LatencyHistogram::record(std::int64_t microseconds) {
    ++buckets[bucketOf(microseconds)];
    ++total;
}

void LatencyHistogram::reset() {
    buckets.fill(0);
    total = 0;
}

std::int64_t LatencyHistogram::percentile(double fraction) const {
    if (total == 0)
        return 0;
    const double wanted = std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(total));
    // At least rank 1, or a fraction of 0 would stop at the first bucket even when it is empty.
    // Ten latencies at 0.99 give rank 10.
    const auto rank = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < buckets.size(); ++bucket) {
        seen += buckets[bucket];
        if (seen >= rank)
            return bucketValue(bucket);
    }
    return bucketValue(buckets.size() - 1);
}

LatencySummary LatencyHistogram::summary() const {
    return {.count = total, .median = percentile(0.5), .highPercentile = percentile(0.99)};
}

} // namespace nem
