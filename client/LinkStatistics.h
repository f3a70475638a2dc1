#pragma once
// Link health of one client: per slot, what arrived and how (loss, duplicates, reordering,
// counter restarts, timestamp faults, rates and jitter), and every datagram discarded, by reason.
//
// Threading: the record operations and reset are called by one writer at a time (the client's I/O
// thread, or its owner while no I/O thread runs) and never allocate. snapshot may be called from
// any thread at any time and returns a consistent copy.

#include "DiscardReason.h"
#include "PacketSequence.h"
#include "ProtocolConstants.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace nem {

// Rates and jitter describe the last kRateWindow reports of a slot. The timestamp rate counts the
// reports in it that advanced the packet number with a later timestamp, per second of their steps.
inline constexpr std::size_t kRateWindow = 256; // reports
// How far the motion timestamps may run ahead of or behind the arrival clock, measured from the
// last point where they agreed, before a disagreement is counted (and the comparison starts again
// from that report). Far above the delays a busy desktop or loopback queueing adds, so only a
// timestamp that jumps, stalls or runs at the wrong speed trips it.
inline constexpr std::int64_t kClockDisagreementBound = 250'000; // microseconds

// A slot without a report for this long is silent: its rates read 0 from then on. A report after
// such a silence that does not carry the packet count forward (a number not ahead of the highest,
// or a timestamp more than kReorderTimestampSpan before the highest's) is the first of a new run,
// as from a restarted server.
inline constexpr std::int64_t kSilenceAfter = 500'000; // microseconds
// How much older than the highest report's timestamp a late or repeated report may be stamped.
// Networks reorder over milliseconds; a report not ahead of the highest and stamped further back
// than this belongs to a new run, silence or not.
inline constexpr std::int64_t kReorderTimestampSpan = 1'000'000; // microseconds

// This many reports in a row behind the highest number, each numbered one after the one before,
// are a server that counts again from an earlier number (a restart, or a looped replay), not the
// network repeating or holding back datagrams: they become the start of a new run, and are not
// counted as duplicates or reordered after all. Repeated numbers count so whatever their
// timestamps; unseen ones only when stamped after the highest report, which a report held back on
// the way never is.
inline constexpr std::uint32_t kRepeatedRunLength = 8; // reports

// A number at least this far ahead of the highest, whose timestamp went back or moved on by less
// than a kJumpExplainedShare of what the skipped numbers take at the run's report period, is the
// first of a new run: a server that came back counting from a higher number, not reports lost on
// the way. The period is the run's shortest timestamp step per packet number. A smaller jump, or
// one whose timestamps account for it, reads as loss: nothing else tells the two apart.
inline constexpr std::uint32_t kRestartJump = 64;       // packet numbers
inline constexpr std::uint32_t kJumpExplainedShare = 4; // one quarter

// A report after the first that does not carry the slot's count on closely (one that would start
// a new run; a number kRestartJump or more ahead; or a timestamp that runs ahead of the
// arrival clock by more than kClockDisagreementBound in one step) is held until the next report
// of the slot tells what it was. When the next carries on from the old count, the held report was
// an outlier: counted as such and nothing else, so one corrupt report never reads as billions
// lost or as two restarts. When the next carries on from the held one, the held one is taken as
// it came (a jump of loss, a restart). When neither, the held one is an outlier and the next is
// held in its turn. Until then the held report counts in received alone: the other counts may
// lag by one report. The held report repeated settles nothing: the repeats go with it.

// Why the client dropped a datagram: the protocol's reasons, of which the client counts the first
// kDiscardReasonCount (BadSize to SlotNotRequested).
inline constexpr std::size_t kDiscardReasonCount = nem::kClientDiscardReasonCount;

