#pragma once
// One slot's samples decimated to the plot's pixel columns: per column and series the lowest and
// the highest value and which came first, so a line through them keeps every peak however many
// samples share a pixel.
//
// The columns lie on a grid fixed to the clock (column k covers [k, k + 1) times the column's
// time), so a view that moves on keeps every finished column: each frame folds in only the
// samples that arrived since the frame before and clears the columns that came into view.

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

// Where a view of `width` columns over at least `span` microseconds ending at `now` lies on the
// columns' grid: each column's time, and the first and last microsecond shown.
struct PlotGrid {
    std::int64_t columnTime; // microseconds, at least 1
    std::int64_t from;       // microseconds: the left column's start
    std::int64_t to;         // microseconds: the right column's end, the column of `now`
};
PlotGrid plotGrid(std::int64_t span, std::int64_t now, int width);

class PlotColumns {
public:
    // Moves the columns to `grid` and `width`. Columns still in view keep what they hold; a grid
    // or width that changed, or a view that went back, starts empty.
    void moveTo(const PlotGrid& grid, int width);
    // Folds in the samples (oldest first, in pieces, of one ring) that came after the last one
    // folded and lie within the view; non-finite values are left out.
    void fold(std::span<const std::span<const PlotSample>> samples);
    // Empty columns, to be filled from the start (the samples changed under them).
    void reset();

    int width() const { return columnCount; }
    // Column x (0 = left) of the view.
    const PlotColumn& column(PlotSeries series, int x) const {
        return cells[cellOf(x) * kPlotSeriesCount + static_cast<std::size_t>(series)];
    }
    // The lowest low and highest high of the series, when any column is filled.
    std::optional<PlotRange> range(PlotSeries series) const;
    // The same for every series at once, index = PlotSeries: one pass over the columns.
    std::array<std::optional<PlotRange>, kPlotSeriesCount> ranges() const;
    // The line through the series: for each filled column its low and high in the order they
    // came (one point when they are equal). `out` is cleared first.
    void points(PlotSeries series, std::vector<PlotPoint>& out) const {
        points(series, 0, columnCount - 1, out);
    }
    // The same over columns firstX to lastX alone.
    void points(PlotSeries series, int firstX, int lastX, std::vector<PlotPoint>& out) const;

private:
    std::size_t cellOf(int x) const {
        return static_cast<std::size_t>((leftColumn + x) % columnCount);
    }
    void foldSample(const PlotSample& sample);

    // Index = (absolute column % width) * kPlotSeriesCount + series: one sample updates one run.
    std::vector<PlotColumn> cells;
    int columnCount = 0;
    PlotGrid shown{1, 0, -1};
    std::int64_t leftColumn = 0;   // absolute number of the left column: from / columnTime
    std::uint64_t foldedUntil = 0; // the sequence of the latest sample folded in
    bool anyFolded = false;
};

} // namespace nem
