#include "MotionPlotWidget.h"

#include "LinkStatistics.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cmath>

namespace nem {

namespace {

constexpr int leftMargin = 64;    // pixels: the strips' value labels
constexpr int rightMargin = 8;    // pixels
constexpr int topMargin = 4;      // pixels
constexpr int bottomMargin = 20;  // pixels: the time axis
constexpr int stripGap = 4;       // pixels between strips
constexpr int markLabelRoom = 80; // pixels a mark's label needs before the next one is labelled

QString seriesLabel(std::size_t series) {
    const PlotSeriesName& name = kPlotSeriesNames[series];
    return QString::fromLatin1(name.title.data(), static_cast<qsizetype>(name.title.size())) +
           QStringLiteral(" (") +
           QString::fromLatin1(name.unit.data(), static_cast<qsizetype>(name.unit.size())) +
           QLatin1Char(')');
}

// The values a strip spans: the data's, a little wider, never empty.
PlotRange paddedRange(PlotRange range, float share) {
    const float extent = range.high - range.low;
    const float pad = extent > 0.0f ? extent * share : std::max(std::fabs(range.high) * 0.1f, 0.5f);
    return {range.low - pad, range.high + pad};
}

// A strip's scale stays while the values fit in it and would not fit in half of it; otherwise
// it becomes theirs, with room to grow. Returns whether it changed.
bool keepScale(PlotRange& scale, std::optional<PlotRange> values) {
    const PlotRange data = values.value_or(PlotRange{0.0f, 0.0f});
    const PlotRange tight = paddedRange(data, 0.05f);
    const bool fits = data.low >= scale.low && data.high <= scale.high;
    if (fits && (tight.high - tight.low) * 2.0f > scale.high - scale.low)
        return false;
    const PlotRange wanted = paddedRange(data, 0.15f);
    const bool changed = wanted.low != scale.low || wanted.high != scale.high;
    scale = wanted;
    return changed;
}

// The step between time labels, in seconds, so that about eight fit whatever the span.
int timeStep(std::int64_t span) {
    const std::int64_t seconds = span / 1'000'000;
    for (const int step : {1, 2, 5, 10})
        if (seconds / step <= 8)
            return step;
    return 10;
}

} // namespace

MotionPlotWidget::MotionPlotWidget(const MotionPlot& shownPlot, QWidget* parent)
    : QWidget(parent), plot(shownPlot) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 8 * 40);
    for (std::size_t series = 0; series < kPlotSeriesCount; ++series)
        titles[series].setText(seriesLabel(series));
    for (std::int64_t seconds = 0; seconds <= kPlotLongestSpan / 1'000'000; ++seconds)
        secondLabels.emplace_back(seconds == 0 ? QStringLiteral("0 s")
                                               : QStringLiteral("-%1 s").arg(seconds));
}

QColor MotionPlotWidget::slotColor(std::size_t slot) {
    static constexpr std::array<QRgb, kSlotCount> colors = {0xFF1F77B4, 0xFFD62728, 0xFF2CA02C,
                                                            0xFF9467BD}; // blue, red, green, violet
    return QColor::fromRgb(colors[slot % colors.size()]);
}

QSize MotionPlotWidget::sizeHint() const {
    return {960, 8 * 84 + topMargin + bottomMargin};
}

void MotionPlotWidget::followTime() {
    const int plotWidth = std::max(width() - leftMargin - rightMargin, 1);
    const PlotGrid grid = plotGrid(std::clamp(span, kPlotShortestSpan, kPlotLongestSpan),
                                   plot.paused() ? plot.pausedAt() : linkClockNow(), plotWidth);
    if (grid.to != paintedTo)
        update();
}

QRect MotionPlotWidget::stripRect(std::size_t series) const {
    const int plotHeight = height() - topMargin - bottomMargin;
    const int each = plotHeight / static_cast<int>(kPlotSeriesCount);
    return {leftMargin, topMargin + static_cast<int>(series) * each,
            width() - leftMargin - rightMargin, each - stripGap};
}