struct SlotLinkSnapshot {
    std::uint64_t received = 0;   // reports accepted for the slot
    std::uint64_t lost = 0;       // packet numbers skipped, net of late arrivals that filled gaps
    std::uint64_t duplicated = 0; // a packet number seen again
    std::uint64_t reordered = 0;  // arrived after a later packet number
    std::uint64_t restarts = 0;   // new runs of the server's counter, as when a server restarts
    std::uint64_t outliers = 0;   // reports that neither the one before nor the one after agreed
                                  // with: left out of every other count but received
    std::uint64_t timestampNotIncreasing = 0;     // motionTimestamp equal to or below the last one
    std::uint64_t timestampClockDisagreement = 0; // timestamp step and arrival step too far apart
    std::uint64_t notRequested = 0; // reports for this slot dropped by the slot and MAC filters
    // Silences of kSilenceAfter or more after which the count went on, numbers skipped: a server
    // that kept counting while it sent this client nothing; and the numbers skipped over them.
    std::uint64_t interruptions = 0;
    std::uint64_t lostInInterruptions = 0; // packet numbers, part of lost
    std::uint32_t lastPacketNumber = 0;
    double arrivalRate = 0.0;   // reports per second, from arrival times (sliding window)
    double timestampRate = 0.0; // reports per second, from motion timestamps (sliding window)
    // Inter-arrival time per packet number (a gap divided by the numbers it spans, so that loss
    // does not count as jitter): its mean absolute deviation, and the 99th percentile of it.
    double jitterMeanDeviation = 0.0;    // microseconds
    double jitterHighPercentile = 0.0;   // microseconds
    std::int64_t lastArrival = 0;        // microseconds on the arrival clock, of the latest report
    std::uint32_t rateWindowReports = 0; // intervals the rates and jitter are worked out from
    // Set by ageLinkSnapshot: how long the slot has gone without a report, and whether that is
    // long enough to call it silent (only once a report arrived).
    std::int64_t sinceLastReport = 0; // microseconds
    bool silent = false;
    // Median |inter-arrival - timestamp step| over the reports that advanced with a later
    // timestamp, per packet number each step spans: how unevenly right reports arrive, the figure
    // jitter is judged by (stepStray, StepJitter.h).
    double jitterAgainstTimestamps = 0.0;               // microseconds
    double jitterAgainstTimestampsHighPercentile = 0.0; // microseconds: 99th percentile of the same
};

struct LinkSnapshot {
    std::array<SlotLinkSnapshot, kSlotCount> perSlot{};         // index = slot
    std::array<std::uint64_t, kDiscardReasonCount> discarded{}; // index = DiscardReason
    std::uint64_t unexpectedVersion = 0; // accepted replies whose protocolVersion is not 1001
    // The socket's receive buffer: asked for and granted by the system (0 before a start).
    std::uint64_t receiveBufferAsked = 0;   // bytes
    std::uint64_t receiveBufferGranted = 0; // bytes
};

// The arrival clock the client stamps reports with: microseconds on the steady clock.
std::int64_t linkClockNow();

// The snapshot as seen at `now` (the arrival clock): each slot's time since its latest report,
// whether it is silent, and its rates lowered by the silence so far (0 once silent).
LinkSnapshot ageLinkSnapshot(LinkSnapshot snapshot, std::int64_t now);

class LinkStatistics {
public:
    // A report accepted for `slot` (reports for slots 4 and above are not counted per slot).
    // arrivalTime: microseconds on a steady clock. Returns 0 when the report carries the slot's
    // run on; when it counted a restart, how many of the slot's latest reports, this one
    // included, the new run began with (1; 2 when it was held until this one agreed with it; or
    // kRepeatedRunLength for a stretch behind the highest number that turned out to be the new
    // run).
    std::uint32_t recordReport(std::uint8_t slot, std::uint32_t packetNumber,
                               std::uint64_t motionTimestamp, std::int64_t arrivalTime) {
        if (slot < kSlotCount) {
            SlotTracker& tracker = trackers[slot];
            // Unsigned difference: any two clock readings subtract without overflow.
            const auto sinceLast =
                static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                          static_cast<std::uint64_t>(tracker.lastArrival));
            if (tracker.arrived && !tracker.holding && tracker.packets.isNext(packetNumber) &&
                motionTimestamp > tracker.lastTimestamp && sinceLast < kSilenceAfter &&
                !runsAhead(motionTimestamp - tracker.lastTimestamp, sinceLast)) [[likely]] {
                recordNext(tracker, published[slot], packetNumber, motionTimestamp, arrivalTime,
                           sinceLast);
                return 0;
            }
        }
        return recordOther(slot, packetNumber, motionTimestamp, arrivalTime);
    }
    // A dropped datagram; `slot` matters only for SlotNotRequested, which also sets it aside.
    void recordDiscard(DiscardReason reason, std::uint8_t slot = 0xFF);
    // The owner stopped taking the slot's reports: the next one it takes starts the count afresh,
    // neither a restart nor loss, since the numbers in between were set aside, not lost.
    void setAside(std::uint8_t slot);
    void recordUnexpectedVersion();
    // The receive buffer the socket asked for and the one it got, in bytes.
    void recordReceiveBuffer(std::uint64_t asked, std::uint64_t granted);
    // Back to all zeros (the client does this at each start).
    void reset();
    LinkSnapshot snapshot() const;

