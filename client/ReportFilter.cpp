/*
 * Tries the slot flag first and scans the MAC list only if that fails.
 */
#include "ReportFilter.h"

#include <algorithm>

namespace nem {

bool reportWanted(const PadReportData& report, const SlotFlags& padDataSlots,
                  std::span<const MacAddress> macList) {
    // The range test must come first, since the slot indexes the array.
    if (report.slot < padDataSlots.size() && padDataSlots[report.slot])
        return true;
    return std::ranges::any_of(macList, [&report](const MacAddress& mac) {
        return std::equal(mac.begin(), mac.end(), report.macAddress);
    });
}

} // namespace nem
