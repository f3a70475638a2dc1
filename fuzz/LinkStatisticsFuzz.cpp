// Random report sequences into the link statistics: no crash, and every snapshot agrees with a
// plain model that keeps the reachable packet numbers of each run in a sorted list and counts
// from it.
#include "LinkStatistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

using namespace nem;

namespace {

// In-order reports one input may ask for in runs: enough to carry the reorder window (1024)
// round twice and the rate rings (256) eight times, few enough that an input takes well under a
// millisecond. Without a cap a few bytes asked for thousands of reports each.
constexpr std::size_t kRunReportBudget = 2 * kReorderWindow;

// Reads the input front to back; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes(data), left(size) {}
    bool empty() const { return left == 0; }
    template <typename T> T take() {
        T value{};
        const std::size_t n = std::min(sizeof value, left);
        std::memcpy(&value, bytes, n);
        bytes += n;
        left -= n;
        return value;
    }

private:
    const std::uint8_t* bytes;
    std::size_t left;
};

void require(bool condition) {
    if (!condition)
        std::abort();
}

// One slot as a sorted list. Packet numbers are unwrapped into positions; a run is what lies
// between two restarts. A new run begins with a number far behind the highest; with a report after
// half a second of silence that is not ahead of the highest, or ahead but stamped more than a
// second before the highest; without silence, with one not ahead and stamped that far back; with a
// number at least kRestartJump ahead whose timestamp did not rise, or rose by less than a quarter
// of the jump times the run's shortest timestamp step per number of an advance; or with the
// eighth report of an unbroken stretch behind the highest, each one after the one before, each a
// repeated number or an unseen one stamped after the highest report, which then counts from the
// stretch's first number instead of as duplicates or late arrivals. Only the positions of the run
// that a later number can still reach (less than kReorderWindow behind the highest) are listed;
// the run's lowest position and its count of distinct ones are enough for what is lost.
//
// Before all that, a report after the first that does not carry on closely from the highest (one
// that would begin a new run, a number kRestartJump or more ahead, or a timestamp more than 0.25 s
// further ahead than the arrival clock) is held. The next report settles it: one that carries on
// from the held report and not from the highest (or from both, nearer the held one in number)
// has the held one counted first as above; otherwise the held one is an outlier. Repeats of the
// held report wait with it and become duplicates or outliers with it.
struct SlotModel {
    bool started = false;
    std::uint32_t highestNumber = 0;
    std::uint64_t highest = 0;           // position of highestNumber
    std::uint64_t lowest = 0;            // lowest position of the run
    std::uint64_t distinct = 0;          // positions of the run, each counted once
    std::deque<std::uint64_t> reachable; // ascending
    std::uint64_t lostBefore = 0;        // in the runs before this one
    std::uint64_t received = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t restarts = 0;
    std::uint64_t outliers = 0;
    std::uint64_t advances = 0;
    std::uint64_t notRequested = 0;
    std::uint32_t lastNumber = 0;
    std::uint64_t highestTimestamp = 0; // microseconds, of the report that set the highest
    std::int64_t lastClock = 0;         // microseconds, arrival of the latest report
    // The smallest rise over the highest's timestamp, per number advanced, of the run's advances
    // (each rise limited to 32 bits); 0 while none rose.
    std::uint32_t period = 0;
    std::uint32_t repeatFirst = 0; // the stretch behind the highest
    std::uint32_t repeatLength = 0;
    // The run as it stood before the stretch began.
    std::uint64_t lowestBeforeStretch = 0;
    std::uint64_t distinctBeforeStretch = 0;
    std::uint64_t duplicatedBeforeStretch = 0;
    std::uint64_t reorderedBeforeStretch = 0;
    bool holding = false;
    std::uint32_t heldNumber = 0;
    std::uint64_t heldTimestamp = 0;
    std::int64_t heldClock = 0;
    std::uint64_t heldRepeats = 0;
    std::uint32_t previousNumber = 0; // of the report that arrived before, held or not
    // Reports were set aside since the last one counted: the next one counted begins a run of
    // its own, neither a restart nor loss; a report held then is left counted as received only.
    bool setAside = false;