private:
    using Counter = std::atomic<std::uint64_t>;

    // A report as the next one is compared with.
    struct Reference {
        std::uint32_t packetNumber = 0;
        std::uint64_t motionTimestamp = 0; // microseconds
        std::int64_t arrivalTime = 0;      // microseconds
    };
    // What the writer alone keeps to judge the next report of a slot.
    struct SlotTracker {
        PacketSequence packets;
        bool arrived = false;
        std::int64_t lastArrival = 0;      // microseconds
        std::size_t ringNext = 0;          // next entry of PublishedSlot's rings
        std::uint64_t lastTimestamp = 0;   // microseconds, of the highest packet number
        std::int64_t anchorArrival = 0;    // microseconds: where the two clocks last agreed
        std::uint64_t anchorTimestamp = 0; // microseconds
        // The run's shortest timestamp step per packet number of an advance: about one report
        // period. 0 until the timestamps rose.
        std::uint32_t shortestStep = 0; // microseconds
        // The latest unbroken stretch of reports behind the highest number, each one after the
        // one before, and what its reports before the latest counted.
        std::uint32_t repeatFirst = 0;
        std::uint32_t repeatLength = 0; // reports
        std::uint64_t repeatDuplicated = 0;
        std::uint64_t repeatReordered = 0;
        std::int64_t repeatMissing = 0; // change of the lost count
        bool setAside = false;          // the owner set reports aside since the last one taken
        // The report held until the next one tells whether it was an outlier.
        bool holding = false;
        Reference held{};
        std::uint32_t heldRepeats = 0; // the held report again, as the network repeats one
    };

    // What snapshot reads. Every field is atomic and written only between beginWrite and
    // endWrite, so a reader that saw the sequence unchanged has a consistent copy.
    struct PublishedSlot {
        Counter received{0};
        Counter lost{0};
        Counter duplicated{0};
        Counter reordered{0};
        Counter restarts{0};
        Counter outliers{0};
        Counter timestampNotIncreasing{0};
        Counter timestampClockDisagreement{0};
        Counter notRequested{0};
        Counter interruptions{0};
        Counter lostInInterruptions{0};
        std::atomic<std::uint32_t> lastPacketNumber{0};
        std::atomic<std::int64_t> lastArrival{0}; // microseconds
        // One entry per report after the first, the oldest overwritten: the time since the
        // report before, and the motion timestamp's step (0 unless it advanced the packet number
        // and its timestamp increased).
        std::array<std::atomic<std::uint32_t>, kRateWindow> intervals{};      // microseconds
        std::array<std::atomic<std::uint32_t>, kRateWindow> timestampSteps{}; // microseconds
        // The packet numbers each entry's step spans: 1 in order, more over a gap.
        std::array<std::atomic<std::uint32_t>, kRateWindow> spans{}; // packet numbers
        std::atomic<std::uint32_t> ringFilled{0}; // entries in use, up to kRateWindow
    };

    void beginWrite();
    void endWrite();
    static std::uint32_t trackTimestamp(SlotTracker& tracker, PublishedSlot& out,
                                        std::uint64_t motionTimestamp, std::int64_t arrivalTime);
    static void recordIrregular(SlotTracker& tracker, PublishedSlot& out,
                                PacketSequence::Arrival arrival, std::uint64_t motionTimestamp,
                                std::int64_t arrivalTime);
    static bool startsNewRun(const SlotTracker& tracker, std::uint32_t packetNumber,
                             std::uint64_t motionTimestamp, std::int64_t arrivalTime);
    static bool jumpsUnexplained(const SlotTracker& tracker, std::uint32_t jump,
                                 std::uint64_t motionTimestamp);
    static bool endsRepeatedRun(SlotTracker& tracker, std::uint32_t packetNumber,
                                const PacketSequence::Verdict& verdict,
                                std::uint64_t motionTimestamp);
    static void startRun(SlotTracker& tracker, PublishedSlot& out);
    // Whether a timestamp step is further ahead of the arrival step (microseconds both) than the
    // clocks may drift apart: an absurd timestamp, or a clock that jumped.
    static bool runsAhead(std::uint64_t timestampStep, std::int64_t arrivalStep) {
        const std::uint64_t allowed =
            static_cast<std::uint64_t>(std::max<std::int64_t>(arrivalStep, 0)) +
            static_cast<std::uint64_t>(kClockDisagreementBound);
        return timestampStep > allowed;
    }
    // Whether a report carries on closely from `from`, as taken at once; a timestamp running
    // ahead counts against it only when `judgeTimestampAhead`.
    static bool carriesOn(const Reference& from, std::uint32_t packetNumber,
                          std::uint64_t motionTimestamp, std::int64_t arrivalTime,
                          bool judgeTimestampAhead);
    // Every report but the usual one, and slots 4 and above.
    std::uint32_t recordOther(std::uint8_t slot, std::uint32_t packetNumber,
                              std::uint64_t motionTimestamp, std::int64_t arrivalTime);
    // A report while one is held: settles the held one, then takes this one.
    std::uint32_t settleHeld(std::uint8_t slot, std::uint32_t packetNumber,
                             std::uint64_t motionTimestamp, std::int64_t arrivalTime);
    // Counts a report into its slot's run; countReceived is false for a held one, counted already.
    std::uint32_t takeReport(std::uint8_t slot, const Reference& report, bool countReceived);
    // Nearly every report: the next number, stamped later than the one before, not after a
    // silence. What recordOther does for it, with only the work such a report needs, written
    // straight through and inline: the receive path's cost of the statistics is mostly this.
    void recordNext(SlotTracker& tracker, PublishedSlot& out, std::uint32_t packetNumber,
                    std::uint64_t motionTimestamp, std::int64_t arrivalTime,
                    std::int64_t sinceLast) {
        tracker.packets.record(packetNumber);
        tracker.repeatLength = 0;
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            motionTimestamp - tracker.lastTimestamp, std::numeric_limits<std::uint32_t>::max()));
        if (tracker.shortestStep == 0 || step < tracker.shortestStep)
            tracker.shortestStep = step; // the step is more than 0: the timestamp rose
        const auto drift =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalTime) -
                                      static_cast<std::uint64_t>(tracker.anchorArrival) -
                                      (motionTimestamp - tracker.anchorTimestamp));
        const bool disagrees = drift > kClockDisagreementBound || drift < -kClockDisagreementBound;
        const std::size_t at = tracker.ringNext;
        const std::uint32_t filled = out.ringFilled.load(std::memory_order_relaxed);
        const auto interval = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
            sinceLast, 0, std::numeric_limits<std::uint32_t>::max())); // microseconds

        // The writer's own loads need no order; every store is released, as in recordOther.
        constexpr auto relaxed = std::memory_order_relaxed;
        constexpr auto publish = std::memory_order_release;
        sequence.store(sequence.load(relaxed) + 1, relaxed);
        out.received.store(out.received.load(relaxed) + 1, publish);
        out.lastPacketNumber.store(packetNumber, publish);
        out.lastArrival.store(arrivalTime, publish);
        if (disagrees) [[unlikely]]
            out.timestampClockDisagreement.store(out.timestampClockDisagreement.load(relaxed) + 1,
                                                 publish);
        out.intervals[at].store(interval, publish);
        out.timestampSteps[at].store(step, publish);
        out.spans[at].store(1, publish);
        if (filled < kRateWindow)
            out.ringFilled.store(filled + 1, publish);
        sequence.store(sequence.load(relaxed) + 1, publish);

        if (disagrees) [[unlikely]] {
            tracker.anchorArrival = arrivalTime;
            tracker.anchorTimestamp = motionTimestamp;
        }
        tracker.ringNext = (at + 1) % kRateWindow;
        tracker.lastTimestamp = motionTimestamp;
        tracker.lastArrival = arrivalTime;
    }
    static void addToRings(SlotTracker& tracker, PublishedSlot& out, std::int64_t arrivalTime,
                           std::uint32_t timestampStep, std::uint32_t span);

    // Odd while the writer is changing the published state (a sequence lock).
    std::atomic<std::uint64_t> sequence{0};
    std::array<SlotTracker, kSlotCount> trackers{};
    std::array<PublishedSlot, kSlotCount> published{};
    std::array<Counter, kDiscardReasonCount> discarded{};
    Counter unexpectedVersion{0};
    Counter receiveBufferAsked{0};   // bytes
    Counter receiveBufferGranted{0}; // bytes
};

} // namespace nem
