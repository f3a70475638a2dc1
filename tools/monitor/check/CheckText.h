#pragma once
// Small helpers the judges share to phrase their evidence.

#include "CheckResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nem {

CheckResult verdict(Verdict v, std::string reason);
// "3.14" with the given number of decimals.
std::string fixed(double value, int decimals);
// "slot 0" for slots 0..3 as the protocol numbers them.
std::string slotText(std::uint8_t slot);
// Joins parts with "; ".
std::string joined(const std::vector<std::string>& parts);

} // namespace nem
