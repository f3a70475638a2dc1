#include "LinkStatistics.h"

#include "StepJitter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <thread>
#include <utility>

namespace nem {

namespace {

// The sequence lock without fences (which ThreadSanitizer cannot follow): the writer publishes
// every field with a release store, so a reader whose acquire load sees any value of an update
// also sees that update's odd sequence when it checks the sequence again. Both compile to plain
// moves on x86.
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kPublish = std::memory_order_release;
constexpr auto kRead = std::memory_order_acquire;

// One writer: its own load can be relaxed, and a load and store is cheaper than a locked
// read-modify-write.
template <typename T, typename U> void add(std::atomic<T>& counter, U amount) {
    counter.store(static_cast<T>(counter.load(kRelaxed) + static_cast<T>(amount)), kPublish);
}

std::uint32_t clampedInterval(std::int64_t microseconds) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(microseconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The raw published state, copied under the sequence lock; the figures are worked out after.
struct RawSlot {
    SlotLinkSnapshot counts;
    std::array<std::uint32_t, kRateWindow> intervals;      // microseconds
    std::array<std::uint32_t, kRateWindow> timestampSteps; // microseconds
    std::array<std::uint32_t, kRateWindow> spans;          // packet numbers
    std::uint32_t filled;                                  // entries in use
};

void computeRatesAndJitter(const RawSlot& raw, SlotLinkSnapshot& out) {
    const std::size_t count = raw.filled;
    out.rateWindowReports = raw.filled;
    double stepSum = 0.0; // microseconds
    std::size_t steps = 0;
    std::array<double, kRateWindow> strays{}; // microseconds: |interval - timestamp step|
    for (std::size_t i = 0; i < count; ++i) {
        stepSum += raw.timestampSteps[i];
        if (raw.timestampSteps[i] != 0)
            strays[steps++] = stepStray(raw.intervals[i], raw.timestampSteps[i], raw.spans[i]);
    }
    if (stepSum > 0.0)
        out.timestampRate = static_cast<double>(steps) * 1e6 / stepSum;
    if (steps > 0) {
        // The lower median, as the checker takes it.
        const std::span<double> judged(strays.data(), steps);
        out.jitterAgainstTimestamps = strayAt(judged, 0.5);
        out.jitterAgainstTimestampsHighPercentile = strayAt(judged, 0.99);
    }
    if (count == 0)
        return;
    double sum = 0.0;                            // microseconds
    std::array<double, kRateWindow> perNumber{}; // microseconds: an interval per number it spans
    for (std::size_t i = 0; i < count; ++i) {
        sum += raw.intervals[i];
        perNumber[i] = raw.intervals[i] / std::max<double>(1.0, raw.spans[i]);
    }
    if (sum > 0.0)
        out.arrivalRate = static_cast<double>(count) * 1e6 / sum;
    double perNumberSum = 0.0; // microseconds
    for (std::size_t i = 0; i < count; ++i)
        perNumberSum += perNumber[i];
    const double mean = perNumberSum / static_cast<double>(count);
    std::array<double, kRateWindow> deviations{};
    double deviationSum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        deviations[i] = std::abs(perNumber[i] - mean);
        deviationSum += deviations[i];
    }
    out.jitterMeanDeviation = deviationSum / static_cast<double>(count);
    // Nearest rank: the smallest deviation that at least 99 % of the window does not exceed.
    const std::size_t rank = (count * 99 + 99) / 100;
    const auto end = deviations.begin() + static_cast<std::ptrdiff_t>(count);
    const auto nth = deviations.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(deviations.begin(), nth, end);
    out.jitterHighPercentile = *nth;
}

} // namespace

std::int64_t linkClockNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LinkSnapshot ageLinkSnapshot(LinkSnapshot snapshot, std::int64_t now) {
    for (SlotLinkSnapshot& slot : snapshot.perSlot) {
        if (slot.received == 0)
            continue;
        slot.sinceLastReport = std::max<std::int64_t>(0, now - slot.lastArrival);
        if (slot.sinceLastReport >= kSilenceAfter) {
            slot.silent = true;
            slot.arrivalRate = 0.0;
            slot.timestampRate = 0.0;
            continue;
        }
        if (slot.arrivalRate <= 0.0)
            continue;
        // Once the wait is well past the usual interval, count it as one more interval in the
        // making, so the rates fall as the silence grows instead of holding their last value.
        const double windowSpan = slot.rateWindowReports * 1e6 / slot.arrivalRate; // microseconds
        const double usualInterval = windowSpan / slot.rateWindowReports;
        const auto waited = static_cast<double>(slot.sinceLastReport);
        if (waited > 2.0 * usualInterval) {
            const double factor = windowSpan / (windowSpan + waited);
            slot.arrivalRate *= factor;
            slot.timestampRate *= factor;
        }
    }
    return snapshot;
}

void LinkStatistics::beginWrite() {
    sequence.store(sequence.load(kRelaxed) + 1, kRelaxed);
}

void LinkStatistics::endWrite() {
    sequence.store(sequence.load(kRelaxed) + 1, kPublish);
}

std::uint32_t LinkStatistics::recordOther(std::uint8_t slot, std::uint32_t packetNumber,
                                          std::uint64_t motionTimestamp, std::int64_t arrivalTime) {
    if (slot >= kSlotCount)
        return 0;
    SlotTracker& tracker = trackers[slot];
    if (tracker.holding)
        return settleHeld(slot, packetNumber, motionTimestamp, arrivalTime);
    const Reference report{packetNumber, motionTimestamp, arrivalTime};
    const Reference latest{tracker.packets.highest(), tracker.lastTimestamp, tracker.lastArrival};
    if (!tracker.packets.hasStarted() || tracker.setAside ||
        carriesOn(latest, packetNumber, motionTimestamp, arrivalTime, true))
        return takeReport(slot, report, true);
    // Held: counted as received at once, judged with the next report.
    tracker.holding = true;
    tracker.held = report;
    PublishedSlot& out = published[slot];
    beginWrite();
    add(out.received, 1);
    out.lastArrival.store(arrivalTime, kPublish);
    endWrite();
    return 0;
}

std::uint32_t LinkStatistics::settleHeld(std::uint8_t slot, std::uint32_t packetNumber,
                                         std::uint64_t motionTimestamp, std::int64_t arrivalTime) {
    SlotTracker& tracker = trackers[slot];
    PublishedSlot& out = published[slot];
    const Reference held = tracker.held;
    if (packetNumber == held.packetNumber && motionTimestamp == held.motionTimestamp) {
        ++tracker.heldRepeats;
        beginWrite();
        add(out.received, 1);
        endWrite();
        return 0;
    }
    tracker.holding = false;
    const std::uint32_t repeats = std::exchange(tracker.heldRepeats, 0);
    const Reference latest{tracker.packets.highest(), tracker.lastTimestamp, tracker.lastArrival};
    // A server whose timestamps always run ahead (stamped in nanoseconds, say) still has its
    // reports agree with each other: only the old count judges them against the arrival clock.
    // A report that carries on from both belongs to the nearer in number (the old on a tie).
    const bool fromLatest = carriesOn(latest, packetNumber, motionTimestamp, arrivalTime, true);
    const bool fromHeld = carriesOn(held, packetNumber, motionTimestamp, arrivalTime, false);
    const auto apart = [packetNumber](std::uint32_t from) {
        return std::abs(std::int64_t{static_cast<std::int32_t>(packetNumber - from)});
    };
    if (fromHeld && (!fromLatest || apart(held.packetNumber) < apart(latest.packetNumber))) {
        const std::uint32_t began = takeReport(slot, held, false);
        if (repeats > 0) {
            beginWrite();
            add(out.duplicated, repeats);
            endWrite();
        }
        const std::uint32_t next = recordReport(slot, packetNumber, motionTimestamp, arrivalTime);
        if (next != 0)
            return next;
        return began == 0 ? 0 : began + 1;
    }
    beginWrite();
    add(out.outliers, 1 + repeats);
    endWrite();
    return recordReport(slot, packetNumber, motionTimestamp, arrivalTime);
}

// The conditions under which takeReport counts a report without a new run or a jump, measured from
// the highest report (or a held one): near in number, no silence before a number not ahead, not
// stamped far back, and the timestamp not running ahead of the arrival clock.
bool LinkStatistics::carriesOn(const Reference& from, std::uint32_t packetNumber,
                               std::uint64_t motionTimestamp, std::int64_t arrivalTime,
                               bool judgeTimestampAhead) {
    const auto distance = static_cast<std::int32_t>(packetNumber - from.packetNumber);
    if (distance >= static_cast<std::int32_t>(kRestartJump) ||
        distance <= -static_cast<std::int32_t>(kReorderWindow))
        return false;
    const auto quiet = static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                                 static_cast<std::uint64_t>(from.arrivalTime));
    const bool stampedFarBack =
        motionTimestamp < from.motionTimestamp &&
        from.motionTimestamp - motionTimestamp > static_cast<std::uint64_t>(kReorderTimestampSpan);
    if (distance <= 0)
        return !stampedFarBack && quiet < kSilenceAfter;
    if (quiet >= kSilenceAfter && stampedFarBack)
        return false;
    return !judgeTimestampAhead || motionTimestamp <= from.motionTimestamp ||
           !runsAhead(motionTimestamp - from.motionTimestamp, quiet);
}

