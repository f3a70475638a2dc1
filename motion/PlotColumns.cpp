#include "PlotColumns.h"

#include <algorithm>
#include <cmath>

namespace nem {

void PlotColumns::decimate(std::span<const std::span<const PlotSample>> samples, std::int64_t from,
                           std::int64_t to, int width) {
    columnCount = std::max(width, 0);
    cells.assign(static_cast<std::size_t>(columnCount) * kPlotSeriesCount, PlotColumn{});
    if (columnCount == 0 || to <= from)
        return;
    const std::int64_t length = to - from; // microseconds
    for (const std::span<const PlotSample> piece : samples) {
        for (const PlotSample& sample : piece) {
            if (sample.arrival < from || sample.arrival > to)
                continue;
            const std::int64_t x = std::min<std::int64_t>(
                (sample.arrival - from) * columnCount / length, columnCount - 1);
            PlotColumn* column = &cells[static_cast<std::size_t>(x) * kPlotSeriesCount];
            for (std::size_t s = 0; s < kPlotSeriesCount; ++s, ++column) {
                const float value = sample.values[s];
                if (!std::isfinite(value))
                    continue;
                if (!column->filled) {
                    *column = PlotColumn{value, value, true, true};
                } else if (value < column->low) {
                    column->low = value;
                    column->lowFirst = false; // the new low follows the high
                } else if (value > column->high) {
                    column->high = value;
                    column->lowFirst = true;
                }
            }
        }
    }
}

std::optional<PlotRange> PlotColumns::range(PlotSeries series) const {
    std::optional<PlotRange> range;
    for (int x = 0; x < columnCount; ++x) {
        const PlotColumn& c = column(series, x);
        if (!c.filled)
            continue;
        if (!range)
            range = PlotRange{c.low, c.high};
        range->low = std::min(range->low, c.low);
        range->high = std::max(range->high, c.high);
    }
    return range;
}

void PlotColumns::points(PlotSeries series, std::vector<PlotPoint>& out) const {
    out.clear();
    for (int x = 0; x < columnCount; ++x) {
        const PlotColumn& c = column(series, x);
        if (!c.filled)
            continue;
        const float middle = static_cast<float>(x) + 0.5f;
        const float first = c.lowFirst ? c.low : c.high;
        const float second = c.lowFirst ? c.high : c.low;
        out.push_back({middle, first});
        if (second != first)
            out.push_back({middle, second});
    }
}

} // namespace nem
