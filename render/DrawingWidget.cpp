#include "DrawingWidget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace nem {

namespace {

constexpr QRgb opaqueBlack = 0xFF000000;
constexpr QRgb opaqueWhite = 0xFFFFFFFF;

// A colour that reads the same as a premultiplied one.
bool sameWhenPremultiplied(QRgb color) {
    return qAlpha(color) == 255 || color == 0;
}

std::size_t pixelCount(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

} // namespace

DrawingWidget::DrawingWidget(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f), dotRepaintTimer(new QTimer(this)) {
    setAttribute(Qt::WA_StaticContents);
    dotRepaintTimer->setSingleShot(true);
    dotRepaintTimer->setInterval(dotRepaintDelay);
    connect(dotRepaintTimer, &QTimer::timeout, this, [this] {
        update(pendingDots);
        pendingDots = QRect();
    });
}

QRgb DrawingWidget::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return 0;
    }
    const std::size_t index = static_cast<std::size_t>(x) +
                              static_cast<std::size_t>(y) * static_cast<std::size_t>(width());
    return index < pixels.size() ? pixels[index] : 0;
}

void DrawingWidget::coverWidget() {
    const std::size_t n = pixelCount(width(), height());
    if (pixels.size() != n) {
        pixels.resize(n, 0);
    }
}

qsizetype DrawingWidget::indexOf(int x, int y) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
        return -1;
    }
    // Before the first resize event the buffer may not cover the widget yet; size it rather than
    // write past its end.
    coverWidget();
    return static_cast<qsizetype>(x) + static_cast<qsizetype>(y) * width();
}

void DrawingWidget::setDotAbsolute(QRgb color, int x, int y) {
    const qsizetype index = indexOf(x, y);
    if (index < 0) {
        return;
    }
    pixels[static_cast<std::size_t>(index)] |= color;
    // An opaque colour leaves an opaque pixel; any other may leave one that is not.
    premultipliedAsIs = premultipliedAsIs && qAlpha(color) == 255;
    repaintDotSoon(x, y);
}

void DrawingWidget::repaintDotSoon(int x, int y) {
    pendingDots = pendingDots.united(QRect(x, y, 1, 1));
    if (!dotRepaintTimer->isActive()) {
        dotRepaintTimer->start();
    }
}

void DrawingWidget::setDotRelative(QRgb color, float x, float y) {
    // Scaled in single precision and truncated toward zero, so a fraction just below 0 still
    // lands on the first column or row.
    const float scaledX = static_cast<float>(width() - 1) * x;
    const float scaledY = static_cast<float>(height() - 1) * y;
    // NaN and values far outside int range are off the canvas anyway.
    if (!(scaledX > -1.0f && scaledX < static_cast<float>(width())) ||
        !(scaledY > -1.0f && scaledY < static_cast<float>(height()))) {
        return;
    }
    setDotAbsolute(color, static_cast<int>(scaledX), static_cast<int>(scaledY));
}

void DrawingWidget::clearCanvas(QRgb color) {
    coverWidget();
    std::fill(pixels.begin(), pixels.end(), color);
    premultipliedAsIs = sameWhenPremultiplied(color);
    update();
}

void DrawingWidget::paintStrokePoint(const QPointF& position) {
    // std::lround rounds halves away from zero; positions beyond int range are off the canvas.
    const double px = position.x();
    const double py = position.y();
    if (!(std::abs(px) < 1e9 && std::abs(py) < 1e9)) {
        return;
    }
    const auto x = static_cast<int>(std::lround(px));
    const auto y = static_cast<int>(std::lround(py));
    const qsizetype index = indexOf(x, y);
    if (index < 0) {
        return;
    }
    pixels[static_cast<std::size_t>(index)] = opaqueWhite;
    update(x, y, 1, 1);
}

void DrawingWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drawing = true;
    }
}

void DrawingWidget::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && drawing) {
        paintStrokePoint(event->position());
    }
}

void DrawingWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && drawing) {
        paintStrokePoint(event->position());
        drawing = false;
    }
}

void DrawingWidget::paintEvent(QPaintEvent* event) {
    coverWidget();
    if (pixels.empty()) {
        return;
    }
    // The buffer is drawn in place: the image only wraps it for the duration of this paint.
    const QImage image(reinterpret_cast<const uchar*>(pixels.data()), width(), height(),
                       static_cast<qsizetype>(width()) * static_cast<qsizetype>(sizeof(QRgb)),
                       premultipliedAsIs ? QImage::Format_ARGB32_Premultiplied
                                         : QImage::Format_ARGB32);
    // The image sits at (0, 0); only the part that needs repainting is drawn. Otherwise every
    // dot would redraw, and convert, the whole canvas.
    const QRect area = event->rect().intersected(rect());
    QPainter painter(this);
    painter.drawImage(area.topLeft(), image, area);
}

void DrawingWidget::resizeEvent(QResizeEvent* event) {
    const std::size_t n = pixelCount(event->size().width(), event->size().height());
    if (pixels.size() == n) {
        return;
    }
    pixels.assign(n, opaqueBlack);
    premultipliedAsIs = true;
}

} // namespace nem