std::uint32_t LinkStatistics::takeReport(std::uint8_t slot, const Reference& report,
                                         bool countReceived) {
    const std::uint32_t packetNumber = report.packetNumber;
    const std::uint64_t motionTimestamp = report.motionTimestamp;
    const std::int64_t arrivalTime = report.arrivalTime;
    SlotTracker& tracker = trackers[slot];
    PublishedSlot& out = published[slot];
    if (tracker.setAside) [[unlikely]] {
        // What the count skipped while reports were set aside was never lost: count afresh.
        tracker.setAside = false;
        tracker.packets.reset();
        tracker.repeatLength = 0;
        tracker.shortestStep = 0;
    }
    const bool newRun = startsNewRun(tracker, packetNumber, motionTimestamp, arrivalTime);
    const bool afterSilence =
        tracker.arrived &&
        static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                  static_cast<std::uint64_t>(tracker.lastArrival)) >= kSilenceAfter;
    if (newRun)
        tracker.packets.reset();
    PacketSequence::Verdict verdict = tracker.packets.record(packetNumber);
    const bool repeatedRun = endsRepeatedRun(tracker, packetNumber, verdict, motionTimestamp);
    if (repeatedRun) {
        // Counted again from the stretch's first number: every number of it advances by one.
        tracker.packets.reset();
        for (std::uint32_t number = tracker.repeatFirst; number != packetNumber; ++number)
            tracker.packets.record(number);
        verdict = tracker.packets.record(packetNumber);
        verdict.arrival = PacketSequence::Arrival::First; // its timestamps start here
        tracker.repeatLength = 0;
    }

    beginWrite();
    if (countReceived)
        add(out.received, 1);
    out.lastPacketNumber.store(packetNumber, kPublish);
    out.lastArrival.store(arrivalTime, kPublish);
    if (repeatedRun) [[unlikely]] {
        // What the stretch's earlier reports counted belongs to the new run, counted afresh.
        add(out.duplicated, -static_cast<std::int64_t>(tracker.repeatDuplicated));
        add(out.reordered, -static_cast<std::int64_t>(tracker.repeatReordered));
        add(out.lost, -tracker.repeatMissing);
    }
    if (newRun || repeatedRun || verdict.arrival == PacketSequence::Arrival::Restart) [[unlikely]] {
        add(out.restarts, 1);
        startRun(tracker, out);
    }
    if (verdict.missingChange != 0)
        add(out.lost, verdict.missingChange);
    std::uint32_t timestampStep = 0; // microseconds
    std::uint32_t span = 1;          // packet numbers
    if (verdict.arrival == PacketSequence::Arrival::Advance) [[likely]] {
        span = verdict.advance;
        if (afterSilence && verdict.advance > 1 && !newRun && !repeatedRun) [[unlikely]] {
            add(out.interruptions, 1);
            add(out.lostInInterruptions, verdict.advance - 1);
        }
        timestampStep = trackTimestamp(tracker, out, motionTimestamp, arrivalTime);
        // Over a gap as in order, lost reports leave their time: the step per number is about
        // one report period either way.
        const std::uint32_t perNumber =
            verdict.advance == 1 ? timestampStep : timestampStep / verdict.advance;
        if (perNumber != 0 && (tracker.shortestStep == 0 || perNumber < tracker.shortestStep))
            tracker.shortestStep = perNumber;
    } else {
        recordIrregular(tracker, out, verdict.arrival, motionTimestamp, arrivalTime);
    }
    addToRings(tracker, out, arrivalTime, timestampStep, span);
    endWrite();
    if (repeatedRun) [[unlikely]]
        return kRepeatedRunLength;
    return newRun || verdict.arrival == PacketSequence::Arrival::Restart ? 1 : 0;
}

