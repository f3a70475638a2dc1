#pragma once
// Judges one slot's packet numbers as they arrive: in order, after a gap, duplicated, late (after
// a later number), or a restart of the server's counter. Numbers wrap at 32 bits.
//
// Numbers less than kReorderWindow behind the highest one seen are remembered, so a duplicate or
// a late arrival is told apart exactly; a number kReorderWindow or more behind starts a new count,
// as a restarted server's counter does. Serial arithmetic decides what is behind: a number up to
// 2^31 - 1 ahead is ahead, even across the wrap.

#include <array>
#include <cstdint>

namespace nem {

inline constexpr std::uint32_t kReorderWindow = 1024; // packet numbers

class PacketSequence {
public:
    enum class Arrival : std::uint8_t {
        First,     // the first number since reset
        Advance,   // beyond the highest so far (in order, or after a gap)
        Duplicate, // a number already seen within the window
        Late,      // an unseen number behind the highest, within the window
        Restart,   // kReorderWindow or more behind the highest: counting starts again from it
    };
    struct Verdict {
        Arrival arrival;
        std::uint32_t advance; // Advance: how far past the highest (1 when in order)
        // Change of the numbers missing between the lowest and the highest seen since the count
        // started: gaps opened by an advance, one filled by a late arrival, or new ones below a
        // late arrival that is older than everything seen so far.
        std::int64_t missingChange;
    };

    Verdict record(std::uint32_t packetNumber) {
        // The usual case, kept inline: the next number. Its bit, last used a window ago, is set.
        if (started && packetNumber == highestNumber + 1) [[likely]] {
            highestNumber = packetNumber;
            markSeen(++highestPosition);
            return {Arrival::Advance, 1, 0};
        }
        return recordOther(packetNumber);
    }
    // Whether the number is the one after the highest, which record takes as a plain advance.
    bool isNext(std::uint32_t packetNumber) const {
        return started && packetNumber == highestNumber + 1;
    }
    void reset() { *this = PacketSequence{}; }
    // Whether a number was recorded since the reset, and the highest one (by serial arithmetic).
    bool hasStarted() const { return started; }
    std::uint32_t highest() const { return highestNumber; }

private:
    Verdict recordOther(std::uint32_t packetNumber);
    void startCount(std::uint32_t packetNumber);
    bool seen(std::uint64_t position) const {
        const std::uint64_t bit = position % kReorderWindow;
        return ((seenBits[bit / 64] >> (bit % 64)) & 1U) != 0;
    }
    void markSeen(std::uint64_t position) {
        const std::uint64_t bit = position % kReorderWindow;
        seenBits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    void markUnseen(std::uint64_t position) {
        const std::uint64_t bit = position % kReorderWindow;
        seenBits[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
    }

    // Positions are packet numbers unwrapped into 64 bits, starting high so that numbers just
    // below the first never go below zero.
    static constexpr std::uint64_t kFirstPosition = std::uint64_t{1} << 40;
    bool started = false;
    std::uint32_t highestNumber = 0;
    std::uint64_t highestPosition = 0;
    std::uint64_t lowestPosition = 0;
    std::array<std::uint64_t, kReorderWindow / 64> seenBits{}; // bit = position % window
};

} // namespace nem
