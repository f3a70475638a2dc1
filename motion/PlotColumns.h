#pragma once
// One slot's samples over a view decimated to the plot's pixel columns: per column and series the
// lowest and the highest value and which came first, so a line through them keeps every peak
// however many samples share a pixel.

#include "MotionPlotSample.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nem {

struct PlotColumn {
    float low = 0.0f;     // in the series' unit
    float high = 0.0f;    // in the series' unit
    bool lowFirst = true; // the low arrived before the high
    bool filled = false;  // a finite value fell into the column
};

struct PlotPoint {
    float x;     // pixels from the left edge: the middle of the point's column
    float value; // in the series' unit
};

struct PlotRange {
    float low;
    float high;
};

class PlotColumns {
public:
    // The samples (oldest first, in pieces) that arrived within [from, to] (microseconds), in
    // `width` columns of equal time; non-finite values are left out.
    void decimate(std::span<const std::span<const PlotSample>> samples, std::int64_t from,
                  std::int64_t to, int width);
    int width() const { return columnCount; }
    const PlotColumn& column(PlotSeries series, int x) const {
        return cells[static_cast<std::size_t>(x) * kPlotSeriesCount +
                     static_cast<std::size_t>(series)];
    }
    // The lowest low and highest high of the series, when any column is filled.
    std::optional<PlotRange> range(PlotSeries series) const;
    // The line through the series: for each filled column its low and high in the order they
    // came (one point when they are equal). `out` is cleared first.
    void points(PlotSeries series, std::vector<PlotPoint>& out) const;

private:
    // Index = column * kPlotSeriesCount + series: one sample updates one run of cells.
    std::vector<PlotColumn> cells;
    int columnCount = 0;
};

} // namespace nem
