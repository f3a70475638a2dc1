#pragma once
// Small helpers the judges share to phrase their evidence.

#include "CheckResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nem {

CheckResult verdict(Verdict v, std::string reason);
// A verdict that compared a value with the one the rule asks for.
CheckResult verdict(Verdict v, std::string reason, std::string expected, std::string actual);
// "3.14" with the given number of decimals.
std::string fixed(double value, int decimals);
// "slot 0" for slots 0..3 as the protocol numbers them.
std::string slotText(std::uint8_t slot);
// Joins parts with "; ".
std::string joined(const std::vector<std::string>& parts);

} // namespace nem
