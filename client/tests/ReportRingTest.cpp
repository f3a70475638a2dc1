/*
 * Checks ReportRing, a bounded queue of pad reports that refuses new entries when full and keeps
 * offered, dropped and handled counts per slot. The first tests run on one thread and cover
 * capacity, dropping, order and slot counting with exact numbers. The last one puts a producer, a
 * stalling consumer and a counter reader on separate threads. Reports are built from a sequence
 * number by numberedReport, and isIntact recomputes the fields from the packet number, so a
 * mixed-up copy gives itself away.
 */
#include "ReportRing.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace nem;

namespace {

// Report number `sequence` for a slot; every field that a torn copy would spoil derives from
// the sequence number.
PadReportData numberedReport(std::uint8_t slot, std::uint64_t sequence) {
    // Sequence 1234 gives packet number 1234, timestamp 4,936,000, stick value 210 (1234 modulo
    // 256) and gyro value 234.
    PadReportData r{};
    r.slot = slot;
    r.packetNumber = static_cast<std::uint32_t>(sequence);
    r.motionTimestamp = sequence * 4000;
    r.leftStickX = static_cast<std::uint8_t>(sequence);
    r.gyroRoll = static_cast<float>(sequence % 1000);
    return r;
}

// The float can be compared exactly, because whole numbers below 1000 have an exact float form.
// The sequence is recovered from 32 bits, so the check holds only for numbers that fit in them.
bool isIntact(const PadReportData& r) {
    const std::uint64_t sequence = r.packetNumber;
    return r.motionTimestamp == sequence * 4000 &&
           r.leftStickX == static_cast<std::uint8_t>(sequence) &&
           r.gyroRoll == static_cast<float>(sequence % 1000);
}

// The size passed to the constructor and the capacity the ring should report for it.
struct CapacityCase {
    const char* name;
    std::size_t asked;
    std::size_t expected;
};

class ReportRingCapacity : public testing::TestWithParam<CapacityCase> {};

} // namespace

TEST_P(ReportRingCapacity, HoldsExactlyItsCapacity) {
    ReportRing ring(GetParam().asked);
    EXPECT_EQ(ring.capacity(), GetParam().expected);
    for (std::size_t i = 0; i < ring.capacity(); ++i)
        EXPECT_TRUE(ring.push(numberedReport(0, i)));
    // Nothing has been taken out, so one push beyond the capacity must be refused.
    EXPECT_FALSE(ring.push(numberedReport(0, 999)));
}

INSTANTIATE_TEST_SUITE_P(Rounding, ReportRingCapacity,
                         testing::Values(CapacityCase{"ZeroGivesTheSmallestRing", 0, 2},
                                         CapacityCase{"OneGivesTheSmallestRing", 1, 2},
                                         CapacityCase{"RoundsUpToAPowerOfTwo", 5, 8},
                                         CapacityCase{"PowerOfTwoKept", 4096, 4096}),
                         [](const testing::TestParamInfo<CapacityCase>& row) {
                             return row.param.name;
                         });

TEST(ReportRing, FullRingDropsTheNewestAndCountsItForItsSlot) {
    ReportRing ring(4);
    // Sequences 1 to 4 fill the ring and 5 to 7 are refused. Slot 1 is offered sequences 2, 3, 5
    // and 7 and loses the last two; slot 3 is offered only sequence 6 and loses it.
    const std::array<std::uint8_t, 7> slots{0, 1, 1, 2, /* full from here */ 1, 3, 1};
    std::uint64_t sequence = 0;
    for (std::uint8_t slot : slots) {
        ++sequence;
        EXPECT_EQ(ring.push(numberedReport(slot, sequence)), sequence <= 4) << sequence;
    }

    const ReportRing::Counts before = ring.counts();
    EXPECT_EQ(before[1].offered, 4u);
    EXPECT_EQ(before[1].dropped, 2u);
    EXPECT_EQ(before[3].offered, 1u);
    EXPECT_EQ(before[3].dropped, 1u);
    EXPECT_EQ(before[0].dropped + before[2].dropped, 0u);

    // What was stored comes out oldest first and whole; the drops left no gap in the ring.
    PadReportData out{};
    for (std::uint32_t expected = 1; expected <= 4; ++expected) {
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out.packetNumber, expected);
        EXPECT_TRUE(isIntact(out));
    }
    EXPECT_FALSE(ring.pop(out));
    EXPECT_TRUE(ring.empty());

    // Room again once taken.
    EXPECT_TRUE(ring.push(numberedReport(2, 8)));
    const ReportRing::Counts after = ring.counts();
    // Slot 2 has one report still waiting in the ring, offered but neither dropped nor handled,
    // hence the extra one: 2 offered = 0 dropped + 1 handled + 1 waiting.
    for (std::size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(after[slot].offered,
                  after[slot].dropped + after[slot].handled + (slot == 2 ? 1u : 0u))
            << "slot " << slot;
}

