#pragma once
// The records in a capture, as a client would accept them, grouped for the checks.

#include "PadRecords.h"
#include "Probes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nem {

struct ArrivedReport {
    PadReportData report;
    std::int64_t arrival; // microseconds since the Unix epoch
};

struct ArrivedPortInfo {
    PadPortInfo info;
    std::int64_t arrival; // microseconds since the Unix epoch
};

// Reports a client would accept (whatever their slot), in arrival order.
std::vector<ArrivedReport> reportsIn(const Capture& capture);
// Reports per slot 0..3, in arrival order; reports naming other slots are left out.
std::array<std::vector<ArrivedReport>, nem::kSlotCount> reportsBySlot(const Capture& capture);
// The same for the chosen slots only; the others are left empty.
std::array<std::vector<ArrivedReport>, nem::kSlotCount> reportsBySlot(const Capture& capture,
                                                                      const SlotFlags& chosen);
// Pad-data replies a client drops (a bad CRC, a length claiming more than arrived) whose record
// is there to read, in arrival order: reports the server sent but malformed.
std::vector<ArrivedReport> malformedReportsIn(const Capture& capture);
std::vector<ArrivedPortInfo> portInfosIn(const Capture& capture);
// Each slot's reports ordered by packet number, duplicates removed.
std::vector<ArrivedReport> inPacketOrder(std::vector<ArrivedReport> reports);

} // namespace nem
