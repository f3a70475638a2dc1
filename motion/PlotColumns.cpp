#include "PlotColumns.h"

#include <algorithm>
#include <cmath>

namespace nem {

namespace {

// Whole columns of the grid, rounding towards minus infinity.
std::int64_t columnOf(std::int64_t time, std::int64_t columnTime) {
    const std::int64_t column = time / columnTime;
    return time % columnTime < 0 ? column - 1 : column;
}

} // namespace

PlotGrid plotGrid(std::int64_t span, std::int64_t now, int width) {
    const std::int64_t columns = std::max(width, 1);
    const std::int64_t columnTime = std::max<std::int64_t>((span + columns - 1) / columns, 1);
    const std::int64_t last = columnOf(now, columnTime);
    return {columnTime, (last - columns + 1) * columnTime, (last + 1) * columnTime - 1};
}

void PlotColumns::reset() {
    std::fill(cells.begin(), cells.end(), PlotColumn{});
    anyFolded = false;
}

void PlotColumns::moveTo(const PlotGrid& grid, int width) {
    width = std::max(width, 1);
    const std::int64_t newLeft = columnOf(grid.from, grid.columnTime);
    const bool sameGrid = width == columnCount && grid.columnTime == shown.columnTime;
    if (!sameGrid || newLeft < leftColumn) {
        columnCount = width;
        cells.assign(static_cast<std::size_t>(width) * kPlotSeriesCount, PlotColumn{});
        anyFolded = false;
    } else {
        // The columns that came in on the right take the places of those that left on the left.
        const std::int64_t moved = std::min<std::int64_t>(newLeft - leftColumn, width);
        for (std::int64_t k = 0; k < moved; ++k) {
            const auto cell = static_cast<std::size_t>((leftColumn + width + k) % width);
            std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(cell * kPlotSeriesCount),
                        kPlotSeriesCount, PlotColumn{});
        }
    }
    leftColumn = newLeft;
    shown = grid;
}

void PlotColumns::fold(std::span<const std::span<const PlotSample>> samples) {
    for (const std::span<const PlotSample> piece : samples) {
        auto first = piece.begin();
        if (anyFolded)
            first = std::partition_point(piece.begin(), piece.end(), [this](const PlotSample& s) {
                return s.sequence <= foldedUntil;
            });
        for (auto sample = first; sample != piece.end(); ++sample)
            foldSample(*sample);
    }
}

void PlotColumns::foldSample(const PlotSample& sample) {
    if (sample.arrival < shown.from || sample.arrival > shown.to)
        return;
    foldedUntil = sample.sequence;
    anyFolded = true;
    const std::int64_t x = (sample.arrival - shown.from) / shown.columnTime;
    PlotColumn* column = &cells[cellOf(static_cast<int>(x)) * kPlotSeriesCount];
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

std::optional<PlotRange> PlotColumns::range(PlotSeries series) const {
    // Every column, in the order they lie: the range does not depend on where the view starts.
    std::optional<PlotRange> range;
    for (std::size_t cell = static_cast<std::size_t>(series); cell < cells.size();
         cell += kPlotSeriesCount) {
        const PlotColumn& c = cells[cell];
        if (!c.filled)
            continue;
        if (!range)
            range = PlotRange{c.low, c.high};
        range->low = std::min(range->low, c.low);
        range->high = std::max(range->high, c.high);
    }
    return range;
}

std::array<std::optional<PlotRange>, kPlotSeriesCount> PlotColumns::ranges() const {
    std::array<std::optional<PlotRange>, kPlotSeriesCount> out;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        const PlotColumn& c = cells[cell];
        if (!c.filled)
            continue;
        std::optional<PlotRange>& range = out[cell % kPlotSeriesCount];
        if (!range)
            range = PlotRange{c.low, c.high};
        range->low = std::min(range->low, c.low);
        range->high = std::max(range->high, c.high);
    }
    return out;
}

void PlotColumns::points(PlotSeries series, int firstX, int lastX,
                         std::vector<PlotPoint>& out) const {
    out.clear();
    for (int x = std::max(firstX, 0); x <= std::min(lastX, columnCount - 1); ++x) {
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
