#include "SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    halfWidthF = static_cast<float>(halfWidth);
    halfHeightF = static_cast<float>(halfHeight);
    centerXF = static_cast<float>(centerX);
    centerYF = static_cast<float>(centerY);
    maxX = viewport.x + viewport.width - 1;
    maxY = viewport.y + viewport.height - 1;
}

SoftwareRasterizer::ClipVertex SoftwareRasterizer::transformVertex(const std::byte* vertex,
                                                                   const float p[3],
                                                                   const VertexStream& stream,
                                                                   const D3DMATRIX& m) const {
    ClipVertex v;
    v.color = stream.fixedColour;
    if (stream.hasColour && vertex != nullptr) {
        std::memcpy(&v.color, vertex + stream.colourOffset, sizeof v.color);
    }
    v.x = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
    v.y = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
    v.z = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2];
    v.w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
    // Any infinity or NaN makes the sum of the products NaN.
    if (!(v.x * 0.0f + v.y * 0.0f + v.z * 0.0f + v.w * 0.0f == 0.0f)) {
        v.outcode = outInvalid;
        return v;
    }
    const float x = v.x, y = v.y, z = v.z, w = v.w;
    std::uint32_t code = 0;
    code |= (w + x < 0) ? outLeft : 0u;
    code |= (w - x < 0) ? outRight : 0u;
    code |= (w + y < 0) ? outBottom : 0u;
    code |= (w - y < 0) ? outTop : 0u;
    code |= (z < 0) ? outNear : 0u;
    code |= (w - z < 0) ? outFar : 0u;
    code |= (w < static_cast<float>(minimumW)) ? outW : 0u;
    v.outcode = code;
    return v;
}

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
    if (c0 == c1) {
        // One colour: walk the longer axis, stepping the shorter one when the error wraps.
        const std::uint32_t color = opaque(c0);
        const int shorter = std::min(dx, -dy), longer = std::max(dx, -dy);
        const std::ptrdiff_t major = dx >= -dy ? stepX : rowStep;
        const std::ptrdiff_t minor = dx >= -dy ? rowStep : stepX;
        int wrap = longer / 2;
        for (int i = 0;; ++i) {
            *pixel = color;
            if (i == longer) {
                return;
            }
            pixel += major;
            wrap -= shorter;
            if (wrap < 0) {
                wrap += longer;
                pixel += minor;
            }
        }
    }
    int error = dx + dy;
    int x = x0, y = y0;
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

namespace {

// Determinant of rows r0, r1, r2 of the 4 x 3 matrix made of the transform's x, y and w columns.
double minor3(const D3DMATRIX& m, int r0, int r1, int r2) {
    auto at = [&](int row, int column) {
        static constexpr int columns[3] = {0, 1, 3};
        return static_cast<double>(m.m[row][columns[column]]);
    };
    return at(r0, 0) * (at(r1, 1) * at(r2, 2) - at(r2, 1) * at(r1, 2)) -
           at(r0, 1) * (at(r1, 0) * at(r2, 2) - at(r2, 0) * at(r1, 2)) +
           at(r0, 2) * (at(r1, 0) * at(r2, 1) - at(r2, 0) * at(r1, 1));
}

} // namespace

// Decides a triangle's facing from its model-space corners, before any of them is transformed.
// The determinant of the transformed corners' homogeneous (x, y, w) rows is the on-screen
// winding for corners in front of the eye (positive = counter-clockwise) and keeps that meaning
// for triangles reaching behind it. By the Cauchy-Binet formula it splits into the triangle's
// plane (normal n, offset p0 . n) and four cofactors of the transform.
class SoftwareRasterizer::FacingTest {
public:
    FacingTest(const D3DMATRIX& transform, D3DCULL cull) : cullMode(cull) {
        weight[0] = static_cast<float>(minor3(transform, 1, 2, 3));
        weight[1] = static_cast<float>(-minor3(transform, 0, 2, 3));
        weight[2] = static_cast<float>(minor3(transform, 0, 1, 3));
        offset = static_cast<float>(minor3(transform, 0, 1, 2));
    }

