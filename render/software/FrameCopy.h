#pragma once
// Copying a finished frame into a window's backing store.

#include <QRect>

class QImage;
class QPaintDevice;

namespace nem {

// Copies `area` of `frame`, whose pixels are opaque, into the same place of `device` as a painter
// in source mode would, row by row where the device is an image of the frame's size whose pixels
// hold 0xAARRGGBB words (each opaque pixel then reads the same), through a painter otherwise.
void copyFrame(QPaintDevice& device, const QImage& frame, const QRect& area);

} // namespace nem
