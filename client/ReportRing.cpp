#include "ReportRing.h"

#include <bit>

namespace nem {

namespace {

std::size_t roundedCapacity(std::size_t capacity) {
    return std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity);
}

} // namespace

ReportRing::ReportRing(std::size_t capacity)
    : mask(roundedCapacity(capacity) - 1),
      reports(std::make_unique<PadReportData[]>(roundedCapacity(capacity))),
      arrivals(std::make_unique<std::int64_t[]>(roundedCapacity(capacity))) {}

std::size_t ReportRing::countIndex(std::uint8_t slot) noexcept {
    return slot < kOtherSlots ? slot : kOtherSlots;
}

bool ReportRing::push(const PadReportData& report, std::int64_t arrival) noexcept {
    AtomicCounts& counted = slotCounts[countIndex(report.slot)];
    // Only this thread writes the producer's counters, so a load and a store need no lock.
    counted.offered.store(counted.offered.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
    const std::uint64_t at = tail.load(std::memory_order_relaxed);
    if (at - head.load(std::memory_order_acquire) > mask) {
        counted.dropped.store(counted.dropped.load(std::memory_order_relaxed) + 1,
                              std::memory_order_release);
        return false;
    }
    reports[at & mask] = report;
    arrivals[at & mask] = arrival;
    // Publishes the copy: the consumer reads it only after it sees the new tail.
    tail.store(at + 1, std::memory_order_release);
    return true;
}

bool ReportRing::pop(PadReportData& out, std::int64_t* arrival) noexcept {
    const std::uint64_t at = head.load(std::memory_order_relaxed);
    if (at == tail.load(std::memory_order_acquire))
        return false;
    out = reports[at & mask];
    if (arrival != nullptr)
        *arrival = arrivals[at & mask];
    AtomicCounts& counted = slotCounts[countIndex(out.slot)];
    counted.handled.store(counted.handled.load(std::memory_order_relaxed) + 1,
                          std::memory_order_release);
    // Hands the place back only after the copy is out.
    head.store(at + 1, std::memory_order_release);
    return true;
}

bool ReportRing::empty() const noexcept {
    return head.load(std::memory_order_relaxed) == tail.load(std::memory_order_acquire);
}

ReportRing::Counts ReportRing::counts() const noexcept {
    Counts result;
    for (std::size_t i = 0; i < kCountedSlots; ++i) {
        // Offered last: every report counted handled or dropped was counted offered before that
        // count was released, so offered is never below handled + dropped in a copy.
        result[i].handled = slotCounts[i].handled.load(std::memory_order_acquire);
        result[i].dropped = slotCounts[i].dropped.load(std::memory_order_acquire);
        result[i].offered = slotCounts[i].offered.load(std::memory_order_acquire);
    }
    return result;
}

} // namespace nem