// Far behind the highest number is left to the packet sequence, which sees it on its own. Nearer
// than that, a late or repeated report is told from a new run by its timestamp (a late report was
// stamped just before the highest one, not seconds before) and by silence before it (reordering
// does not wait half a second). A number ahead carries the count on, the reports in between lost,
// unless its timestamp went back after a silence or moved on far too little for the jump.
bool LinkStatistics::startsNewRun(const SlotTracker& tracker, std::uint32_t packetNumber,
                                  std::uint64_t motionTimestamp, std::int64_t arrivalTime) {
    if (!tracker.packets.hasStarted())
        return false;
    const std::uint32_t jump = packetNumber - tracker.packets.highest();
    const bool ahead = static_cast<std::int32_t>(jump) > 0;
    const bool stampedFarBack =
        motionTimestamp < tracker.lastTimestamp &&
        tracker.lastTimestamp - motionTimestamp > static_cast<std::uint64_t>(kReorderTimestampSpan);
    const auto quiet = static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                                 static_cast<std::uint64_t>(tracker.lastArrival));
    if (!ahead)
        return stampedFarBack || quiet >= kSilenceAfter;
    if (quiet >= kSilenceAfter && stampedFarBack)
        return true;
    return jump >= kRestartJump && jumpsUnexplained(tracker, jump, motionTimestamp);
}

