#pragma once
// Copying a finished frame into a window's backing store.

#include <QPoint>
#include <QRect>

class QImage;
class QPaintDevice;

namespace nem {

// Copies `area` of `frame`, whose pixels are opaque, to `area` moved by `place` in `device`, as a
// painter in source mode would: row by row where the device is an image whose pixels hold
// 0xAARRGGBB words (each opaque pixel then reads the same) and that holds the whole moved area,
// through a painter otherwise.
void copyFrame(QPaintDevice& device, QPoint place, const QImage& frame, const QRect& area);

} // namespace nem
