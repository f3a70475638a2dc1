#include "SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Clip planes, each as "distance >= 0" inside. The w plane keeps the perspective divide finite
// whatever matrix produced the vertex.
constexpr std::uint32_t outLeft = 1u << 0;   // x < -w
constexpr std::uint32_t outRight = 1u << 1;  // x > w
constexpr std::uint32_t outBottom = 1u << 2; // y < -w
constexpr std::uint32_t outTop = 1u << 3;    // y > w
constexpr std::uint32_t outNear = 1u << 4;   // z < 0
constexpr std::uint32_t outFar = 1u << 5;    // z > w
constexpr std::uint32_t outW = 1u << 6;      // w < minimumW
// A coordinate is not finite: the vertex is rejected whatever its partners are.
constexpr std::uint32_t outInvalid = 0xFFFFFFFFu;

constexpr double minimumW = 1e-6;
constexpr int planeCount = 7;

double planeDistance(int plane, double x, double y, double z, double w) {
    switch (plane) {
    case 0:
        return w + x;
    case 1:
        return w - x;
    case 2:
        return w + y;
    case 3:
        return w - y;
    case 4:
        return z;
    case 5:
        return w - z;
    default:
        return w - minimumW;
    }
}

constexpr std::uint32_t opaque(D3DCOLOR color) {
    return color | 0xFF000000u;
}

D3DCOLOR mix(D3DCOLOR c0, D3DCOLOR c1, double t) {
    D3DCOLOR result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = (c0 >> shift) & 0xFF;
        const double b = (c1 >> shift) & 0xFF;
        const auto channel = static_cast<std::uint32_t>(std::lround(a + (b - a) * t));
        result |= std::min<std::uint32_t>(channel, 255) << shift;
    }
    return result;
}

} // namespace

SoftwareRasterizer::SoftwareRasterizer(const RasterTarget& target_, const RasterViewport& viewport_)
    : target(target_), viewport(viewport_) {
    // Keep the viewport inside the target whatever the caller passed.
    viewport.x = std::clamp(viewport.x, 0, std::max(target.width, 0));
    viewport.y = std::clamp(viewport.y, 0, std::max(target.height, 0));
    viewport.width = std::clamp(viewport.width, 0, target.width - viewport.x);
    viewport.height = std::clamp(viewport.height, 0, target.height - viewport.y);
    halfWidth = viewport.width * 0.5;
    halfHeight = viewport.height * 0.5;
    centerX = viewport.x + halfWidth;
    centerY = viewport.y + halfHeight;
}

void SoftwareRasterizer::prepare(ClipVertex& v) const {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) {
        v.outcode = outInvalid;
        return;
    }
    const double x = v.x, y = v.y, z = v.z, w = v.w;
    std::uint32_t code = 0;
    code |= (w + x < 0) ? outLeft : 0u;
    code |= (w - x < 0) ? outRight : 0u;
    code |= (w + y < 0) ? outBottom : 0u;
    code |= (w - y < 0) ? outTop : 0u;
    code |= (z < 0) ? outNear : 0u;
    code |= (w - z < 0) ? outFar : 0u;
    code |= (w < minimumW) ? outW : 0u;
    v.outcode = code;
    if (code == 0) {
        toPixel(x, y, w, v.screenX, v.screenY);
    }
}

void SoftwareRasterizer::toPixel(double x, double y, double w, int& px, int& py) const {
    // Normalised x in [-1, 1] spans the viewport's pixels left to right, y bottom to top; a pixel
    // covers [i, i + 1). The far edge itself (x/w = 1) belongs to the last pixel.
    const double sx = centerX + (x / w) * halfWidth;
    const double sy = centerY - (y / w) * halfHeight;
    const double maxX = viewport.x + viewport.width - 1;
    const double maxY = viewport.y + viewport.height - 1;
    px = static_cast<int>(std::clamp(std::floor(sx), static_cast<double>(viewport.x), maxX));
    py = static_cast<int>(std::clamp(std::floor(sy), static_cast<double>(viewport.y), maxY));
}

void SoftwareRasterizer::drawLine(const ClipVertex& a, const ClipVertex& b) {
    if (viewport.width <= 0 || viewport.height <= 0) {
        return;
    }
    if (a.outcode == outInvalid || b.outcode == outInvalid) {
        return;
    }
    if ((a.outcode | b.outcode) == 0) {
        drawPixels(a.screenX, a.screenY, b.screenX, b.screenY, a.color, b.color);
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
        const double d0 = planeDistance(plane, ax, ay, az, aw);
        const double d1 = planeDistance(plane, ax + dx, ay + dy, az + dz, aw + dw);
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
    const D3DCOLOR c0 = t0 > 0.0 ? mix(a.color, b.color, t0) : a.color;
    const D3DCOLOR c1 = t1 < 1.0 ? mix(a.color, b.color, t1) : b.color;
    drawPixels(x0, y0, x1, y1, c0, c1);
}

void SoftwareRasterizer::drawPixels(int x0, int y0, int x1, int y1, D3DCOLOR c0, D3DCOLOR c1) {
    // Both ends are inside the viewport, and Bresenham's walk stays within their bounding box.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    const std::ptrdiff_t rowStep = stepY * static_cast<std::ptrdiff_t>(target.pitch);
    std::uint32_t* pixel =
        target.pixels +
        static_cast<std::ptrdiff_t>(y0) * static_cast<std::ptrdiff_t>(target.pitch) + x0;
    int error = dx + dy;
    int x = x0, y = y0;
    if (c0 == c1) {
        const std::uint32_t color = opaque(c0);
        for (;;) {
            *pixel = color;
            if (x == x1 && y == y1) {
                return;
            }
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                x += stepX;
                pixel += stepX;
            }
            if (twice <= dx) {
                error += dx;
                y += stepY;
                pixel += rowStep;
            }
        }
    }
    const int steps = std::max(dx, -dy);
    int step = 0;
    for (;;) {
        *pixel = opaque(steps == 0 ? c0 : mix(c0, c1, double(step) / steps));
        if (x == x1 && y == y1) {
            return;
        }
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
            pixel += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
            pixel += rowStep;
        }
        ++step;
    }
}

bool SoftwareRasterizer::isVisible(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                                   D3DCULL cull) {
    // The determinant of the homogeneous (x, y, w) rows is the triangle's winding as the eye sees
    // it: for vertices in front of the eye it has the sign of the projected area (positive =
    // counter-clockwise on screen), and it keeps that meaning for triangles that reach behind
    // the eye, whose visible part is what gets drawn.
    const double det = double(a.x) * (double(b.y) * c.w - double(c.y) * b.w) -
                       double(a.y) * (double(b.x) * c.w - double(c.x) * b.w) +
                       double(a.w) * (double(b.x) * c.y - double(c.x) * b.y);
    if (!(det != 0.0) || !std::isfinite(det)) {
        return false;
    }
    switch (cull) {
    case D3DCULL_CCW:
        return det < 0.0;
    case D3DCULL_CW:
        return det > 0.0;
    default:
        return true;
    }
}

void SoftwareRasterizer::drawWireTriangle(const ClipVertex& a, const ClipVertex& b,
                                          const ClipVertex& c, D3DCULL cull) {
    if ((a.outcode & b.outcode & c.outcode) != 0) {
        return; // entirely outside one plane
    }
    if (!isVisible(a, b, c, cull)) {
        return;
    }
    drawLine(a, b);
    drawLine(b, c);
    drawLine(c, a);
}
