#pragma once
// Which pad-data reports the owner asked for: by slot, or else by controller MAC.

#include "Messages.h"
#include "PadRecords.h"

#include <span>

namespace nem {

// True when the report's slot (0..3) is wanted, or its MAC is listed. A slot of 4 or more is
// judged by the MAC list alone.
bool reportWanted(const PadReportData& report, const SlotFlags& padDataSlots,
                  std::span<const MacAddress> macList);

} // namespace nem
