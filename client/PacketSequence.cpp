#include "PacketSequence.h"

namespace nem {

PacketSequence::Verdict PacketSequence::recordOther(std::uint32_t packetNumber) {
    if (!started) {
        startCount(packetNumber);
        return {Arrival::First, 0, 0};
    }
    // Serial arithmetic: the signed distance from the highest number, modulo 2^32.
    const auto distance = static_cast<std::int32_t>(packetNumber - highestNumber);
    if (distance > 0) {
        const auto ahead = static_cast<std::uint32_t>(distance);
        if (ahead >= kReorderWindow) {
            seenBits.fill(0);
        } else {
            for (std::uint32_t step = 1; step <= ahead; ++step)
                markUnseen(highestPosition + step);
        }
        highestPosition += ahead;
        highestNumber = packetNumber;
        markSeen(highestPosition);
        return {Arrival::Advance, ahead, static_cast<std::int64_t>(ahead) - 1};
    }
    // Negated in 64 bits: the distance may be -2^31.
    const auto behind = static_cast<std::uint64_t>(-static_cast<std::int64_t>(distance));
    if (behind >= kReorderWindow) {
        startCount(packetNumber);
        return {Arrival::Restart, 0, 0};
    }
    const std::uint64_t position = highestPosition - behind;
    if (seen(position))
        return {Arrival::Duplicate, 0, 0};
    markSeen(position);
    if (position >= lowestPosition)
        return {Arrival::Late, 0, -1};
    // Older than anything seen: the numbers between it and the old lowest are now missing.
    const auto opened = static_cast<std::int64_t>(lowestPosition - position) - 1;
    lowestPosition = position;
    return {Arrival::Late, 0, opened};
}

void PacketSequence::startCount(std::uint32_t packetNumber) {
    started = true;
    highestNumber = packetNumber;
    highestPosition = kFirstPosition;
    lowestPosition = kFirstPosition;
    seenBits.fill(0);
    markSeen(highestPosition);
}

} // namespace nem
