// Clipping: lines with an end outside the view volume cut to the part inside it, in
// homogeneous clip space.
#include "software/RasterClipSpace.h"
#include "software/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>

namespace nem {

void SoftwareRasterizer::toPixel(double x, double y, double w, int& px, int& py) const {
    // Normalised x in [-1, 1] spans the viewport's pixels left to right, y bottom to top; a pixel
    // covers [i, i + 1). The far edge itself (x/w = 1) belongs to the last pixel.
    const double sx = centerX + (x / w) * halfWidth;
    const double sy = centerY - (y / w) * halfHeight;
    px = static_cast<int>(
        std::clamp(std::floor(sx), static_cast<double>(viewport.x), static_cast<double>(maxX)));
    py = static_cast<int>(
        std::clamp(std::floor(sy), static_cast<double>(viewport.y), static_cast<double>(maxY)));
}

void SoftwareRasterizer::drawLine(const ClipVertex& a, const ClipVertex& b) {
    if (a.outcode == outInvalid || b.outcode == outInvalid) {
        return;
    }
    if ((a.outcode | b.outcode) == 0) {
        const Pixel pa = project(a), pb = project(b);
        drawPixels(pa.x, pa.y, pb.x, pb.y, a.color, b.color);
        return;
    }
    if ((a.outcode & b.outcode) != 0) {
        return; // both outside one plane (or a coordinate is not finite)
    }
    clipAndDraw(a, b);
}

void SoftwareRasterizer::clipAndDraw(const ClipVertex& a, const ClipVertex& b) {
    // Liang-Barsky against every plane, in double so that no difference overflows.
    const double ax = a.x, ay = a.y, az = a.z, aw = a.w;
    const double dx = double(b.x) - ax, dy = double(b.y) - ay, dz = double(b.z) - az,
                 dw = double(b.w) - aw;
    double t0 = 0.0, t1 = 1.0;
    for (int plane = 0; plane < planeCount; ++plane) {
        const double d0 = clipPlaneDistance(plane, ax, ay, az, aw);
        const double d1 = clipPlaneDistance(plane, ax + dx, ay + dy, az + dz, aw + dw);
        if (d0 < 0 && d1 < 0) {
            return;
        }
        if (d0 < 0) {
            t0 = std::max(t0, d0 / (d0 - d1));
        } else if (d1 < 0) {
            t1 = std::min(t1, d0 / (d0 - d1));
        }
        if (!(t0 <= t1)) {
            return;
        }
    }
    int x0, y0, x1, y1;
    toPixel(ax + t0 * dx, ay + t0 * dy, std::max(aw + t0 * dw, minimumW), x0, y0);
    toPixel(ax + t1 * dx, ay + t1 * dy, std::max(aw + t1 * dw, minimumW), x1, y1);
    const D3DCOLOR c0 = t0 > 0.0 ? mixColours(a.color, b.color, t0) : a.color;
    const D3DCOLOR c1 = t1 < 1.0 ? mixColours(a.color, b.color, t1) : b.color;
    drawPixels(x0, y0, x1, y1, c0, c1);
}

} // namespace nem