void MotionPlotWidget::paintEvent(QPaintEvent*) {
    const int plotWidth = std::max(width() - leftMargin - rightMargin, 1);
    const PlotGrid grid = plotGrid(std::clamp(span, kPlotShortestSpan, kPlotLongestSpan),
                                   plot.paused() ? plot.pausedAt() : linkClockNow(), plotWidth);
    paintedFrom = grid.from;
    paintedTo = grid.to;
    const PlotView view = shownView();
    bool full = view.slots.size() != imageSlots;
    for (std::size_t i = 0; i < view.slots.size() && i < columns.size(); ++i) {
        // Other samples under the columns: fold them all again.
        if (columnSlots[i] != view.slots[i].slot || columnsPaused != plot.paused()) {
            columns[i].reset();
            full = true;
        }
        columnSlots[i] = view.slots[i].slot;
        columns[i].moveTo(grid, plotWidth);
        columns[i].fold(view.slots[i].samples);
    }
    columnsPaused = plot.paused();

    std::array<std::optional<PlotRange>, kPlotSeriesCount> ranges{};
    for (std::size_t i = 0; i < view.slots.size() && i < columns.size(); ++i) {
        const auto own = columns[i].ranges();
        for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
            if (!own[series])
                continue;
            std::optional<PlotRange>& range = ranges[series];
            if (!range)
                range = own[series];
            range->low = std::min(range->low, own[series]->low);
            range->high = std::max(range->high, own[series]->high);
        }
    }
    bool rescaled = !scalesSet;
    for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
        if (keepScale(scales[series], ranges[series]) || !scalesSet) {
            rescaled = true;
            highLabels[series].setText(QString::number(scales[series].high, 'g', 4));
            lowLabels[series].setText(QString::number(scales[series].low, 'g', 4));
        }
    }
    scalesSet = true;
    full |= rescaled;
    const std::int64_t left = grid.from / grid.columnTime;
    const QSize area(plotWidth, std::max(height() - topMargin - bottomMargin, 1));
    full |= lines.size() != area || grid.columnTime != imageColumnTime || left < imageLeft ||
            left - imageLeft >= plotWidth;
    if (lines.size() != area)
        lines = QImage(area, QImage::Format_RGB32);
    drawLines(view, left, full);
    if (rescaled || chrome.size() != size() || chromeLength != view.to - view.from + 1)
        drawChrome(view);

    QPainter painter(this);
    // Around the plot area, from the chrome; the lines' image covers the rest.
    const int areaRight = leftMargin + area.width();
    for (const QRect& margin :
         {QRect(0, 0, leftMargin, height()), QRect(areaRight, 0, width() - areaRight, height()),
          QRect(leftMargin, 0, area.width(), topMargin),
          QRect(leftMargin, topMargin + area.height(), area.width(),
                height() - topMargin - area.height())})
        painter.drawImage(margin.topLeft(), chrome, margin);
    // The image's view edge is at column left % width: the part from there, then the rest.
    const int wrap = static_cast<int>(left % plotWidth);
    painter.drawImage(QPoint(leftMargin, topMargin), lines,
                      QRect(wrap, 0, plotWidth - wrap, area.height()));
    if (wrap > 0)
        painter.drawImage(QPoint(leftMargin + plotWidth - wrap, topMargin), lines,
                          QRect(0, 0, wrap, area.height()));
    painter.setPen(QPen(palette().mid().color(), 0));
    for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
        const QRect strip = stripRect(series);
        painter.drawLine(strip.topLeft(), strip.bottomLeft());
        painter.drawLine(strip.topRight(), strip.bottomRight());
        painter.drawImage(strip.topLeft() + QPoint(1, 1), titleImages[series]);
    }
    drawMarks(painter, view);
}

void MotionPlotWidget::drawLines(const PlotView& view, std::int64_t left, bool full) {
    const int plotWidth = lines.width();
    // View columns to draw again: from the one that was still filling at the last paint.
    const int firstDirty =
        full ? 0 : static_cast<int>(std::max<std::int64_t>(imageLeft + plotWidth - 1 - left, 0));
    imageLeft = left;
    imageColumnTime = (paintedTo - paintedFrom + 1) / plotWidth;
    imageSlots = view.slots.size();

    QPainter painter(&lines);
    const QColor base = palette().base().color();
    // The dirty view columns in image columns: one run, or two where it wraps.
    const int start = static_cast<int>((left + firstDirty) % plotWidth);
    const int count = plotWidth - firstDirty;
    QRegion dirty(start, 0, std::min(count, plotWidth - start), lines.height());
    if (start + count > plotWidth)
        dirty += QRect(0, 0, start + count - plotWidth, lines.height());
    for (const QRect& r : dirty)
        painter.fillRect(r, base);

    for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
        const QRect strip = stripRect(series).translated(-leftMargin, -topMargin);
        painter.setClipRegion(dirty.intersected(strip));
        const PlotRange shown = scales[series];
        const double scale = static_cast<double>(strip.height()) / (shown.high - shown.low);
        const auto which = static_cast<PlotSeries>(series);
        // Under the lines: the strip's top and bottom edges and its zero, level lines that the
        // scrolling leaves as they are.
        painter.setPen(QPen(palette().mid().color(), 0));
        painter.drawLine(strip.topLeft(), strip.topRight());
        painter.drawLine(strip.bottomLeft(), strip.bottomRight());
        if (shown.low < 0.0f && shown.high > 0.0f) {
            const double zero = strip.bottom() + static_cast<double>(shown.low) * scale;
            painter.setPen(QPen(palette().midlight().color(), 0));
            painter.drawLine(QPointF(strip.left(), zero), QPointF(strip.right(), zero));
        }
        for (std::size_t i = 0; i < view.slots.size() && i < columns.size(); ++i) {
            // One column back, so the line joins what is already drawn.
            columns[i].points(which, firstDirty - 1, plotWidth - 1, points);
            painter.setPen(QPen(slotColor(view.slots[i].slot), 0));
            line.clear();
            double previousX = -1.0;
            for (const PlotPoint& p : points) {
                double x =
                    static_cast<double>((left + static_cast<std::int64_t>(p.x)) % plotWidth) + 0.5;
                const double y =
                    strip.bottom() - (static_cast<double>(p.value) - shown.low) * scale;
                // Across the image's right edge: the line runs out there and in again at the left.
                if (!line.empty() && x < previousX) {
                    line.emplace_back(x + plotWidth, y);
                    painter.drawPolyline(line.data(), static_cast<int>(line.size()));
                    const QPointF last = line[line.size() - 2];
                    line.clear();
                    line.emplace_back(last.x() - plotWidth, last.y());
                }
                line.emplace_back(x, y);
                previousX = x;
            }
            painter.drawPolyline(line.data(), static_cast<int>(line.size()));
        }
    }
}