// Whether the timestamp moved on by less than a kJumpExplainedShare of the time `jump` reports
// take at the run's shortest step per number. Lost reports leave their time in the timestamps; a
// server counting from elsewhere does not.
bool LinkStatistics::jumpsUnexplained(const SlotTracker& tracker, std::uint32_t jump,
                                      std::uint64_t motionTimestamp) {
    if (tracker.shortestStep == 0)
        return false; // no period to measure the jump by: the run's timestamps never rose
    if (motionTimestamp <= tracker.lastTimestamp)
        return true;
    // At most 2^31 * 2^32: no overflow.
    const std::uint64_t jumpTime = std::uint64_t{jump} * tracker.shortestStep;
    return motionTimestamp - tracker.lastTimestamp < jumpTime / kJumpExplainedShare;
}

// Tracks stretches of reports behind the highest number that count on one by one: repeated
// numbers, or unseen ones stamped after the highest report. True when one grows to
// kRepeatedRunLength reports; until then, keeps what its reports counted.
bool LinkStatistics::endsRepeatedRun(SlotTracker& tracker, std::uint32_t packetNumber,
                                     const PacketSequence::Verdict& verdict,
                                     std::uint64_t motionTimestamp) {
    const bool duplicate = verdict.arrival == PacketSequence::Arrival::Duplicate;
    const bool stampedAfterHighest =
        verdict.arrival == PacketSequence::Arrival::Late && motionTimestamp > tracker.lastTimestamp;
    if (!duplicate && !stampedAfterHighest) {
        tracker.repeatLength = 0;
        return false;
    }
    if (tracker.repeatLength > 0 && packetNumber == tracker.repeatFirst + tracker.repeatLength) {
        ++tracker.repeatLength;
    } else {
        tracker.repeatFirst = packetNumber;
        tracker.repeatLength = 1;
        tracker.repeatDuplicated = 0;
        tracker.repeatReordered = 0;
        tracker.repeatMissing = 0;
    }
    if (tracker.repeatLength == kRepeatedRunLength)
        return true;
    if (duplicate) {
        ++tracker.repeatDuplicated;
    } else {
        ++tracker.repeatReordered;
        tracker.repeatMissing += verdict.missingChange;
    }
    return false;
}

