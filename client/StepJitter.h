#pragma once
// Jitter as the Link health window, the live table and the checker measure it: how far the
// arrival clock's step between two reports strays from their timestamps' step, per packet number
// the step spans, so that a gap that loss explains weighs as the steps of the reports in it would
// have, not as one long stray.

#include <cstdint>
#include <span>

namespace nem {

// |arrivalStep - timestampStep| / numbersSpanned (1 when 0 is given).
double stepStray(double arrivalStep /* microseconds */, double timestampStep /* microseconds */,
                 std::uint32_t numbersSpanned) noexcept; // microseconds
// The value at `fraction` (0.5: the lower median) of the strays, nearest below; reorders them.
// 0 for none.
double strayAt(std::span<double> strays /* microseconds */, double fraction) noexcept;

} // namespace nem