    bool isVisible(const float p0[3], const float p1[3], const float p2[3]) const {
        const float e1x = p1[0] - p0[0], e1y = p1[1] - p0[1], e1z = p1[2] - p0[2];
        const float e2x = p2[0] - p0[0], e2y = p2[1] - p0[1], e2z = p2[2] - p0[2];
        const float nx = e1y * e2z - e1z * e2y;
        const float ny = e1z * e2x - e1x * e2z;
        const float nz = e1x * e2y - e1y * e2x;
        const float det = nx * weight[0] + ny * weight[1] + nz * weight[2] +
                          (p0[0] * nx + p0[1] * ny + p0[2] * nz) * offset;
        // NaN fails every comparison, so a triangle with non-finite numbers is never drawn.
        switch (cullMode) {
        case D3DCULL_CCW:
            return det < 0.0f;
        case D3DCULL_CW:
            return det > 0.0f;
        default:
            return det < 0.0f || det > 0.0f;
        }
    }

private:
    float weight[3]; // cofactors for the triangle's normal
    float offset;    // cofactor for the triangle's plane offset
    D3DCULL cullMode;
};

void SoftwareRasterizer::drawLineList(const VertexStream& stream, std::uint32_t lineCount,
                                      const D3DMATRIX& m) {
    if (viewport.width <= 0 || viewport.height <= 0) {
        return;
    }
    const std::byte* vertex = stream.data;
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        float p[2][3];
        std::memcpy(p[0], vertex, sizeof p[0]);
        std::memcpy(p[1], vertex + stream.stride, sizeof p[1]);
        const ClipVertex a = transformVertex(vertex, p[0], stream, m);
        const ClipVertex b = transformVertex(vertex + stream.stride, p[1], stream, m);
        vertex += 2 * std::size_t{stream.stride};
        drawLine(a, b);
    }
}

bool SoftwareRasterizer::whollyInView(const PositionBounds& bounds, const D3DMATRIX& m) const {
    // The view volume is convex in clip space and the transform is linear there, so when the
    // box's eight corners are inside, so is everything within the box.
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1) != 0 ? bounds.hi[0] : bounds.lo[0],
                            (corner & 2) != 0 ? bounds.hi[1] : bounds.lo[1],
                            (corner & 4) != 0 ? bounds.hi[2] : bounds.lo[2]};
        VertexStream none;
        if (transformVertex(nullptr, p, none, m).outcode != 0) {
            return false;
        }
    }
    return true;
}