// Rates and jitter describe one run: the gap before it is no interval of the new one.
void LinkStatistics::startRun(SlotTracker& tracker, PublishedSlot& out) {
    tracker.arrived = false;
    tracker.shortestStep = 0;
    tracker.ringNext = 0;
    out.ringFilled.store(0, kPublish);
}

void LinkStatistics::recordIrregular(SlotTracker& tracker, PublishedSlot& out,
                                     PacketSequence::Arrival arrival, std::uint64_t motionTimestamp,
                                     std::int64_t arrivalTime) {
    switch (arrival) {
    case PacketSequence::Arrival::Duplicate:
        add(out.duplicated, 1);
        return;
    case PacketSequence::Arrival::Late:
        add(out.reordered, 1);
        return;
    case PacketSequence::Arrival::Restart:
    case PacketSequence::Arrival::First:
    case PacketSequence::Arrival::Advance:
        break;
    }
    // A new count: its timestamps are compared from here on.
    tracker.lastTimestamp = motionTimestamp;
    tracker.anchorArrival = arrivalTime;
    tracker.anchorTimestamp = motionTimestamp;
}

void LinkStatistics::addToRings(SlotTracker& tracker, PublishedSlot& out, std::int64_t arrivalTime,
                                std::uint32_t timestampStep, std::uint32_t span) {
    if (tracker.arrived) {
        // Unsigned difference: any two clock readings subtract without overflow.
        const auto interval =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                      static_cast<std::uint64_t>(tracker.lastArrival));
        out.intervals[tracker.ringNext].store(clampedInterval(interval), kPublish);
        out.timestampSteps[tracker.ringNext].store(timestampStep, kPublish);
        out.spans[tracker.ringNext].store(span, kPublish);
        tracker.ringNext = (tracker.ringNext + 1) % kRateWindow;
        const std::uint32_t filled = out.ringFilled.load(kRelaxed);
        if (filled < kRateWindow)
            out.ringFilled.store(filled + 1, kPublish);
    }
    tracker.arrived = true;
    tracker.lastArrival = arrivalTime;
}

// Only reports that advance the packet number are compared: a duplicate or a late report carries
// an older timestamp by nature, and is counted as such already. Returns the timestamp's step.
std::uint32_t LinkStatistics::trackTimestamp(SlotTracker& tracker, PublishedSlot& out,
                                             std::uint64_t motionTimestamp,
                                             std::int64_t arrivalTime) {
    std::uint32_t step = 0; // microseconds
    if (motionTimestamp <= tracker.lastTimestamp)
        add(out.timestampNotIncreasing, 1);
    else
        step = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            motionTimestamp - tracker.lastTimestamp, std::numeric_limits<std::uint32_t>::max()));
    tracker.lastTimestamp = motionTimestamp;

    // How far the timestamps have moved away from the arrival clock since they last agreed.
    // Unsigned arithmetic wraps instead of overflowing on absurd values.
    const auto drift = static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                                 static_cast<std::uint64_t>(tracker.anchorArrival) -
                                                 (motionTimestamp - tracker.anchorTimestamp));
    if (drift > kClockDisagreementBound || drift < -kClockDisagreementBound) [[unlikely]] {
        add(out.timestampClockDisagreement, 1);
        tracker.anchorArrival = arrivalTime;
        tracker.anchorTimestamp = motionTimestamp;
    }
    return step;
}

void LinkStatistics::recordDiscard(DiscardReason reason, std::uint8_t slot) {
    const auto index = static_cast<std::size_t>(reason);
    if (index >= kDiscardReasonCount)
        return;
    beginWrite();
    add(discarded[index], 1);
    if (reason == DiscardReason::SlotNotRequested && slot < kSlotCount)
        add(published[slot].notRequested, 1);
    endWrite();
    if (reason == DiscardReason::SlotNotRequested)
        setAside(slot);
}

void LinkStatistics::setAside(std::uint8_t slot) {
    if (slot >= kSlotCount)
        return;
    // The time until the next report taken is no interval of the stream either.
    trackers[slot].setAside = true;
    trackers[slot].arrived = false;
    // A report held when the slot was set aside has nothing left to be judged against: it stays
    // counted as received only.
    trackers[slot].holding = false;
    trackers[slot].heldRepeats = 0;
}

