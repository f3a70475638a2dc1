#include "DrawingWidget.h"
#include "PaintCounter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <ostream>

using namespace nem;

namespace {

constexpr QRgb black = 0xFF000000;
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb blue = 0xFF0000FF;
constexpr QRgb red = 0xFFFF0000;

class DrawingWidgetTest : public ::testing::Test {
protected:
    void SetUp() override { showAt(100, 50); }

    void showAt(int width, int height) {
        canvas = std::make_unique<DrawingWidget>();
        canvas->resize(width, height);
        canvas->show();
        QApplication::processEvents();
        ASSERT_EQ(canvas->width(), width);
        ASSERT_EQ(canvas->height(), height);
    }

    // Counts buffer entries that differ from the given colour.
    std::size_t countNot(QRgb color) const {
        const auto& buffer = canvas->pixelBuffer();
        return static_cast<std::size_t>(
            std::count_if(buffer.begin(), buffer.end(), [&](QRgb p) { return p != color; }));
    }

    void sendMouse(QEvent::Type type, QPointF position, Qt::MouseButton button,
                   Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, canvas->mapToGlobal(position), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }

    // Runs the event loop long enough for every repaint asked for so far to be done: dots are
    // repainted up to a display frame later.
    static void letRepaintsHappen() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 100) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // What the window shows, not a fresh rendering of the widget.
    QImage shownOnScreen() const {
        return canvas->screen()
            ->grabWindow(canvas->winId())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }

    std::unique_ptr<DrawingWidget> canvas;
};

TEST_F(DrawingWidgetTest, StartsOpaqueBlackAndCoversTheWidget) {
    EXPECT_EQ(canvas->pixelBuffer().size(), 100u * 50u);
    EXPECT_EQ(countNot(black), 0u);
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_StaticContents));
}

struct RelativeDot {
    const char* name;
    float x, y;
    int column, row; // -1 when the dot is dropped
};

void PrintTo(const RelativeDot& dot, std::ostream* os) {
    *os << dot.name << " (" << dot.x << ", " << dot.y << ")";
}

class DrawingWidgetRelative : public DrawingWidgetTest,
                              public ::testing::WithParamInterface<RelativeDot> {};

