#pragma once
// How long reports took from their arrival to a later point of their road (handed to a consumer,
// shown on screen): a histogram of fixed buckets, exact below 64 µs and about 3 % wide above, so
// that the median and the 99th percentile of any number of reports cost neither an allocation
// nor more than one bucket increment a report.
//
// Threading: none of its own. One thread records and reads it, or its owner's lock guards both.

#include <array>
#include <cstddef>
#include <cstdint>

namespace nem {

struct LatencySummary {
    std::uint64_t count = 0;         // latencies recorded
    std::int64_t median = 0;         // microseconds; 0 while nothing is recorded
    std::int64_t highPercentile = 0; // microseconds: 99th percentile
};

class LatencyHistogram {
public:
    // Negative latencies (clocks a hair apart) count as 0; those beyond about 19 hours as that.
    void record(std::int64_t microseconds);
    void reset();
    std::uint64_t count() const { return total; }
    // Nearest rank: the smallest bucket value that at least `fraction` (0..1] of the recorded
    // latencies do not exceed, given as the middle of that bucket; 0 while nothing is recorded.
    std::int64_t percentile(double fraction) const; // microseconds
    LatencySummary summary() const;

    // The bucket a latency falls in, and the value a bucket stands for (its middle).
    static std::size_t bucketOf(std::int64_t microseconds);
    static std::int64_t bucketValue(std::size_t bucket); // microseconds

private:
    static constexpr int kSubBucketBits = 5;        // 32 buckets per doubling above the exact part
    static constexpr std::int64_t kExactBelow = 64; // microseconds, one bucket each
    static constexpr int kLargestDoubling = 35;     // 2^36 µs, about 19 hours, is the top
    static constexpr std::size_t kBuckets =
        kExactBelow + (kLargestDoubling - 5) * (std::size_t{1} << kSubBucketBits);

    std::array<std::uint64_t, kBuckets> buckets{};
    std::uint64_t total = 0;
};

} // namespace nem