    void setReportsAside() {
        setAside = true;
        holding = false;
        heldRepeats = 0;
    }

    static bool carriesOn(std::uint32_t fromNumber, std::uint64_t fromTimestamp,
                          std::int64_t fromClock, std::uint32_t number, std::uint64_t timestamp,
                          std::int64_t clock, bool judgeAhead) {
        const auto distance =
            static_cast<std::int64_t>(static_cast<std::int32_t>(number - fromNumber));
        if (distance >= kRestartJump || distance <= -static_cast<std::int64_t>(kReorderWindow))
            return false;
        const auto quiet = static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) -
                                                     static_cast<std::uint64_t>(fromClock));
        const bool stampedFarBack =
            fromTimestamp > timestamp && fromTimestamp - timestamp > 1'000'000;
        if (distance <= 0)
            return !stampedFarBack && quiet < 500'000;
        if (quiet >= 500'000 && stampedFarBack)
            return false;
        if (!judgeAhead || timestamp <= fromTimestamp)
            return true;
        const auto allowed = static_cast<std::uint64_t>(std::max<std::int64_t>(quiet, 0));
        return timestamp - fromTimestamp <= allowed + 250'000;
    }
    bool carriesOnFromHighest(std::uint32_t number, std::uint64_t timestamp,
                              std::int64_t clock) const {
        return carriesOn(highestNumber, highestTimestamp, lastClock, number, timestamp, clock,
                         true);
    }

    void arrive(std::uint32_t number, std::uint64_t timestamp, std::int64_t clock) {
        ++received;
        const std::uint64_t lostBeforeIt = lost();
        if (holding && number == heldNumber && timestamp == heldTimestamp) {
            ++heldRepeats;
        } else {
            if (holding)
                settle(number, timestamp, clock);
            place(number, timestamp, clock);
        }
        // What the numbers around explain: lost grows by more than the window only with a
        // report that carries on from the one before it, which the jump's report was.
        if (lost() > lostBeforeIt + kReorderWindow) {
            const auto apart = static_cast<std::int32_t>(number - previousNumber);
            require(apart < static_cast<std::int32_t>(kRestartJump) &&
                    apart > -static_cast<std::int32_t>(kReorderWindow));
        }
        previousNumber = number;
    }
    void settle(std::uint32_t number, std::uint64_t timestamp, std::int64_t clock) {
        holding = false;
        const std::uint64_t repeats = std::exchange(heldRepeats, 0);
        const bool fromHighest = carriesOnFromHighest(number, timestamp, clock);
        const bool fromHeld =
            carriesOn(heldNumber, heldTimestamp, heldClock, number, timestamp, clock, false);
        const auto apart = [number](std::uint32_t from) {
            return std::abs(std::int64_t{static_cast<std::int32_t>(number - from)});
        };
        if (fromHeld && (!fromHighest || apart(heldNumber) < apart(highestNumber))) {
            record(heldNumber, heldTimestamp, heldClock);
            duplicated += repeats;
        } else {
            outliers += 1 + repeats;
        }
    }
    void place(std::uint32_t number, std::uint64_t timestamp, std::int64_t clock) {
        if (!started || setAside || carriesOnFromHighest(number, timestamp, clock)) {
            record(number, timestamp, clock);
            return;
        }
        holding = true;
        heldNumber = number;
        heldTimestamp = timestamp;
        heldClock = clock;
    }

    bool jumpUnexplained(std::int64_t distance, std::uint64_t timestamp) const {
        if (distance < kRestartJump || period == 0)
            return false;
        if (timestamp <= highestTimestamp)
            return true;
        return timestamp - highestTimestamp <
               static_cast<std::uint64_t>(distance) * period / kJumpExplainedShare;
    }

    bool beginsNewRun(std::int64_t distance, std::uint64_t timestamp, std::int64_t quiet) const {
        const bool stampedFarBack =
            highestTimestamp > timestamp && highestTimestamp - timestamp > 1'000'000;
        if (distance <= 0)
            return stampedFarBack || quiet >= 500'000;
        return (quiet >= 500'000 && stampedFarBack) || jumpUnexplained(distance, timestamp);
    }

    void startRun(std::uint32_t number, std::uint64_t timestamp) {
        lostBefore += lostInRun();
        highest = lowest = std::uint64_t{1} << 40;
        distinct = 1;
        reachable = {highest};
        highestNumber = number;
        highestTimestamp = timestamp;
        period = 0;
        repeatLength = 0;
    }
    std::uint64_t lostInRun() const { return distinct == 0 ? 0 : highest - lowest + 1 - distinct; }
    std::uint64_t lost() const { return lostBefore + lostInRun(); }

    void record(std::uint32_t number, std::uint64_t timestamp, std::int64_t clock) {
        lastNumber = number;
        const auto quiet = static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) -
                                                     static_cast<std::uint64_t>(lastClock));
        lastClock = clock;
        if (!started || setAside) {
            started = true;
            setAside = false;
            startRun(number, timestamp);
            return;
        }
        const auto distance =
            static_cast<std::int64_t>(static_cast<std::int32_t>(number - highestNumber));
        const bool newRun = distance <= -static_cast<std::int64_t>(kReorderWindow) ||
                            beginsNewRun(distance, timestamp, quiet);
        if (newRun) {
            ++restarts;
            startRun(number, timestamp);
            return;
        }
        const std::uint64_t position = highest + static_cast<std::uint64_t>(distance);
        if (distance > 0) {
            // Ahead of everything: it goes at the end, and what falls out of reach goes.
            repeatLength = 0;
            ++advances;
            if (timestamp > highestTimestamp) {
                const std::uint64_t rise =
                    std::min<std::uint64_t>(timestamp - highestTimestamp, 0xFFFFFFFFU);
                const auto perNumber =
                    static_cast<std::uint32_t>(rise / static_cast<std::uint64_t>(distance));
                if (perNumber > 0)
                    period = period == 0 ? perNumber : std::min(period, perNumber);
            }
            reachable.push_back(position);
            highest = position;
            highestTimestamp = timestamp;
            highestNumber = number;
            while (reachable.front() + kReorderWindow <= highest)
                reachable.pop_front();
            ++distinct;
            return;
        }
        const auto at = std::lower_bound(reachable.begin(), reachable.end(), position);
        const bool seen = at != reachable.end() && *at == position;
        if (seen || timestamp > highestTimestamp) {
            if (repeatLength > 0 && number == repeatFirst + repeatLength) {
                ++repeatLength;
            } else {
                repeatFirst = number;
                repeatLength = 1;
                lowestBeforeStretch = lowest;
                distinctBeforeStretch = distinct;
                duplicatedBeforeStretch = duplicated;
                reorderedBeforeStretch = reordered;
            }
            if (repeatLength == kRepeatedRunLength) {
                // The old run as it was before the stretch; the stretch, first to this one, is the
                // new run.
                lowest = lowestBeforeStretch;
                distinct = distinctBeforeStretch;
                duplicated = duplicatedBeforeStretch;
                reordered = reorderedBeforeStretch;
                ++restarts;
                startRun(number, timestamp);
                lowest = highest - (kRepeatedRunLength - 1);
                distinct = kRepeatedRunLength;
                reachable.clear();
                for (std::uint64_t p = lowest; p <= highest; ++p)
                    reachable.push_back(p);
                return;
            }
        } else {
            repeatLength = 0;
        }
        if (seen) {
            ++duplicated;
            return;
        }
        ++reordered;
        reachable.insert(at, position);
        lowest = std::min(lowest, position);
        ++distinct;
    }
};