void SoftwareRasterizer::drawWireTriangleList(
    const VertexStream& stream, std::uint32_t triangleCount, const D3DMATRIX& m, D3DCULL cull,
    const std::vector<std::optional<PositionBounds>>* runBounds) {
    if (viewport.width <= 0 || viewport.height <= 0) {
        return;
    }
    // Culling comes first, from the model-space corners: hidden triangles are never
    // transformed.
    const FacingTest facing(m, cull);
    const std::size_t stride = stream.stride;
    const std::uint32_t color = opaque(stream.fixedColour);
    constexpr std::uint32_t perRun = VertexStorage::trianglesPerRun;
    // Local copies stay in registers across the pixel writes.
    const float xColumn[4] = {m.m[0][0], m.m[1][0], m.m[2][0], m.m[3][0]};
    const float yColumn[4] = {m.m[0][1], m.m[1][1], m.m[2][1], m.m[3][1]};
    const float wColumn[4] = {m.m[0][3], m.m[1][3], m.m[2][3], m.m[3][3]};
    const bool fastPossible = runBounds != nullptr && !stream.hasColour &&
                              runBounds->size() == (triangleCount + perRun - 1) / perRun;

    for (std::uint32_t first = 0; first < triangleCount; first += perRun) {
        const std::uint32_t last = std::min(triangleCount, first + perRun);
        const std::byte* vertex = stream.data + std::size_t{first} * 3 * stride;
        const auto& bounds = fastPossible ? (*runBounds)[first / perRun] : std::nullopt;
        if (bounds && whollyInView(*bounds, m)) {
            // Every vertex of the run is in view: no outcodes, no clipping, one colour.
            for (std::uint32_t i = first; i < last; ++i, vertex += 3 * stride) {
                float p[3][3];
                std::memcpy(p[0], vertex, sizeof p[0]);
                std::memcpy(p[1], vertex + stride, sizeof p[1]);
                std::memcpy(p[2], vertex + 2 * stride, sizeof p[2]);
                if (!facing.isVisible(p[0], p[1], p[2])) {
                    continue;
                }
                Pixel corner[3];
                for (int k = 0; k < 3; ++k) {
                    const float* q = p[k];
                    ClipVertex v;
                    v.x = q[0] * xColumn[0] + q[1] * xColumn[1] + q[2] * xColumn[2] + xColumn[3];
                    v.y = q[0] * yColumn[0] + q[1] * yColumn[1] + q[2] * yColumn[2] + yColumn[3];
                    v.w = q[0] * wColumn[0] + q[1] * wColumn[1] + q[2] * wColumn[2] + wColumn[3];
                    corner[k] = project(v);
                }
                const int left = std::min({corner[0].x, corner[1].x, corner[2].x});
                const int right = std::max({corner[0].x, corner[1].x, corner[2].x});
                const int top = std::min({corner[0].y, corner[1].y, corner[2].y});
                const int bottom = std::max({corner[0].y, corner[1].y, corner[2].y});
                if (right - left <= 1 && bottom - top <= 1) {
                    // A line between neighbouring pixels is just its two ends.
                    for (const Pixel& c : corner) {
                        target.pixels[static_cast<std::size_t>(c.y) * target.pitch +
                                      static_cast<std::size_t>(c.x)] = color;
                    }
                    continue;
                }
                drawPixels(corner[0].x, corner[0].y, corner[1].x, corner[1].y, color, color);
                drawPixels(corner[1].x, corner[1].y, corner[2].x, corner[2].y, color, color);
                drawPixels(corner[2].x, corner[2].y, corner[0].x, corner[0].y, color, color);
            }
            continue;
        }
        drawClippedTriangles(stream, vertex, last - first, m, facing);
    }
}

void SoftwareRasterizer::drawClippedTriangles(const VertexStream& stream, const std::byte* vertex,
                                              std::uint32_t triangleCount, const D3DMATRIX& m,
                                              const FacingTest& facing) {
    const std::size_t stride = stream.stride;
    for (std::uint32_t i = 0; i < triangleCount; ++i, vertex += 3 * stride) {
        float p[3][3];
        std::memcpy(p[0], vertex, sizeof p[0]);
        std::memcpy(p[1], vertex + stride, sizeof p[1]);
        std::memcpy(p[2], vertex + 2 * stride, sizeof p[2]);
        if (!facing.isVisible(p[0], p[1], p[2])) {
            continue;
        }
        const ClipVertex a = transformVertex(vertex, p[0], stream, m);
        const ClipVertex b = transformVertex(vertex + stride, p[1], stream, m);
        const ClipVertex c = transformVertex(vertex + 2 * stride, p[2], stream, m);
        if ((a.outcode & b.outcode & c.outcode) != 0) {
            continue; // entirely outside one plane
        }
        if ((a.outcode | b.outcode | c.outcode) == 0) {
            // The usual case: every corner on screen, each projected once.
            const Pixel pa = project(a), pb = project(b), pc = project(c);
            drawPixels(pa.x, pa.y, pb.x, pb.y, a.color, b.color);
            drawPixels(pb.x, pb.y, pc.x, pc.y, b.color, c.color);
            drawPixels(pc.x, pc.y, pa.x, pa.y, c.color, a.color);
            continue;
        }
        drawLine(a, b);
        drawLine(b, c);
        drawLine(c, a);
    }
}
