#pragma once
// The drawing of the motion plot: one strip per series (accelerometer X, Y, Z, |a|, gyroscope
// pitch, yaw, roll, time between reports) over a shared time axis, one line per slot shown in the
// slot's colour, each line decimated to the strip's pixel columns, and the marks of lost reports
// and counter restarts drawn across every strip.
//
// Threading: GUI thread only.

#include "MotionPlot.h"
#include "PlotColumns.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;

namespace nem {

class MotionPlotWidget : public QWidget {
    Q_OBJECT

public:
    // Draws what `plot` holds; the plot must outlive the widget.
    MotionPlotWidget(const MotionPlot& plot, QWidget* parent);

    // Which slot (0..3, or kPlotAllSlots) and how much time is drawn; both show on the next paint.
    void setSlotChoice(std::size_t choice) { slotChoice = choice; }
    void setSpan(std::int64_t microseconds) { span = microseconds; }
    std::size_t chosenSlots() const { return slotChoice; }
    std::int64_t shownSpan() const { return span; } // microseconds
    // What the latest paint drew: the same view, as long as the plot was not fed since.
    PlotView shownView() const { return plot.viewBetween(slotChoice, paintedFrom, paintedTo); }

    // The colour of a slot's lines (0..3).
    static QColor slotColor(std::size_t slot);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The strip of one series, in widget pixels.
    QRect stripRect(std::size_t series) const;
    void drawStrip(QPainter& painter, const PlotView& view, std::size_t series);
    void drawMarks(QPainter& painter, const PlotView& view);
    void drawTimeAxis(QPainter& painter, const PlotView& view);

    const MotionPlot& plot;
    std::size_t slotChoice = kPlotAllSlots;
    std::int64_t span = 10'000'000; // microseconds
    // Microseconds, the arrival clock: the latest paint's edges, on its columns' grid.
    std::int64_t paintedFrom = 0;
    std::int64_t paintedTo = -1;
    // Kept between paints, so that a frame folds in only what came since the one before and
    // allocates nothing once warm. Index = place in the view; each with the slot it holds and
    // whether it was folded from the paused copy.
    std::array<PlotColumns, kSlotCount> columns;
    std::array<std::size_t, kSlotCount> columnSlots{kSlotCount, kSlotCount, kSlotCount, kSlotCount};
    bool columnsPaused = false;
    std::vector<PlotPoint> points;
    std::vector<QPointF> line;
};

} // namespace nem
