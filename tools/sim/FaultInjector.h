#pragma once
// Decides, slot by slot, which faults the simulator commits and alters records and datagrams
// accordingly. A fault limited to a slot overrides one for every slot; among faults of the same
// kind and reach, the later one wins. Each slot draws from its own random sequence, seeded from
// one seed, so a seeded run repeats per slot whatever order the slots' timers fire in.
// Not thread-safe: the simulator uses it on its I/O thread only.

#include "FaultSpec.h"
#include "Messages.h"
#include "PadRecords.h"
#include "SlotConfig.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace nem {

inline constexpr std::uint16_t kFaultyProtocolVersion = 1000;
inline constexpr std::uint32_t kUnknownMessageType = 0x100003;

class FaultInjector {
public:
    FaultInjector(const FaultSpecs& specs, std::uint64_t seed);

    bool any() const { return anyFault; }
    bool active(FaultKind kind, std::uint8_t slot) const; // slot 0..3
    bool activeAnywhere(FaultKind kind) const;
    bool answerMalformed() const { return activeAnywhere(FaultKind::AnswerMalformed); }
    // The kind's value for the slot (0..3), empty where it is not active.
    std::optional<double> valueOf(FaultKind kind, std::uint8_t slot) const;
    // Whether all-controllers subscriptions leave the slot out: a slot partial-all names, or,
    // with partial-all for every slot, any slot but the first connected one (if there is one).
    bool leftOutOfAll(std::uint8_t slot, std::optional<std::uint8_t> firstConnected) const;

    // Rolls the slot's dice for a per-report fault; false when the fault is not active there.
    bool strikes(FaultKind kind, std::uint8_t slot);
    // How late the slot's next report leaves: zero without jitter, else up to the fault's value.
    std::chrono::microseconds jitterDelay(std::uint8_t slot);

    // The record-level faults of a report: MAC, accelerometer and gyroscope, and a timestamp
    // stepping back (rolled). periodUs is the time to the next report.
    void alterReport(std::uint8_t slot, PadReportData& report, std::uint64_t periodUs);
    // The packet-number faults of a report about to go to `recipients` subscribers: a counter
    // restarting, shared by slots or advanced per datagram, and numbers sent big-endian.
    void numberReport(std::uint8_t slot, PadReportData& report, std::size_t recipients);
    // Out-of-range enumerations in the slot's port information.
    void alterPortInfo(std::uint8_t slot, PadPortInfo& info) const;
    // The datagram-level faults of a sealed reply: the version (resealed), and for reports a
    // corrupted CRC or an overlong payloadLength (rolled).
    void alterReply(std::uint8_t slot, std::uint8_t* message, bool isReport);

    // A sealed message of an unknown type carrying the report, as a server with a newer message
    // might send.
    static PadDataReplyMessage unknownTypeMessage(std::uint32_t serverId,
                                                  const PadReportData& report);

private:
    // The value of each kind per slot; empty where the kind is not active.
    using SlotValues = std::array<std::optional<double>, kSlotCount>;
    // InfiniteAccel is the last kind.
    static constexpr std::size_t kKindCount =
        static_cast<std::size_t>(FaultKind::InfiniteAccel) + 1;

    const SlotValues& valuesOf(FaultKind kind) const {
        return values[static_cast<std::size_t>(kind)];
    }

    std::array<SlotValues, kKindCount> values{};
    std::array<bool, kSlotCount> namedOutOfAll{}; // slots partial-all@SLOT names
    std::array<std::mt19937_64, kSlotCount> dice;
    // The packet counters the numbering faults keep in place of the slots' own.
    std::array<std::uint64_t, kSlotCount> restartedAt{}; // microseconds, a report's timestamp
    std::array<std::uint32_t, kSlotCount> restartBase{}; // the slot's number that became 0
    std::array<std::uint32_t, kSlotCount> perDatagram{};
    std::uint32_t shared = 0;
    bool anyFault = false;
};

} // namespace nem
