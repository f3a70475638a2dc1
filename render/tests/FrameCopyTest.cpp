// Copying a frame into a backing store's image, at the frame's own place or at one of the frames
// held below it: row by row where the image holds opaque words as they are, and in every case
// exactly what a painter in source mode leaves.
#include "software/FrameCopy.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace nem;

namespace {

// An opaque frame with a different colour at every pixel.
QImage opaqueFrame(QSize size) {
    QImage frame(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, 0xFF000000u | static_cast<unsigned>(x * 7919 + y * 104729));
    return frame;
}

// A target that holds something else everywhere, translucent where its format allows.
QImage targetOf(QImage::Format format, QSize size) {
    QImage target(size, format);
    target.fill(QColor(10, 200, 30, 128));
    return target;
}

struct CopyCase {
    const char* name;
    QImage::Format format;
    QSize targetSize;
    QRect area;
    QPoint place = {};
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FrameCopy, LeavesWhatAPainterInSourceModeLeaves) {
    const CopyCase& c = GetParam();
    const QImage frame = opaqueFrame(QSize(40, 30));
    QImage copied = targetOf(c.format, c.targetSize);
    QImage painted = copied.copy();
    copyFrame(copied, c.place, frame, c.area);
    {
        QPainter painter(&painted);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(c.area.topLeft() + c.place, frame, c.area);
    }
    EXPECT_EQ(copied, painted);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FrameCopy,
    ::testing::Values(
        CopyCase{"Rgb32Part", QImage::Format_RGB32, QSize(40, 30), QRect(5, 3, 20, 10)},
        CopyCase{"Rgb32Whole", QImage::Format_RGB32, QSize(40, 30), QRect(0, 0, 40, 30)},
        CopyCase{"Argb32Part", QImage::Format_ARGB32, QSize(40, 30), QRect(5, 3, 20, 10)},
        CopyCase{"PremultipliedCorner", QImage::Format_ARGB32_Premultiplied, QSize(40, 30),
                 QRect(39, 29, 1, 1)},
        CopyCase{"Rgb16ByPainter", QImage::Format_RGB16, QSize(40, 30), QRect(5, 3, 20, 10)},
        CopyCase{"WiderTarget", QImage::Format_RGB32, QSize(50, 40), QRect(5, 3, 20, 10)},
        CopyCase{"SecondOfThreeFrames", QImage::Format_RGB32, QSize(40, 90), QRect(5, 3, 20, 10),
                 QPoint(0, 30)},
        CopyCase{"LastOfFourFramesWhole", QImage::Format_ARGB32_Premultiplied, QSize(40, 120),
                 QRect(0, 0, 40, 30), QPoint(0, 90)},
        CopyCase{"PartlyBelowTheTargetByPainter", QImage::Format_RGB32, QSize(40, 30),
                 QRect(5, 3, 20, 10), QPoint(0, 25)}),
    [](const ::testing::TestParamInfo<CopyCase>& param) { return std::string(param.param.name); });

} // namespace