TEST_P(DrawingWidgetRelative, MapsFractionsByTruncation) {
    const RelativeDot& dot = GetParam();
    canvas->setDotRelative(blue, dot.x, dot.y);
    if (dot.column < 0) {
        EXPECT_EQ(countNot(black), 0u);
        return;
    }
    EXPECT_EQ(canvas->pixelAt(dot.column, dot.row), blue);
    EXPECT_EQ(countNot(black), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Canvas100x50, DrawingWidgetRelative,
    ::testing::Values(RelativeDot{"TopLeft", 0.0f, 0.0f, 0, 0},
                      RelativeDot{"OneOneIsLastColumnAndRow", 1.0f, 1.0f, 99, 49},
                      RelativeDot{"HalfTruncates", 0.5f, 0.5f, 49, 24},
                      RelativeDot{"SlightlyNegativeTruncatesToZero", -0.001f, -0.001f, 0, 0},
                      RelativeDot{"NegativeBeyondOnePixelDropped", -0.02f, 0.5f, -1, -1},
                      RelativeDot{"RowNegativeBeyondOnePixelDropped", 0.5f, -0.03f, -1, -1},
                      RelativeDot{"BeyondRightEdgeDropped", 1.02f, 0.5f, -1, -1},
                      RelativeDot{"JustAboveOneTruncatesInside", 1.005f, 1.01f, 99, 49},
                      RelativeDot{"NaNDropped", std::numeric_limits<float>::quiet_NaN(), 0.5f, -1,
                                  -1},
                      RelativeDot{"HugeDropped", 1e30f, -1e30f, -1, -1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DrawingWidgetTest, AbsoluteDotsOrIntoThePixelAndOutsideIsIgnored) {
    canvas->clearCanvas(0);
    canvas->setDotAbsolute(blue, 10, 20);
    canvas->setDotAbsolute(red, 10, 20);
    EXPECT_EQ(canvas->pixelAt(10, 20), 0xFFFF00FFu);
    // Row-major layout: (x, y) is entry x + y * width.
    EXPECT_EQ(canvas->pixelBuffer()[10 + 20 * 100], 0xFFFF00FFu);

    for (auto [x, y] : {std::pair{-1, 0}, {100, 0}, {0, -1}, {0, 50}, {100, 50}}) {
        canvas->setDotAbsolute(white, x, y);
    }
    EXPECT_EQ(countNot(0), 1u);
}

TEST_F(DrawingWidgetTest, WhiteStaysWhiteUnderFurtherDots) {
    canvas->setDotAbsolute(white, 3, 4);
    canvas->setDotAbsolute(blue, 3, 4);
    EXPECT_EQ(canvas->pixelAt(3, 4), white);
}

TEST_F(DrawingWidgetTest, ClearFillsEveryPixel) {
    canvas->setDotAbsolute(blue, 1, 1);
    canvas->setDotRelative(red, 0.7f, 0.2f);
    canvas->clearCanvas(0xFF123456);
    EXPECT_EQ(countNot(0xFF123456), 0u);
    canvas->clearCanvas(black);
    EXPECT_EQ(countNot(black), 0u);
}

TEST_F(DrawingWidgetTest, ResizeKeepsContentsOnlyWhenThePixelCountStays) {
    showAt(200, 100);
    canvas->setDotAbsolute(blue, 150, 0); // entry 150
    canvas->resize(100, 200);
    QApplication::processEvents();
    ASSERT_EQ(canvas->pixelBuffer().size(), 200u * 100u);
    // The same entry re-read with the new width: column 50 of row 1.
    EXPECT_EQ(canvas->pixelAt(50, 1), blue);
    EXPECT_EQ(countNot(black), 1u);

    canvas->resize(120, 60);
    QApplication::processEvents();
    EXPECT_EQ(canvas->pixelBuffer().size(), 120u * 60u);
    EXPECT_EQ(countNot(black), 0u);
}

TEST_F(DrawingWidgetTest, PaintShowsTheBuffer) {
    canvas->setDotAbsolute(red, 5, 6);
    canvas->setDotAbsolute(blue, 99, 49);
    const QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(image.pixel(5, 6), red);
    EXPECT_EQ(image.pixel(99, 49), blue);
    EXPECT_EQ(image.pixel(0, 0), black);
}

TEST_F(DrawingWidgetTest, RepaintsOfSinglePixelsLeaveTheScreenShowingTheBuffer) {
    // What the window shows, not a fresh rendering: dots and strokes repaint only their own
    // pixels, so the screen must still match the buffer everywhere after them.
    canvas->clearCanvas(red);
    QApplication::processEvents();
    canvas->setDotAbsolute(blue, 5, 6);
    canvas->setDotRelative(blue, 1.0f, 1.0f);
    letRepaintsHappen();
    sendMouse(QEvent::MouseButtonPress, {30, 20}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, {31, 20}, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, {60, 40}, Qt::LeftButton, Qt::NoButton);
    canvas->setDotAbsolute(blue, 5, 6); // already blue: unchanged, still repainted
    letRepaintsHappen();

    const QImage shown = shownOnScreen();
    ASSERT_EQ(shown.size(), QSize(100, 50));
    EXPECT_EQ(shown.pixel(5, 6), 0xFFFF00FFu);
    EXPECT_EQ(shown.pixel(99, 49), 0xFFFF00FFu);
    EXPECT_EQ(shown.pixel(31, 20), white);
    EXPECT_EQ(shown.pixel(60, 40), white);
    std::size_t differing = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            differing += shown.pixel(x, y) != canvas->pixelAt(x, y) ? 1u : 0u;
    EXPECT_EQ(differing, 0u);
}

TEST_F(DrawingWidgetTest, DotsArrivingOnePerEventLoopPassAreRepaintedTogether) {
    // As reports deliver them: one dot, then the event loop runs, then the next. Each dot asking
    // for its own repaint would mean a paint and a flush per report.
    letRepaintsHappen();
    PaintCounter counter;
    canvas->installEventFilter(&counter);
    constexpr int dots = 200;
    for (int i = 0; i < dots; ++i) {
        canvas->setDotAbsolute(i % 2 == 0 ? blue : red, i % 100, i / 4);
        QApplication::processEvents();
    }
    letRepaintsHappen();
    canvas->removeEventFilter(&counter);
    EXPECT_GE(counter.paints, 1);
    EXPECT_LT(counter.paints, dots / 4);

    const QImage shown = shownOnScreen();
    for (int i = 0; i < dots; ++i) {
        EXPECT_EQ(shown.pixel(i % 100, i / 4), canvas->pixelAt(i % 100, i / 4)) << "dot " << i;
    }
    EXPECT_EQ(canvas->pixelAt(0, 0), blue);
}

TEST(DrawingWidgetUnsized, DotsBeforeTheFirstResizeStayInsideTheBuffer) {
    DrawingWidget canvas;
    canvas.resize(30, 20); // hidden: the resize event is still pending
    canvas.setDotAbsolute(blue, 29, 19);
    canvas.setDotRelative(red, 1.0f, 1.0f);
    EXPECT_GE(canvas.pixelBuffer().size(), 30u * 20u);
    EXPECT_EQ(canvas.pixelAt(29, 19), 0xFFFF00FFu);
}

TEST_F(DrawingWidgetTest, LeftButtonStrokeLeavesOneWhitePixelPerMove) {
    canvas->clearCanvas(blue);
    sendMouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(countNot(blue), 0u) << "a press draws nothing";

    sendMouse(QEvent::MouseMove, {12.4, 10.5}, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, {20.6, 30.49}, Qt::NoButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, {500, 30}, Qt::NoButton, Qt::LeftButton); // off the canvas
    EXPECT_EQ(canvas->pixelAt(12, 11), white) << "halves round away from zero";
    EXPECT_EQ(canvas->pixelAt(21, 30), white);
    EXPECT_EQ(countNot(blue), 2u) << "moves are not joined";

    sendMouse(QEvent::MouseButtonRelease, {40, 40}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(canvas->pixelAt(40, 40), white);
    EXPECT_EQ(countNot(blue), 3u);

    // The stroke has ended: further moves draw nothing.
    sendMouse(QEvent::MouseMove, {45, 45}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(countNot(blue), 3u);
}

TEST_F(DrawingWidgetTest, OtherButtonsDoNotDraw) {
    sendMouse(QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    sendMouse(QEvent::MouseMove, {11, 11}, Qt::NoButton, Qt::RightButton);
    sendMouse(QEvent::MouseButtonRelease, {12, 12}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(countNot(black), 0u);

    // Left pressed but the move reports no left button held: nothing is drawn.
    sendMouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, {11, 11}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(countNot(black), 0u);
    // A right release does not end the left stroke.
    sendMouse(QEvent::MouseButtonRelease, {12, 12}, Qt::RightButton, Qt::LeftButton);
    sendMouse(QEvent::MouseMove, {13, 13}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(canvas->pixelAt(13, 13), white);
    EXPECT_EQ(countNot(black), 1u);
}

TEST_F(DrawingWidgetTest, MouseReplacesDotsInsteadOfOring) {
    canvas->setDotAbsolute(blue, 5, 5);
    sendMouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, {-0.4, 0.4}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(canvas->pixelAt(0, 0), white) << "-0.4 rounds to column 0";
    canvas->setDotAbsolute(red, 0, 0);
    EXPECT_EQ(canvas->pixelAt(0, 0), white);
}

} // namespace

// The canvas is drawn as premultiplied while that reads the same as its buffer; any colour that
// does not (translucent) must still show as the buffer drawn over the widget's background.
struct ShownColours {
    const char* name;
    QRgb clear;                // the canvas is cleared to this first
    QRgb dot;                  // then a dot of this at (5, 6)
    bool thenClearOpaqueBlack; // and cleared to opaque black again after
};

class DrawingWidgetColours : public DrawingWidgetTest,
                             public ::testing::WithParamInterface<ShownColours> {};

TEST_P(DrawingWidgetColours, ShowTheBufferDrawnOverTheBackground) {
    const ShownColours& colours = GetParam();
    canvas->clearCanvas(colours.clear);
    canvas->setDotAbsolute(colours.dot, 5, 6);
    if (colours.thenClearOpaqueBlack)
        canvas->clearCanvas(black);
    const QImage shown =
        canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The buffer as it stands, non-premultiplied, over what the widget shows without it.
    QImage expected(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(canvas->palette().color(canvas->backgroundRole()));
    const auto& buffer = canvas->pixelBuffer();
    const QImage image(reinterpret_cast<const uchar*>(buffer.data()), canvas->width(),
                       canvas->height(), canvas->width() * 4, QImage::Format_ARGB32);
    {
        QPainter painter(&expected);
        painter.drawImage(0, 0, image);
    }
    ASSERT_EQ(shown.size(), expected.size());
    std::size_t differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != expected.pixel(x, y) ? 1u : 0u;
    EXPECT_EQ(differing, 0u) << "the dot at (5, 6): shown " << std::hex << shown.pixel(5, 6)
                             << ", expected " << expected.pixel(5, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingWidgetColours,
    ::testing::Values(ShownColours{"OpaqueDotOnOpaque", black, blue, false},
                      ShownColours{"TranslucentClear", 0x80204060, blue, false},
                      ShownColours{"TranslucentDotOnTransparent", 0x00000000, 0x80FF0000, false},
                      ShownColours{"TransparentClearAndOpaqueDot", 0x00000000, red, false},
                      ShownColours{"OpaqueAgainAfterTranslucent", 0x80204060, 0x40FF0000, true}),
    [](const ::testing::TestParamInfo<ShownColours>& row) { return row.param.name; });
