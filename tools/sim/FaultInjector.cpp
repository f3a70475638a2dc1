#include "FaultInjector.h"

#include "MessageCrc.h"
#include "SignedPermutation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace nem {

namespace {

// Out-of-range bytes for bad-enum: past the last name of each enumeration.
constexpr std::uint8_t kBadSlotState = 7;
constexpr std::uint8_t kBadDeviceModel = 9;
constexpr std::uint8_t kBadConnectionType = 5;

// bad-length claims this many payload bytes more than the datagram holds.
constexpr std::uint16_t kExtraClaimedBytes = 16;

} // namespace

FaultInjector::FaultInjector(const FaultSpecs& specs, std::uint64_t seed) {
    // Faults for every slot first, then those for one slot, so the narrower one wins.
    for (const bool forOneSlot : {false, true}) {
        for (const FaultSpec& spec : specs) {
            if (spec.slot.has_value() != forOneSlot)
                continue;
            SlotValues& slots = values[static_cast<std::size_t>(spec.kind)];
            if (spec.slot) {
                // The slot indexes the array unchecked and must be below kSlotCount;
                // parseFaultSpec lets only 0 to 3 through.
                slots[*spec.slot] = spec.value;
                // Kept apart from the value because a slot that is named is left out even when it
                // is the first connected one.
                if (spec.kind == FaultKind::PartialAll)
                    namedOutOfAll[*spec.slot] = true;
            } else {
                slots.fill(spec.value);
            }
            anyFault = true;
        }
    }
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        // Both halves of the seed go in, so seeds differing only in their upper 32 bits still
        // count as different, and the slot number separates the four sequences.
        std::seed_seq sequence{static_cast<std::uint32_t>(seed),
                               static_cast<std::uint32_t>(seed >> 32),
                               static_cast<std::uint32_t>(slot)};
        dice[slot].seed(sequence);
    }
}

bool FaultInjector::active(FaultKind kind, std::uint8_t slot) const {
    // The range test runs first, so a slot past the end gives false instead of an out-of-bounds
    // read. The other methods call this before they dereference a value.
    return slot < kSlotCount && valuesOf(kind)[slot].has_value();
}

std::optional<double> FaultInjector::valueOf(FaultKind kind, std::uint8_t slot) const {
    return slot < kSlotCount ? valuesOf(kind)[slot] : std::nullopt;
}

bool FaultInjector::activeAnywhere(FaultKind kind) const {
    const SlotValues& slots = valuesOf(kind);
    return std::any_of(slots.begin(), slots.end(), [](const auto& v) { return v.has_value(); });
}

bool FaultInjector::leftOutOfAll(std::uint8_t slot,
                                 std::optional<std::uint8_t> firstConnected) const {
    // With partial-all for every slot and slot 1 connected first, slots 0, 2 and 3 are left out
    // and 1 stays. If no slot is connected, the comparison with the empty optional is true for
    // each slot.
    return active(FaultKind::PartialAll, slot) && (namedOutOfAll[slot] || slot != firstConnected);
}

bool FaultInjector::strikes(FaultKind kind, std::uint8_t slot) {
    // Returns before drawing, so an inactive fault does not advance the slot's random sequence.
    if (!active(kind, slot))
        return false;
    // The distribution requires a probability within 0 to 1.
    std::bernoulli_distribution chance(std::clamp(*valuesOf(kind)[slot], 0.0, 1.0));
    return chance(dice[slot]);
}

std::chrono::microseconds FaultInjector::jitterDelay(std::uint8_t slot) {
    if (!active(FaultKind::Jitter, slot))
        return std::chrono::microseconds(0);
    // Milliseconds become microseconds: a value of 5 gives a delay of 0 to 5000, both ends
    // included. The lower limit of zero keeps the range valid for the distribution.
    const auto mostUs = std::llround(*valuesOf(FaultKind::Jitter)[slot] * 1000.0);
    std::uniform_int_distribution<long long> delay(0, std::max(0LL, mostUs));
    return std::chrono::microseconds(delay(dice[slot]));
}

