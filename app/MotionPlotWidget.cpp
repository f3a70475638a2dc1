#include "MotionPlotWidget.h"

#include "LinkStatistics.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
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
PlotRange paddedRange(PlotRange range) {
    const float extent = range.high - range.low;
    const float pad = extent > 0.0f ? extent * 0.05f : std::max(std::fabs(range.high) * 0.1f, 0.5f);
    return {range.low - pad, range.high + pad};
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
}

QColor MotionPlotWidget::slotColor(std::size_t slot) {
    static constexpr std::array<QRgb, kSlotCount> colors = {0xFF1F77B4, 0xFFD62728, 0xFF2CA02C,
                                                            0xFF9467BD}; // blue, red, green, violet
    return QColor::fromRgb(colors[slot % colors.size()]);
}

QSize MotionPlotWidget::sizeHint() const {
    return {960, 8 * 84 + topMargin + bottomMargin};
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
    for (std::size_t i = 0; i < view.slots.size() && i < columns.size(); ++i) {
        // Other samples under the columns: fold them all again.
        if (columnSlots[i] != view.slots[i].slot || columnsPaused != plot.paused())
            columns[i].reset();
        columnSlots[i] = view.slots[i].slot;
        columns[i].moveTo(grid, plotWidth);
        columns[i].fold(view.slots[i].samples);
    }
    columnsPaused = plot.paused();

    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    for (std::size_t series = 0; series < kPlotSeriesCount; ++series)
        drawStrip(painter, view, series);
    drawMarks(painter, view);
    drawTimeAxis(painter, view);
}

void MotionPlotWidget::drawStrip(QPainter& painter, const PlotView& view, std::size_t series) {
    const QRect strip = stripRect(series);
    const auto which = static_cast<PlotSeries>(series);
    std::optional<PlotRange> range;
    for (std::size_t i = 0; i < view.slots.size() && i < columns.size(); ++i) {
        if (const std::optional<PlotRange> own = columns[i].range(which)) {
            if (!range)
                range = own;
            range->low = std::min(range->low, own->low);
            range->high = std::max(range->high, own->high);
        }
    }
    const PlotRange shown = paddedRange(range.value_or(PlotRange{0.0f, 0.0f}));
    const double scale = static_cast<double>(strip.height()) / (shown.high - shown.low);
    const auto yOf = [&](float value) {
        return strip.bottom() - (static_cast<double>(value) - shown.low) * scale;
    };

    painter.setPen(QPen(palette().mid().color(), 0));
    painter.drawRect(strip.adjusted(0, 0, -1, -1));
    if (shown.low < 0.0f && shown.high > 0.0f) {
        painter.setPen(QPen(palette().midlight().color(), 0, Qt::DashLine));
        painter.drawLine(QPointF(strip.left(), yOf(0.0f)), QPointF(strip.right(), yOf(0.0f)));
    }
    painter.setPen(palette().text().color());
    const QRect labels(0, strip.top(), leftMargin - 4, strip.height());
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, QString::number(shown.high, 'g', 4));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, QString::number(shown.low, 'g', 4));
    painter.drawText(strip.adjusted(4, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, seriesLabel(series));

    painter.setClipRect(strip);
    for (std::size_t i = 0; i < view.slots.size() && i < columns.size(); ++i) {
        columns[i].points(which, points);
        line.clear();
        for (const PlotPoint& p : points)
            line.emplace_back(strip.left() + static_cast<double>(p.x), yOf(p.value));
        painter.setPen(QPen(slotColor(view.slots[i].slot), 0));
        painter.drawPolyline(line.data(), static_cast<int>(line.size()));
    }
    painter.setClipping(false);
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

void MotionPlotWidget::drawTimeAxis(QPainter& painter, const PlotView& view) {
    const QRect strip = stripRect(kPlotSeriesCount - 1);
    const std::int64_t length = view.to - view.from + 1; // microseconds
    const int step = timeStep(length);
    painter.setPen(palette().text().color());
    const int baseline = height() - 4;
    for (int seconds = 0; static_cast<std::int64_t>(seconds) * 1'000'000 <= length;
         seconds += step) {
        const double x = strip.right() - static_cast<double>(seconds) * 1e6 * strip.width() /
                                             static_cast<double>(length);
        painter.drawLine(QPointF(x, strip.bottom()), QPointF(x, strip.bottom() + 4));
        const QString text =
            seconds == 0 ? QStringLiteral("0 s") : QStringLiteral("-%1 s").arg(seconds);
        const int textWidth = fontMetrics().horizontalAdvance(text);
        painter.drawText(
            QPointF(std::clamp(x - textWidth / 2.0, 0.0, width() - textWidth * 1.0), baseline),
            text);
    }
}

} // namespace nem
