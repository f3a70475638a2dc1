#pragma once
// A bounded hand-over of pad reports from the client's I/O thread to one consumer, the window's
// GUI thread: a fixed ring of report copies. A report that finds the ring full is dropped and
// counted for its slot, so a consumer that falls behind costs neither memory nor the I/O thread.
//
// Threading: push is called by one producer thread and pop by one consumer thread; neither ever
// blocks or allocates. counts may be called from any thread.
//
// Kept over boost::lockfree::spsc_queue: the same hand-over on it, with the same counters
// (ReportRingSpsc* in bench_client), costs more on the path every delivered report takes. Release
// build, CPU time, median of 7 on a loaded 2-core machine, yardstick Crc32Zlib (one 100-byte
// reply) at 256 ns: push and pop 23.4 ns here against 25.7 ns (10 % more); a push into a full
// ring, which only counts, 5.7 ns against 3.7 ns.

#include "PadRecords.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace nem {

class ReportRing {
public:
    // Counters are kept per slot 0..3; reports for any higher slot share the last entry.
    static constexpr std::size_t kCountedSlots = 5;
    static constexpr std::size_t kOtherSlots = 4; // the entry for slots 4 and above

    struct SlotCounts {
        std::uint64_t offered = 0; // reports pushed, stored or not
        std::uint64_t dropped = 0; // found the ring full
        std::uint64_t handled = 0; // taken by the consumer
    };
    using Counts = std::array<SlotCounts, kCountedSlots>;

    // Room for `capacity` reports, rounded up to a power of two (at least 2); the only
    // allocation the ring makes.
    explicit ReportRing(std::size_t capacity);
    ReportRing(const ReportRing&) = delete;
    ReportRing& operator=(const ReportRing&) = delete;

    std::size_t capacity() const noexcept { return mask + 1; }

    // Producer: copies the report in, with its arrival time (microseconds, any clock the
    // consumer knows); false when the ring was full and the report was dropped.
    bool push(const PadReportData& report, std::int64_t arrival = 0) noexcept;
    // Consumer: moves the oldest report to `out` and its arrival time to `arrival` when given;
    // false when the ring is empty.
    bool pop(PadReportData& out, std::int64_t* arrival = nullptr) noexcept;
    // Consumer: nothing is waiting.
    bool empty() const noexcept;

    // Every counter; each one is exact, and once both threads are idle
    // offered = dropped + handled + still waiting, slot by slot.
    Counts counts() const noexcept;

private:
    struct AtomicCounts {
        std::atomic<std::uint64_t> offered{0};
        std::atomic<std::uint64_t> dropped{0};
        std::atomic<std::uint64_t> handled{0};
    };
    static std::size_t countIndex(std::uint8_t slot) noexcept;

    std::size_t mask; // capacity - 1
    std::unique_ptr<PadReportData[]> reports;
    std::unique_ptr<std::int64_t[]> arrivals; // beside reports, same places
    // Each index only ever grows; the slot used is index & mask. Kept on separate cache lines so
    // the two threads do not bounce one line between them on every report.
    alignas(64) std::atomic<std::uint64_t> head{0}; // next to pop, written by the consumer
    alignas(64) std::atomic<std::uint64_t> tail{0}; // next to push, written by the producer
    alignas(64) std::array<AtomicCounts, kCountedSlots> slotCounts;
};

} // namespace nem