struct Model {
    std::array<SlotModel, kSlotCount> slots{};
    std::array<std::uint64_t, kDiscardReasonCount> discarded{};
    std::uint64_t unexpectedVersion = 0;
};

void check(const LinkStatistics& statistics, const Model& model) {
    const LinkSnapshot got = statistics.snapshot();
    require(got.discarded == model.discarded);
    require(got.unexpectedVersion == model.unexpectedVersion);
    std::uint64_t notRequested = 0;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const SlotLinkSnapshot& s = got.perSlot[slot];
        const SlotModel& m = model.slots[slot];
        require(s.received == m.received);
        require(s.duplicated == m.duplicated);
        require(s.reordered == m.reordered);
        require(s.restarts == m.restarts);
        require(s.outliers == m.outliers);
        require(s.lost == m.lost());
        // What is possible whatever the model says: each report is one kind at most, and a
        // timestamp is judged only on a report that advanced.
        require(s.duplicated + s.reordered + s.restarts + s.outliers <= s.received);
        require(s.timestampNotIncreasing <= m.advances);
        require(s.timestampClockDisagreement <= m.advances);
        require(s.lastPacketNumber == m.lastNumber);
        require(s.rateWindowReports <= std::min<std::uint64_t>(s.received, kRateWindow));
        for (const double figure :
             {s.arrivalRate, s.timestampRate, s.jitterMeanDeviation, s.jitterHighPercentile})
            require(std::isfinite(figure) && figure >= 0.0);
        require(s.notRequested == m.notRequested);
        notRequested += s.notRequested;
    }
    require(notRequested <=
            got.discarded[static_cast<std::size_t>(DiscardReason::SlotNotRequested)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    LinkStatistics statistics;
    Model model;
    std::size_t runBudget = kRunReportBudget;
    std::array<std::uint32_t, 6> lastNumber{};
    std::array<std::uint64_t, 6> lastTimestamp{};
    std::int64_t clock = 0;
    while (!input.empty()) {
        const auto op = input.take<std::uint8_t>();
        if (op < 200) {
            const auto slot = static_cast<std::uint8_t>(op % 6); // 4 and 5: beyond the table
            const auto mode = input.take<std::uint8_t>();
            std::uint32_t& number = lastNumber[slot];
            std::uint64_t& timestamp = lastTimestamp[slot];
            if (mode % 8 == 7) {
                // A run of in-order reports, up to twice the rate rings' length at once.
                const std::size_t count =
                    std::min(std::size_t{input.take<std::uint8_t>()} * 8, runBudget);
                runBudget -= count;
                for (std::size_t i = 0; i < count; ++i) {
                    ++number;
                    timestamp += 4000;
                    clock = static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) + 4000);
                    statistics.recordReport(slot, number, timestamp, clock);
                    if (slot < kSlotCount)
                        model.slots[slot].arrive(number, timestamp, clock);
                }
                continue;
            }
            switch (mode % 4) {
            case 0:
                ++number;
                break;
            case 1:
                number += static_cast<std::uint32_t>(
                    static_cast<std::int32_t>(input.take<std::int8_t>()));
                break;
            case 2:
                number -= input.take<std::uint16_t>();
                break;
            default:
                number = input.take<std::uint32_t>();
                break;
            }
            if ((mode & 0x10) != 0)
                timestamp = input.take<std::uint64_t>();
            else
                timestamp += input.take<std::uint16_t>();
            if ((mode & 0x20) != 0)
                clock = input.take<std::int64_t>();
            else
                clock = static_cast<std::int64_t>(static_cast<std::uint64_t>(clock) +
                                                  input.take<std::uint16_t>());
            statistics.recordReport(slot, number, timestamp, clock);
            if (slot < kSlotCount)
                model.slots[slot].arrive(number, timestamp, clock);
        } else if (op < 230) {
            const auto reason = static_cast<std::uint8_t>(op % 8); // 7: not a reason
            const auto slot = input.take<std::uint8_t>();
            statistics.recordDiscard(static_cast<DiscardReason>(reason), slot);
            if (reason < kDiscardReasonCount)
                ++model.discarded[reason];
            if (reason == static_cast<std::uint8_t>(DiscardReason::SlotNotRequested) &&
                slot < kSlotCount) {
                ++model.slots[slot].notRequested;
                model.slots[slot].setReportsAside();
            }
        } else if (op < 250) {
            statistics.recordUnexpectedVersion();
            ++model.unexpectedVersion;
        } else if (op < 253) {
            statistics.reset();
            model = Model{};
            check(statistics, model);
        } else {
            check(statistics, model);
        }
    }
    check(statistics, model);
    return 0;
}
