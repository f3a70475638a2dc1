#pragma once
// The drawing of the motion plot: one strip per series (accelerometer X, Y, Z, |a|, gyroscope
// pitch, yaw, roll, time between reports) over a shared time axis, one line per slot shown in the
// slot's colour, each line decimated to the strip's pixel columns, and the marks of lost reports
// and counter restarts drawn across every strip.
//
// The lines are kept in an image whose columns are the columns' grid, wrapped around: a frame
// draws only the columns that came into view and the one that was still filling, and a strip's
// scale is kept while its values fit and fill more than half of it, so the whole is drawn again
// only when a scale, the slots, the span or the size change.
//
// Threading: GUI thread only.

#include "MotionPlot.h"
#include "PlotColumns.h"

#include <QColor>
#include <QImage>
#include <QStaticText>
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

    // Asks for a paint when the view moved on by a column since the last one: a column is the
    // finest step of time the plot shows, so reports that fall into the column being filled
    // show at the next step, at most a column's time later.
    void followTime();

    // The colour of a slot's lines (0..3).
    static QColor slotColor(std::size_t slot);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The strip of one series, in widget pixels.
    QRect stripRect(std::size_t series) const;
    // Brings the image of the lines up to the columns' present state; `full` draws it all again.
    void drawLines(const PlotView& view, std::int64_t leftColumn, bool full);
    // The margins' labels and the strips' titles, drawn again when a scale, the span or the size
    // changed.
    void drawChrome(const PlotView& view);
    void drawMarks(QPainter& painter, const PlotView& view);
    void drawTimeAxis(QPainter& painter, const PlotView& view) const;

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
    // Per series, the values its strip spans; set by the first paint.
    std::array<PlotRange, kPlotSeriesCount> scales{};
    bool scalesSet = false;
    // Laid out once, drawn every frame: each strip's title, its scale's ends (set with the
    // scale), and the time axis' labels, index = seconds before the right edge.
    std::array<QStaticText, kPlotSeriesCount> titles;
    std::array<QStaticText, kPlotSeriesCount> highLabels;
    std::array<QStaticText, kPlotSeriesCount> lowLabels;
    std::vector<QStaticText> secondLabels;
    // The whole widget's margins as last drawn, and each strip's title on its own background.
    QImage chrome;
    std::array<QImage, kPlotSeriesCount> titleImages;
    std::int64_t chromeLength = 0; // microseconds shown when the chrome was drawn
    // The plot area's lines: absolute column a of the grid at image column a % width.
    QImage lines;
    std::int64_t imageLeft = 0;       // absolute column at the image's view edge when drawn
    std::int64_t imageColumnTime = 0; // microseconds
    std::size_t imageSlots = 0;       // slots drawn into it
};

} // namespace nem