void MotionPlotWidget::drawChrome(const PlotView& view) {
    chrome = QImage(size(), QImage::Format_RGB32);
    chrome.fill(palette().base().color());
    chromeLength = view.to - view.from + 1;
    QPainter painter(&chrome);
    painter.setFont(font());
    painter.setPen(palette().text().color());
    for (std::size_t series = 0; series < kPlotSeriesCount; ++series) {
        const QRect strip = stripRect(series);
        const QSizeF high = highLabels[series].size();
        const QSizeF low = lowLabels[series].size();
        painter.drawStaticText(QPointF(leftMargin - 4 - high.width(), strip.top()),
                               highLabels[series]);
        painter.drawStaticText(QPointF(leftMargin - 4 - low.width(), strip.bottom() - low.height()),
                               lowLabels[series]);
        const QSize title = titles[series].size().toSize() + QSize(6, 2);
        titleImages[series] = QImage(title, QImage::Format_RGB32);
        titleImages[series].fill(palette().base().color());
        QPainter titlePainter(&titleImages[series]);
        titlePainter.setFont(font());
        titlePainter.setPen(palette().text().color());
        titlePainter.drawStaticText(QPointF(3, 1), titles[series]);
    }
    drawTimeAxis(painter, view);
}

void MotionPlotWidget::drawMarks(QPainter& painter, const PlotView& view) {
    const QRect top = stripRect(0);
    const QRect bottom = stripRect(kPlotSeriesCount - 1);
    const double perMicrosecond =
        static_cast<double>(top.width()) / static_cast<double>(view.to - view.from + 1);
    int lastLabelled = -markLabelRoom;
    for (const PlotMark& mark : view.marks) {
        const double x = top.left() + static_cast<double>(mark.time - view.from) * perMicrosecond;
        const bool restart = mark.kind == PlotMarkKind::Restart;
        painter.setPen(QPen(restart ? QColor(0xC0, 0x00, 0x00) : QColor(0xE0, 0x80, 0x00), 0,
                            restart ? Qt::SolidLine : Qt::DashLine));
        painter.drawLine(QPointF(x, top.top()), QPointF(x, bottom.bottom()));
        // Dense marks are drawn all, labelled where there is room.
        if (static_cast<int>(x) - lastLabelled < markLabelRoom)
            continue;
        lastLabelled = static_cast<int>(x);
        const QString label =
            restart ? QStringLiteral("restart, slot %1").arg(mark.slot)
                    : QStringLiteral("lost %1, slot %2").arg(mark.count).arg(mark.slot);
        painter.drawText(QPointF(x + 2, top.top() + 2 * fontMetrics().height()), label);
    }
}

void MotionPlotWidget::drawTimeAxis(QPainter& painter, const PlotView& view) const {
    const QRect strip = stripRect(kPlotSeriesCount - 1);
    const std::int64_t length = view.to - view.from + 1; // microseconds
    const int step = timeStep(length);
    painter.setPen(palette().text().color());
    const int top = strip.bottom() + 5;
    for (int seconds = 0; static_cast<std::int64_t>(seconds) * 1'000'000 <= length &&
                          static_cast<std::size_t>(seconds) < secondLabels.size();
         seconds += step) {
        const double x = strip.right() - static_cast<double>(seconds) * 1e6 * strip.width() /
                                             static_cast<double>(length);
        painter.drawLine(QPointF(x, strip.bottom()), QPointF(x, strip.bottom() + 4));
        const QStaticText& label = secondLabels[static_cast<std::size_t>(seconds)];
        const double textWidth = label.size().width();
        painter.drawStaticText(
            QPointF(std::clamp(x - textWidth / 2.0, 0.0, width() - textWidth), top), label);
    }
}

} // namespace nem
