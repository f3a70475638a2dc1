#pragma once
// Canvas on which touchpad contacts leave single coloured pixels; the user may also draw on it with
// the left mouse button. GUI thread only.

#include <QRect>
#include <QRgb>
#include <QWidget>

#include <vector>

class QTimer;

namespace nem {

class DrawingWidget : public QWidget {
    Q_OBJECT

public:
    explicit DrawingWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    // The colour held for pixel (x, y); 0 when the buffer does not cover that pixel.
    QRgb pixelAt(int x, int y) const;
    // The whole buffer, row-major, one entry per widget pixel once the widget has been sized.
    const std::vector<QRgb>& pixelBuffer() const { return pixels; }

public Q_SLOTS:
    // ORs the colour into pixel (x, y) when it lies on the canvas.
    void setDotAbsolute(QRgb color, int x, int y);
    // ORs the colour into the pixel at fractions (x, y) of the canvas, 0 = left/top, 1 =
    // right/bottom.
    void setDotRelative(QRgb color, float x, float y);
    // Fills the whole canvas with one colour.
    void clearCanvas(QRgb color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Grows or shrinks the buffer to the widget's size, keeping entries; new ones are transparent.
    void coverWidget();
    // Index of (x, y) in the buffer, or -1 when the point is off the canvas.
    qsizetype indexOf(int x, int y);
    // Replaces the pixel under a mouse position (rounded to the nearest pixel) with opaque white.
    void paintStrokePoint(const QPointF& position);
    // Asks for the dot's pixel to be repainted within one display frame.
    void repaintDotSoon(int x, int y);

    // Dots arrive one per report, each in its own pass of the event loop: repainted one by one,
    // every dot would cost a paint and a flush to the window system. They are gathered instead
    // and repainted together once a frame.
    static constexpr int dotRepaintDelay = 16; // milliseconds, about one display frame

    std::vector<QRgb> pixels; // 0xAARRGGBB, entry x + y * width
    // True while every entry reads the same premultiplied or not (opaque, or all zero): the
    // buffer is then drawn as premultiplied, as Qt draws, instead of being converted (on Qt's
    // worker threads, for a large area) at every paint.
    bool premultipliedAsIs = true;
    bool drawing = false;    // left button pressed on the canvas and not yet released
    QRect pendingDots;       // bounds of the dots not yet repainted
    QTimer* dotRepaintTimer; // single shot: repaints pendingDots
};

} // namespace nem
