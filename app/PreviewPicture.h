#pragma once
// A still picture of the slot preview: the same controller model, axis lines, camera and
// wireframe, drawn by the software device into an image without a window. For the pose pictures
// of the motion-axes guide, in the window and in the documentation.

#include "D3DMatrix.h"

#include <QImage>
#include <QSize>

namespace nem {

// The preview's frame with the controller turned by `rotation` (the matrix a preview is handed);
// a null image when the device cannot draw it.
QImage drawPreviewPicture(const D3DMATRIX& rotation, QSize size);

} // namespace nem