TEST(ReportRing, KeepsOrderAndArrivalsAcrossManyWrapsOfItsIndices) {
    ReportRing ring(8);
    std::uint64_t pushed = 0;
    std::uint64_t popped = 0;
    PadReportData out{};
    std::int64_t arrival = 0;
    // Uneven batches so the ends meet at every offset of the ring.
    for (int round = 0; round < 500; ++round) {
        // Batches run from 1 to 7 and are emptied each round, so the ring of 8 never fills and no
        // push may fail. The 500 rounds push 1994 reports, about 249 times round the ring.
        const int batch = 1 + round % 7;
        for (int k = 0; k < batch; ++k) {
            ++pushed;
            ASSERT_TRUE(
                ring.push(numberedReport(0, pushed), static_cast<std::int64_t>(pushed) * 7));
        }
        for (int k = 0; k < batch; ++k) {
            ASSERT_TRUE(ring.pop(out, &arrival));
            ASSERT_EQ(out.packetNumber, ++popped);
            // The arrival is seven times the sequence, so it cannot be mistaken for the packet
            // number and shows whether it stayed with its own report.
            ASSERT_EQ(arrival, static_cast<std::int64_t>(popped) * 7);
            ASSERT_TRUE(isIntact(out));
        }
    }
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.counts()[0].handled, pushed);
}

TEST(ReportRing, SlotsBeyondTheFourShareOneCounter) {
    ReportRing ring(2);
    // The ring holds two and nothing is taken out, so the third push is dropped: 3 offered, 1
    // dropped, in the shared counter.
    for (std::uint8_t slot : {std::uint8_t{4}, std::uint8_t{9}, std::uint8_t{255}})
        ring.push(numberedReport(slot, slot));
    const ReportRing::Counts counts = ring.counts();
    EXPECT_EQ(counts[ReportRing::kOtherSlots].offered, 3u);
    EXPECT_EQ(counts[ReportRing::kOtherSlots].dropped, 1u);
    for (std::size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(counts[slot].offered, 0u);
}

// A producer floods four slots while a consumer that keeps stalling takes what it can and a
// third thread reads the counters. Nothing is torn or reordered, each arrival time stays with its
// report, the counters never disagree with each other, and at the end offered = dropped + handled
// exactly, slot by slot.
TEST(ReportRing, ProducerAndStallingConsumerOnTwoThreads) {
    // Divisible by four, so each slot is offered exactly 50,000 reports.
    constexpr std::uint64_t total = 200'000;
    ReportRing ring(256);
    // Needs no atomics: only the producer writes it, and it is read after the join.
    std::array<std::uint64_t, 4> refusedByPush{}; // the producer's own count of drops
    std::atomic<bool> producing{true};

    std::thread producer([&] {
        for (std::uint64_t sequence = 1; sequence <= total; ++sequence) {
            const auto slot = static_cast<std::uint8_t>(sequence % 4);
            if (!ring.push(numberedReport(slot, sequence), static_cast<std::int64_t>(sequence)))
                ++refusedByPush[slot];
        }
        // Set after the last push, so whoever sees false knows that no more reports will come.
        producing = false;
    });

    std::atomic<bool> countsConsistent{true};
    std::thread reader([&] {
        ReportRing::Counts last{};
        while (producing) {
            const ReportRing::Counts now = ring.counts();
            for (std::size_t slot = 0; slot < 4; ++slot) {
                // Reports still in the ring are offered but not yet dropped or handled, so offered
                // may exceed the sum but not fall below it. The offered and handled counts must
                // also not go backwards between two readings.
                if (now[slot].offered < now[slot].dropped + now[slot].handled ||
                    now[slot].offered < last[slot].offered ||
                    now[slot].handled < last[slot].handled)
                    countsConsistent = false;
            }
            last = now;
        }
    });

    std::array<std::uint64_t, 4> taken{};
    std::uint64_t lastSequence = 0;
    bool inOrder = true;
    bool intact = true;
    PadReportData out{};
    std::int64_t arrival = 0;
    std::uint64_t spins = 0;
    // The order matters: producing is read first. Once it is false the last push is done, so an
    // empty ring then really is the end; asking the ring first could miss a report pushed in
    // between.
    while (producing || !ring.empty()) {
        if (!ring.pop(out, &arrival))
            continue;
        // Asks for a larger number, not the next one, because dropped reports leave gaps in the
        // sequence.
        inOrder = inOrder && out.packetNumber > lastSequence;
        intact = intact && isIntact(out) && out.slot == out.packetNumber % 4 &&
                 arrival == static_cast<std::int64_t>(out.packetNumber);
        lastSequence = out.packetNumber;
        ++taken[out.slot % 4];
        // Now and then a stall long enough for the ring to fill.
        if (++spins % 2000 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    producer.join();
    reader.join();
    while (ring.pop(out))
        ++taken[out.slot % 4];

    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(intact);
    EXPECT_TRUE(countsConsistent);
    const ReportRing::Counts counts = ring.counts();
    std::uint64_t dropped = 0;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(counts[slot].offered, total / 4) << "slot " << slot;
        // The ring's own figures are held against counts kept outside it: the pushes refused to
        // the producer and the reports the consumer took.
        EXPECT_EQ(counts[slot].dropped, refusedByPush[slot]) << "slot " << slot;
        EXPECT_EQ(counts[slot].handled, taken[slot]) << "slot " << slot;
        EXPECT_EQ(counts[slot].offered, counts[slot].dropped + counts[slot].handled)
            << "slot " << slot;
        dropped += counts[slot].dropped;
    }
    // How many were dropped depends on timing, so the number is only recorded with the test result
    // and not checked.
    RecordProperty("dropped", static_cast<int>(dropped));
}