void FaultInjector::alterReport(std::uint8_t slot, PadReportData& report, std::uint64_t periodUs) {
    if (active(FaultKind::MacMismatch, slot))
        report.macAddress[5] ^= 0xFF;
    if (active(FaultKind::AccelScale, slot)) {
        const auto factor = static_cast<float>(*valuesOf(FaultKind::AccelScale)[slot]);
        report.accelX *= factor;
        report.accelY *= factor;
        report.accelZ *= factor;
    }
    if (active(FaultKind::InfiniteAccel, slot)) {
        report.accelX = std::numeric_limits<float>::infinity();
        report.accelY = std::numeric_limits<float>::infinity();
        report.accelZ = std::numeric_limits<float>::infinity();
    }
    if (active(FaultKind::GyroMismatch, slot)) {
        // Gravity still turns one way while the gyroscope says another. Swapping pitch and yaw
        // shows on a yaw-only DS3 too, as a pitch rate it cannot have.
        const float pitch = report.gyroPitch;
        report.gyroPitch = -report.gyroYaw;
        report.gyroYaw = -pitch;
        report.gyroRoll = -report.gyroRoll;
    }
    // The mapping mistakes of a server that reads its sensors' axes wrong.
    const auto remap = [](const std::optional<double>& index, float& a, float& b, float& c) {
        const auto mapped = SignedPermutation::fromIndex(static_cast<int>(*index)).apply({a, b, c});
        a = static_cast<float>(mapped[0]);
        b = static_cast<float>(mapped[1]);
        c = static_cast<float>(mapped[2]);
    };
    if (active(FaultKind::GyroAxes, slot))
        remap(valuesOf(FaultKind::GyroAxes)[slot], report.gyroPitch, report.gyroYaw,
              report.gyroRoll);
    if (active(FaultKind::AccelAxes, slot))
        remap(valuesOf(FaultKind::AccelAxes)[slot], report.accelX, report.accelY, report.accelZ);
    if (active(FaultKind::GyroScale, slot)) {
        const auto factor = static_cast<float>(*valuesOf(FaultKind::GyroScale)[slot]);
        report.gyroPitch *= factor;
        report.gyroYaw *= factor;
        report.gyroRoll *= factor;
    }
    // Two periods back lands one period before the previous report's timestamp.
    if (strikes(FaultKind::TimestampBackwards, slot))
        report.motionTimestamp -= std::min(report.motionTimestamp, 2 * periodUs);
    // The clock's time since it started, scaled: a clock that runs at the wrong pace.
    if (active(FaultKind::TimestampRate, slot))
        report.motionTimestamp =
            static_cast<std::uint64_t>(std::llround(static_cast<double>(report.motionTimestamp) *
                                                    *valuesOf(FaultKind::TimestampRate)[slot]));
    if (active(FaultKind::TimestampUnit, slot)) {
        const double ticksPerSecond = *valuesOf(FaultKind::TimestampUnit)[slot];
        report.motionTimestamp =
            ticksPerSecond > 1e6 ? report.motionTimestamp * 1000 : report.motionTimestamp / 1000;
    }
    if (active(FaultKind::BigEndianTimestamps, slot)) {
        std::uint64_t reversed = 0;
        for (std::uint64_t rest = report.motionTimestamp, i = 0; i < 8; ++i, rest >>= 8)
            reversed = (reversed << 8) | (rest & 0xFF);
        report.motionTimestamp = reversed;
    }
}

void FaultInjector::numberReport(std::uint8_t slot, PadReportData& report, std::size_t recipients) {
    if (active(FaultKind::CounterRestart, slot)) {
        const auto periodUs =
            static_cast<std::uint64_t>(*valuesOf(FaultKind::CounterRestart)[slot] * 1000.0);
        if (restartedAt[slot] == 0 || report.motionTimestamp - restartedAt[slot] >= periodUs) {
            restartedAt[slot] = report.motionTimestamp;
            restartBase[slot] = report.packetNumber;
        }
        report.packetNumber -= restartBase[slot];
    }
    if (active(FaultKind::SharedCounter, slot))
        report.packetNumber = ++shared;
    // Each datagram sent to a subscriber took a number; this report shows the first of them.
    if (active(FaultKind::CounterPerDatagram, slot)) {
        report.packetNumber = perDatagram[slot] + 1;
        perDatagram[slot] += static_cast<std::uint32_t>(std::max<std::size_t>(recipients, 1));
    }
    if (active(FaultKind::BigEndianNumbers, slot)) {
        const std::uint32_t n = report.packetNumber;
        report.packetNumber = (n >> 24) | ((n >> 8) & 0xFF00u) | ((n << 8) & 0xFF0000u) | (n << 24);
    }
}

void FaultInjector::alterPortInfo(std::uint8_t slot, PadPortInfo& info) const {
    if (!active(FaultKind::BadEnum, slot))
        return;
    info.slotState = static_cast<SlotState>(kBadSlotState);
    info.deviceModel = static_cast<DeviceModel>(kBadDeviceModel);
    info.connectionType = static_cast<ConnectionType>(kBadConnectionType);
}

void FaultInjector::alterReply(std::uint8_t slot, std::uint8_t* message, bool isReport) {
    if (active(FaultKind::WrongVersion, slot)) {
        const std::uint16_t version = kFaultyProtocolVersion;
        std::memcpy(message + kProtocolVersionOffset, &version, sizeof version);
        sealMessage(message);
    }
    if (!isReport)
        return;
    if (strikes(FaultKind::BadCrc, slot))
        message[kCrcOffset] ^= 0xFF;
    // The CRC as servers compute it wrong: over the payload alone, over the CRC an earlier seal
    // left in its field, or stored big-endian.
    if (strikes(FaultKind::CrcPayloadOnly, slot)) {
        const std::uint32_t crc = crc32Of(
            std::span<const std::uint8_t>(message + kHeaderSize, readPayloadLength(message)));
        std::memcpy(message + kCrcOffset, &crc, sizeof crc);
    }
    if (strikes(FaultKind::CrcNotZeroed, slot)) {
        const std::uint32_t crc = crc32Of(
            std::span<const std::uint8_t>(message, kHeaderSize + readPayloadLength(message)));
        std::memcpy(message + kCrcOffset, &crc, sizeof crc);
    }
    if (strikes(FaultKind::CrcBigEndian, slot))
        std::reverse(message + kCrcOffset, message + kCrcOffset + 4);
    if (strikes(FaultKind::BadLength, slot)) {
        const auto claimed =
            static_cast<std::uint16_t>(readPayloadLength(message) + kExtraClaimedBytes);
        std::memcpy(message + kPayloadLengthOffset, &claimed, sizeof claimed);
    }
}

PadDataReplyMessage FaultInjector::unknownTypeMessage(std::uint32_t serverId,
                                                      const PadReportData& report) {
    PadDataReplyMessage message = buildPadDataReply(serverId, report);
    // Overwriting the type makes the CRC stale, so sealing has to be the last step.
    std::memcpy(message.data() + kMessageTypeOffset, &kUnknownMessageType,
                sizeof kUnknownMessageType);
    sealMessage(message.data());
    return message;
}

} // namespace nem
