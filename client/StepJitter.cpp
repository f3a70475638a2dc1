#include "StepJitter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace nem {

double stepStray(double arrivalStep, double timestampStep, std::uint32_t numbersSpanned) noexcept {
    return std::abs(arrivalStep - timestampStep) / std::max<double>(1.0, numbersSpanned);
}

double strayAt(std::span<double> strays, double fraction) noexcept {
    if (strays.empty())
        return 0.0;
    const auto at = static_cast<std::ptrdiff_t>(fraction * static_cast<double>(strays.size() - 1));
    std::nth_element(strays.begin(), strays.begin() + at, strays.end());
    return strays[static_cast<std::size_t>(at)];
}

} // namespace nem