void LinkStatistics::recordUnexpectedVersion() {
    beginWrite();
    add(unexpectedVersion, 1);
    endWrite();
}

void LinkStatistics::recordReceiveBuffer(std::uint64_t asked, std::uint64_t granted) {
    beginWrite();
    receiveBufferAsked.store(asked, kPublish);
    receiveBufferGranted.store(granted, kPublish);
    endWrite();
}

void LinkStatistics::reset() {
    beginWrite();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        trackers[slot] = SlotTracker{};
        PublishedSlot& out = published[slot];
        for (Counter* counter :
             {&out.received, &out.lost, &out.duplicated, &out.reordered, &out.restarts,
              &out.outliers, &out.timestampNotIncreasing, &out.timestampClockDisagreement,
              &out.notRequested, &out.interruptions, &out.lostInInterruptions})
            counter->store(0, kPublish);
        out.lastPacketNumber.store(0, kPublish);
        out.lastArrival.store(0, kPublish);
        out.ringFilled.store(0, kPublish);
        for (std::size_t i = 0; i < kRateWindow; ++i) {
            out.intervals[i].store(0, kPublish);
            out.timestampSteps[i].store(0, kPublish);
            out.spans[i].store(0, kPublish);
        }
    }
    for (Counter& counter : discarded)
        counter.store(0, kPublish);
    unexpectedVersion.store(0, kPublish);
    receiveBufferAsked.store(0, kPublish);
    receiveBufferGranted.store(0, kPublish);
    endWrite();
}

LinkSnapshot LinkStatistics::snapshot() const {
    std::array<RawSlot, kSlotCount> raw{};
    LinkSnapshot result;
    for (;;) {
        const std::uint64_t before = sequence.load(std::memory_order_acquire);
        if ((before & 1U) != 0) {
            std::this_thread::yield(); // the writer is midway; its update is a few stores long
            continue;
        }
        for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
            const PublishedSlot& in = published[slot];
            RawSlot& copy = raw[slot];
            copy.counts = SlotLinkSnapshot{};
            copy.counts.received = in.received.load(kRead);
            copy.counts.lost = in.lost.load(kRead);
            copy.counts.duplicated = in.duplicated.load(kRead);
            copy.counts.reordered = in.reordered.load(kRead);
            copy.counts.restarts = in.restarts.load(kRead);
            copy.counts.outliers = in.outliers.load(kRead);
            copy.counts.timestampNotIncreasing = in.timestampNotIncreasing.load(kRead);
            copy.counts.timestampClockDisagreement = in.timestampClockDisagreement.load(kRead);
            copy.counts.notRequested = in.notRequested.load(kRead);
            copy.counts.interruptions = in.interruptions.load(kRead);
            copy.counts.lostInInterruptions = in.lostInInterruptions.load(kRead);
            copy.counts.lastPacketNumber = in.lastPacketNumber.load(kRead);
            copy.counts.lastArrival = in.lastArrival.load(kRead);
            copy.filled = std::min<std::uint32_t>(in.ringFilled.load(kRead),
                                                  static_cast<std::uint32_t>(kRateWindow));
            for (std::size_t i = 0; i < copy.filled; ++i) {
                copy.intervals[i] = in.intervals[i].load(kRead);
                copy.timestampSteps[i] = in.timestampSteps[i].load(kRead);
                copy.spans[i] = in.spans[i].load(kRead);
            }
        }
        for (std::size_t reason = 0; reason < kDiscardReasonCount; ++reason)
            result.discarded[reason] = discarded[reason].load(kRead);
        result.unexpectedVersion = unexpectedVersion.load(kRead);
        result.receiveBufferAsked = receiveBufferAsked.load(kRead);
        result.receiveBufferGranted = receiveBufferGranted.load(kRead);
        // The acquire loads above keep this one after them: an unchanged sequence means none of
        // them saw a store of an update that began after `before`.
        if (sequence.load(kRelaxed) == before)
            break;
    }
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        result.perSlot[slot] = raw[slot].counts;
        computeRatesAndJitter(raw[slot], result.perSlot[slot]);
    }
    return result;
}

} // namespace nem
