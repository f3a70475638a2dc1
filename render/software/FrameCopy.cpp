#include "software/FrameCopy.h"

#include <QImage>
#include <QPainter>

#include <cstring>

namespace nem {

namespace {

// Whether an opaque 0xFFRRGGBB word is stored as it is in images of this format.
bool holdsOpaqueWordsAsTheyAre(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

void copyFrame(QPaintDevice& device, QPoint place, const QImage& frame, const QRect& area) {
    const QRect target = area.translated(place);
    if (device.devType() == QInternal::Image) {
        auto& image = static_cast<QImage&>(device);
        // A painter costs more to begin than a preview's rows take to copy.
        if (image.devicePixelRatio() == 1.0 && frame.format() == QImage::Format_RGB32 &&
            holdsOpaqueWordsAsTheyAre(image.format()) && frame.rect().contains(area) &&
            image.rect().contains(target)) {
            const auto rowBytes = static_cast<std::size_t>(area.width()) * 4;
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::memcpy(image.scanLine(y + place.y()) +
                                static_cast<std::ptrdiff_t>(target.left()) * 4,
                            frame.constScanLine(y) + static_cast<std::ptrdiff_t>(area.left()) * 4,
                            rowBytes);
            return;
        }
    }
    QPainter painter(&device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target.topLeft(), frame, area);
}

} // namespace nem
