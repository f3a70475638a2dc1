#include "SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The one-colour line walk: from the first end along the longer axis, stepping the shorter one
// each time the remainder, which starts at half the longer extent, runs out; both ends included.
// Calls plot with the offset of each pixel from the first end, rows being pitch apart. The walk
// stays within the bounding box of the two ends.
template <typename Plot> void walkSolidLine(int dx, int dy, std::ptrdiff_t pitch, Plot&& plot) {
    const int longX = std::abs(dx), longY = std::abs(dy);
    const std::ptrdiff_t stepX = dx > 0 ? 1 : -1;
    const std::ptrdiff_t stepY = dy > 0 ? pitch : -pitch;
    const int shorter = std::min(longX, longY), longer = std::max(longX, longY);
    const std::ptrdiff_t major = longX >= longY ? stepX : stepY;
    const std::ptrdiff_t minor = longX >= longY ? stepY : stepX;
    int wrap = longer / 2;
    std::ptrdiff_t offset = 0;
    for (int i = 0;; ++i) {
        plot(offset);
        if (i == longer) {
            return;
        }
        offset += major;
        wrap -= shorter;
        if (wrap < 0) {
            wrap += longer;
            offset += minor;
        }
    }
}

// Lines up to this many pixels across either way have their pixels listed in advance.
constexpr int patternReach = 11;
constexpr int patternSpan = 2 * patternReach + 1;
// Lines of up to this many pixels are written as one block of that many writes.
constexpr std::size_t patternBlock = 8;
// Which way a line is walked: from its first end (1), from its second end (2), or both (3).
constexpr int patternIndex(int ways, int dx, int dy) {
    return ((ways - 1) * patternSpan + dy + patternReach) * patternSpan + dx + patternReach;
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
    if (c0 == c1) {
        drawSolidLine(x0, y0, x1, y1, opaque(c0));
        return;
    }
    // The walk stays within the box of its ends.
    touched.add(x0, y0);
    touched.add(x1, y1);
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

void SoftwareRasterizer::drawSolidLine(int x0, int y0, int x1, int y1, std::uint32_t colour) {
    touched.add(x0, y0);
    touched.add(x1, y1);
    const auto pitch = static_cast<std::ptrdiff_t>(target.pitch);
    std::uint32_t* first = target.pixels + y0 * pitch + x0;
    walkSolidLine(x1 - x0, y1 - y0, pitch, [&](std::ptrdiff_t offset) { first[offset] = colour; });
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
    FacingTest(const D3DMATRIX& transform, D3DCULL cull)
        : keepNegative(cull != D3DCULL_CW), keepPositive(cull != D3DCULL_CCW) {
        weight[0] = static_cast<float>(minor3(transform, 1, 2, 3));
        weight[1] = static_cast<float>(-minor3(transform, 0, 2, 3));
        weight[2] = static_cast<float>(minor3(transform, 0, 1, 3));
        offset = static_cast<float>(minor3(transform, 0, 1, 2));
    }

    // The winding of a triangle from its plane: normal n and p0 . n.
    float determinant(float nx, float ny, float nz, float planeOffset) const {
        return nx * weight[0] + ny * weight[1] + nz * weight[2] + planeOffset * offset;
    }

    // Negative is counter-clockwise. NaN fails every comparison, so a triangle with non-finite
    // numbers is never drawn.
    bool keeps(float det) const {
        return (keepNegative && det < 0.0f) || (keepPositive && det > 0.0f);
    }

    bool isVisible(const float p0[3], const float p1[3], const float p2[3]) const {
        const float e1x = p1[0] - p0[0], e1y = p1[1] - p0[1], e1z = p1[2] - p0[2];
        const float e2x = p2[0] - p0[0], e2y = p2[1] - p0[1], e2z = p2[2] - p0[2];
        const float nx = e1y * e2z - e1z * e2y;
        const float ny = e1z * e2x - e1x * e2z;
        const float nz = e1x * e2y - e1y * e2x;
        return keeps(determinant(nx, ny, nz, p0[0] * nx + p0[1] * ny + p0[2] * nz));
    }

    float weight[3]; // cofactors for the triangle's normal
    float offset;    // cofactor for the triangle's plane offset
    bool keepNegative, keepPositive;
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

void SoftwareRasterizer::drawWireTriangleList(const VertexStream& stream,
                                              std::uint32_t triangleCount, const D3DMATRIX& m,
                                              D3DCULL cull, const TriangleListShape* shape,
                                              RasterScratch* scratch) {
    if (viewport.width <= 0 || viewport.height <= 0) {
        return;
    }
    // Facing is decided from the model-space corners, before any clipping or drawing work.
    const FacingTest facing(m, cull);
    if (shape != nullptr && scratch != nullptr && !stream.hasColour) {
        drawShapedTriangles(*shape, stream.fixedColour, m, facing, *scratch);
        return;
    }
    drawTrianglesOneByOne(stream, triangleCount, m, facing);
}

void SoftwareRasterizer::transformPositions(const TriangleListShape& shape, const D3DMATRIX& m,
                                            RasterScratch& scratch) const {
    const std::size_t count = shape.x.size();
    scratch.screen.resize(count);
    const float* __restrict inX = shape.x.data();
    const float* __restrict inY = shape.y.data();
    const float* __restrict inZ = shape.z.data();
    RasterScratch::ScreenCorner* __restrict screen = scratch.screen.data();
    static_assert(sizeof(RasterScratch::ScreenCorner) == 8 &&
                  offsetof(RasterScratch::ScreenCorner, x) == 4 &&
                  offsetof(RasterScratch::ScreenCorner, y) == 6);
    const float m00 = m.m[0][0], m10 = m.m[1][0], m20 = m.m[2][0], m30 = m.m[3][0];
    const float m01 = m.m[0][1], m11 = m.m[1][1], m21 = m.m[2][1], m31 = m.m[3][1];
    const float m02 = m.m[0][2], m12 = m.m[1][2], m22 = m.m[2][2], m32 = m.m[3][2];
    const float m03 = m.m[0][3], m13 = m.m[1][3], m23 = m.m[2][3], m33 = m.m[3][3];
    const float cx = centerXF, cy = centerYF, hx = halfWidthF, hy = halfHeightF;
    const std::int32_t left = viewport.x, top = viewport.y, right = maxX, bottom = maxY;
    const auto smallestW = static_cast<float>(minimumW);
    // The same arithmetic as transformVertex and project, in the same order, so that every
    // position comes out bit for bit as there; with SSE2, four positions at a time.
    std::size_t i = 0;
    PixelArea seen; // the pixels of the positions in view
#if defined(__SSE2__)
    {
        // The box of the pixels in view, kept as floats before the truncation.
        const __m128 above = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const __m128 below = _mm_set1_ps(-std::numeric_limits<float>::infinity());
        __m128 lowX = above, lowY = above, highX = below, highY = below;
        const __m128 c00 = _mm_set1_ps(m00), c10 = _mm_set1_ps(m10), c20 = _mm_set1_ps(m20),
                     c30 = _mm_set1_ps(m30);
        const __m128 c01 = _mm_set1_ps(m01), c11 = _mm_set1_ps(m11), c21 = _mm_set1_ps(m21),
                     c31 = _mm_set1_ps(m31);
        const __m128 c02 = _mm_set1_ps(m02), c12 = _mm_set1_ps(m12), c22 = _mm_set1_ps(m22),
                     c32 = _mm_set1_ps(m32);
        const __m128 c03 = _mm_set1_ps(m03), c13 = _mm_set1_ps(m13), c23 = _mm_set1_ps(m23),
                     c33 = _mm_set1_ps(m33);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        const __m128 smallest = _mm_set1_ps(smallestW);
        const __m128 centreX = _mm_set1_ps(cx), centreY = _mm_set1_ps(cy);
        const __m128 halfX = _mm_set1_ps(hx), halfY = _mm_set1_ps(hy);
        // Clamping before the truncation gives the same pixel as clamping after it: the bounds
        // are whole numbers, the left and top ones not negative. Positions out of view come out
        // as some pixel of the viewport, never looked at.
        const __m128 leftmost = _mm_set1_ps(static_cast<float>(left));
        const __m128 topmost = _mm_set1_ps(static_cast<float>(top));
        const __m128 rightmost = _mm_set1_ps(static_cast<float>(right));
        const __m128 bottommost = _mm_set1_ps(static_cast<float>(bottom));
        auto bit = [](__m128 outside, std::uint32_t plane) {
            return _mm_and_si128(_mm_castps_si128(outside),
                                 _mm_set1_epi32(static_cast<std::int32_t>(plane)));
        };
        // Not a number gives the lower bound: maxps answers its second operand then.
        auto clamp = [](__m128 v, __m128 lo, __m128 hi) {
            return _mm_min_ps(_mm_max_ps(v, lo), hi);
        };
        for (; i + 4 <= count; i += 4) {
            const __m128 px = _mm_loadu_ps(inX + i), py = _mm_loadu_ps(inY + i),
                         pz = _mm_loadu_ps(inZ + i);
            auto row = [&](__m128 a, __m128 b, __m128 c, __m128 d) {
                return _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, a), _mm_mul_ps(py, b)), _mm_mul_ps(pz, c)),
                    d);
            };
            const __m128 x = row(c00, c10, c20, c30);
            const __m128 y = row(c01, c11, c21, c31);
            const __m128 z = row(c02, c12, c22, c32);
            const __m128 w = row(c03, c13, c23, c33);
            __m128i code = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(bit(_mm_cmplt_ps(_mm_add_ps(w, x), zero), outLeft),
                                          bit(_mm_cmplt_ps(_mm_sub_ps(w, x), zero), outRight)),
                             _mm_or_si128(bit(_mm_cmplt_ps(_mm_add_ps(w, y), zero), outBottom),
                                          bit(_mm_cmplt_ps(_mm_sub_ps(w, y), zero), outTop))),
                _mm_or_si128(_mm_or_si128(bit(_mm_cmplt_ps(z, zero), outNear),
                                          bit(_mm_cmplt_ps(_mm_sub_ps(w, z), zero), outFar)),
                             bit(_mm_cmplt_ps(w, smallest), outW)));
            const __m128 finiteTest =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, zero), _mm_mul_ps(y, zero)),
                                      _mm_mul_ps(z, zero)),
                           _mm_mul_ps(w, zero));
            const __m128i finite = _mm_castps_si128(_mm_cmpeq_ps(finiteTest, zero));
            code = _mm_or_si128(code, _mm_andnot_si128(finite, _mm_set1_epi32(-1)));
            const __m128 inView = _mm_castsi128_ps(_mm_cmpeq_epi32(code, _mm_setzero_si128()));
            const __m128 safeW = _mm_or_ps(_mm_and_ps(inView, w), _mm_andnot_ps(inView, one));
            const __m128 inverseW = _mm_div_ps(one, safeW);
            const __m128 sx = _mm_add_ps(centreX, _mm_mul_ps(_mm_mul_ps(x, inverseW), halfX));
            const __m128 sy = _mm_sub_ps(centreY, _mm_mul_ps(_mm_mul_ps(y, inverseW), halfY));
            const __m128 fx = clamp(sx, leftmost, rightmost), fy = clamp(sy, topmost, bottommost);
            const __m128i ix = _mm_cvttps_epi32(fx);
            const __m128i iy = _mm_cvttps_epi32(fy);
            auto orElse = [&](__m128 value, __m128 other) {
                return _mm_or_ps(_mm_and_ps(inView, value), _mm_andnot_ps(inView, other));
            };
            lowX = _mm_min_ps(lowX, orElse(fx, above));
            lowY = _mm_min_ps(lowY, orElse(fy, above));
            highX = _mm_max_ps(highX, orElse(fx, below));
            highY = _mm_max_ps(highY, orElse(fy, below));
            // Outcode, then x and y as 16 bits each: the layout of ScreenCorner.
            const __m128i xy =
                _mm_or_si128(_mm_and_si128(ix, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(iy, 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + i), _mm_unpacklo_epi32(code, xy));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + i + 2),
                             _mm_unpackhi_epi32(code, xy));
        }
        float lows[2][4], highs[2][4];
        _mm_storeu_ps(lows[0], lowX);
        _mm_storeu_ps(lows[1], lowY);
        _mm_storeu_ps(highs[0], highX);
        _mm_storeu_ps(highs[1], highY);
        for (int lane = 0; lane < 4; ++lane) {
            if (lows[0][lane] <= highs[0][lane]) {
                seen.add(static_cast<int>(lows[0][lane]), static_cast<int>(lows[1][lane]));
                seen.add(static_cast<int>(highs[0][lane]), static_cast<int>(highs[1][lane]));
            }
        }
    }
#endif
    for (; i < count; ++i) {
        const float px = inX[i], py = inY[i], pz = inZ[i];
        const float x = px * m00 + py * m10 + pz * m20 + m30;
        const float y = px * m01 + py * m11 + pz * m21 + m31;
        const float z = px * m02 + py * m12 + pz * m22 + m32;
        const float w = px * m03 + py * m13 + pz * m23 + m33;
        std::uint32_t code = (w + x < 0 ? outLeft : 0u) | (w - x < 0 ? outRight : 0u) |
                             (w + y < 0 ? outBottom : 0u) | (w - y < 0 ? outTop : 0u) |
                             (z < 0 ? outNear : 0u) | (w - z < 0 ? outFar : 0u) |
                             (w < smallestW ? outW : 0u);
        const bool finite = x * 0.0f + y * 0.0f + z * 0.0f + w * 0.0f == 0.0f;
        code = finite ? code : outInvalid;
        // Pixels only for positions in view; the others get a harmless stand-in.
        const bool inView = code == 0;
        const float inverseW = 1.0f / (inView ? w : 1.0f);
        const float sx = cx + x * inverseW * hx;
        const float sy = cy - y * inverseW * hy;
        const auto ix = static_cast<std::int32_t>(inView ? sx : 0.0f);
        const auto iy = static_cast<std::int32_t>(inView ? sy : 0.0f);
        screen[i] = {code, static_cast<std::int16_t>(std::min(std::max(ix, left), right)),
                     static_cast<std::int16_t>(std::min(std::max(iy, top), bottom))};
        if (inView) {
            seen.add(screen[i].x, screen[i].y);
        }
    }
    scratch.inView = seen;
}

namespace {

// Whether the one-colour walk from one end draws the same pixels as the walk from the other end.
// With the longer extent L and the shorter S it does unless, for some step i, i * S mod L is
// exactly L / 2, where the remainder's rounding tips the other way; that happens exactly when S
// is not zero and L holds more factors of two than S.
bool walksAlikeBothWays(int longer, int shorter) {
    return shorter == 0 || (longer & -longer) <= (shorter & -shorter);
}

} // namespace

void SoftwareRasterizer::drawShapedTriangles(const TriangleListShape& shape, D3DCOLOR colour,
                                             const D3DMATRIX& m, const FacingTest& facing,
                                             RasterScratch& scratch) {
    transformPositions(shape, m, scratch);
    // Each in-view edge lies within the box of its ends, both among these positions; clipped
    // edges add their own ends as they are drawn.
    touched.add(scratch.inView);

    // Which triangles face the viewer, with one more entry, never set, for edges on one
    // triangle only.
    const std::size_t triangleCount = shape.normalX.size();
    scratch.facing.resize(triangleCount + 1);
    {
        const float* __restrict nx = shape.normalX.data();
        const float* __restrict ny = shape.normalY.data();
        const float* __restrict nz = shape.normalZ.data();
        const float* __restrict offsets = shape.planeOffset.data();
        std::uint8_t* __restrict kept = scratch.facing.data();
        std::size_t t = 0;
#if defined(__SSE2__)
        // The same arithmetic as FacingTest, four triangles at a time.
        const __m128 w0 = _mm_set1_ps(facing.weight[0]), w1 = _mm_set1_ps(facing.weight[1]),
                     w2 = _mm_set1_ps(facing.weight[2]), w3 = _mm_set1_ps(facing.offset);
        const __m128 zero = _mm_setzero_ps();
        const __m128 keepNegative = _mm_castsi128_ps(_mm_set1_epi32(facing.keepNegative ? -1 : 0));
        const __m128 keepPositive = _mm_castsi128_ps(_mm_set1_epi32(facing.keepPositive ? -1 : 0));
        for (; t + 4 <= triangleCount; t += 4) {
            const __m128 det =
                _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(nx + t), w0),
                                                 _mm_mul_ps(_mm_loadu_ps(ny + t), w1)),
                                      _mm_mul_ps(_mm_loadu_ps(nz + t), w2)),
                           _mm_mul_ps(_mm_loadu_ps(offsets + t), w3));
            const __m128 keep = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(det, zero), keepNegative),
                                          _mm_and_ps(_mm_cmpgt_ps(det, zero), keepPositive));
            // Four lanes of 0 or -1 to four bytes of 0 or 1.
            const __m128i ones = _mm_and_si128(_mm_castps_si128(keep), _mm_set1_epi32(1));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ones, ones), ones);
            const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
            std::memcpy(kept + t, &four, sizeof four);
        }
#endif
        for (; t < triangleCount; ++t) {
            kept[t] = facing.keeps(facing.determinant(nx[t], ny[t], nz[t], offsets[t])) ? 1 : 0;
        }
        kept[triangleCount] = 0;
    }

    // Every edge a facing triangle has is drawn. The two triangles sharing an edge run along it
    // in opposite directions; where both face the viewer, the two walks are drawn together.
    const RasterScratch::LinePatterns& patterns = linePatternsFor(scratch);
    const std::uint32_t solid = opaque(colour);
    VertexStream oneColour;
    oneColour.fixedColour = colour;
    const std::uint8_t* kept = scratch.facing.data();
    const RasterScratch::ScreenCorner* screen = scratch.screen.data();
    const std::uint32_t* lineStarts = patterns.starts.data();
    const std::int32_t* lineOffsets = patterns.offsets.data();
    const std::int32_t* lineBlocks = patterns.blocks.data();
    const auto pitch = static_cast<std::ptrdiff_t>(target.pitch);
    for (const TriangleListShape::Edge& edge : shape.edges) {
        const int ways = kept[edge.forward] | kept[edge.backward] << 1;
        if (ways == 0) {
            continue;
        }
        const RasterScratch::ScreenCorner from = screen[edge.from], to = screen[edge.to];
        if ((from.outcode | to.outcode) == 0) {
            std::uint32_t* first = target.pixels + from.y * pitch + from.x;
            const int dx = to.x - from.x, dy = to.y - from.y;
            if (std::abs(dx) <= patternReach && std::abs(dy) <= patternReach) {
                const auto line = static_cast<std::size_t>(patternIndex(ways, dx, dy));
                const std::uint32_t begin = lineStarts[line], end = lineStarts[line + 1];
                if (end - begin <= patternBlock) {
                    // A fixed number of writes, some of them repeated: no loop to mispredict.
                    const std::int32_t* block = lineBlocks + line * patternBlock;
                    for (std::size_t k = 0; k < patternBlock; ++k) {
                        first[block[k]] = solid;
                    }
                    continue;
                }
                for (std::uint32_t k = begin; k < end; ++k) {
                    first[lineOffsets[k]] = solid;
                }
                continue;
            }
            const int longer = std::max(std::abs(dx), std::abs(dy));
            const int shorter = std::min(std::abs(dx), std::abs(dy));
            const int walks = ways == 3 && walksAlikeBothWays(longer, shorter) ? 1 : ways;
            if ((walks & 1) != 0) {
                drawSolidLine(from.x, from.y, to.x, to.y, solid);
            }
            if ((walks & 2) != 0) {
                drawSolidLine(to.x, to.y, from.x, from.y, solid);
            }
            continue;
        }
        if ((from.outcode & to.outcode) != 0) {
            continue; // entirely outside one plane
        }
        // Transformed again, by the same arithmetic, for the few edges that need clipping.
        auto corner = [&](std::uint32_t i) {
            const float p[3] = {shape.x[i], shape.y[i], shape.z[i]};
            return transformVertex(nullptr, p, oneColour, m);
        };
        const ClipVertex cu = corner(edge.from), cv = corner(edge.to);
        if ((ways & 1) != 0) {
            drawLine(cu, cv);
        }
        if ((ways & 2) != 0) {
            drawLine(cv, cu);
        }
    }
}

const RasterScratch::LinePatterns&
SoftwareRasterizer::linePatternsFor(RasterScratch& scratch) const {
    auto& kept = scratch.linePatterns;
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& patterns) {
        return patterns.pitch == target.pitch;
    });
    if (found != kept.end()) {
        std::rotate(kept.begin(), found, found + 1);
        return kept.front();
    }
    // A few pitches at most: targets of many widths drop the longest unused.
    constexpr std::size_t mostPitches = 8;
    if (kept.size() == mostPitches) {
        kept.pop_back();
    }
    kept.insert(kept.begin(), RasterScratch::LinePatterns{});
    RasterScratch::LinePatterns& made = kept.front();
    const auto pitch = static_cast<std::ptrdiff_t>(target.pitch);
    made.pitch = target.pitch;
    made.starts.assign(1, 0);
    std::vector<std::int32_t> pixels;
    for (int ways = 1; ways <= 3; ++ways) {
        for (int dy = -patternReach; dy <= patternReach; ++dy) {
            for (int dx = -patternReach; dx <= patternReach; ++dx) {
                pixels.clear();
                auto plot = [&](std::ptrdiff_t offset) {
                    pixels.push_back(static_cast<std::int32_t>(offset));
                };
                if ((ways & 1) != 0) {
                    walkSolidLine(dx, dy, pitch, plot);
                }
                if ((ways & 2) != 0) {
                    const std::ptrdiff_t second = dy * pitch + dx;
                    walkSolidLine(-dx, -dy, pitch,
                                  [&](std::ptrdiff_t offset) { plot(second + offset); });
                }
                std::sort(pixels.begin(), pixels.end());
                pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
                made.offsets.insert(made.offsets.end(), pixels.begin(), pixels.end());
                made.starts.push_back(static_cast<std::uint32_t>(made.offsets.size()));
                // Short lines again in a block of fixed size, the last pixel repeated to fill it.
                for (std::size_t k = 0; k < patternBlock; ++k) {
                    made.blocks.push_back(pixels[std::min(k, pixels.size() - 1)]);
                }
            }
        }
    }
    return made;
}

void SoftwareRasterizer::drawTrianglesOneByOne(const VertexStream& stream,
                                               std::uint32_t triangleCount, const D3DMATRIX& m,
                                               const FacingTest& facing) {
    const std::size_t stride = stream.stride;
    const std::byte* vertex = stream.data;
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

namespace {

// The bit pattern of a position: equal patterns transform alike.
struct PositionKey {
    std::uint32_t bits[3];
    bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash {
    std::size_t operator()(const PositionKey& key) const {
        std::uint64_t h = key.bits[0];
        h = h * 0x9E3779B97F4A7C15u ^ key.bits[1];
        h = h * 0x9E3779B97F4A7C15u ^ key.bits[2];
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

std::uint64_t positionHash(const std::byte* vertices, std::uint32_t stride, std::size_t count) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits[3];
        std::memcpy(bits, vertices + i * stride, sizeof bits);
        for (const std::uint32_t word : bits) {
            hash = (hash ^ word) * 0x100000001B3u;
        }
    }
    return hash;
}

// Whether the vertices have, bit for bit, the positions the shape was measured from.
bool holdsPositionsOf(const TriangleListShape& shape, const std::byte* vertices,
                      std::uint32_t stride, std::size_t count) {
    if (shape.corners.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = shape.corners[i];
        const float expected[3] = {shape.x[c], shape.y[c], shape.z[c]};
        if (std::memcmp(vertices + i * stride, expected, sizeof expected) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<const TriangleListShape> ShapeLibrary::shapeOf(const std::byte* vertices,
                                                               std::uint32_t stride,
                                                               std::uint32_t triangleCount) {
    const std::size_t count = std::size_t{triangleCount} * 3;
    const std::uint64_t hash = positionHash(vertices, stride, count);
    std::erase_if(entries, [](const Entry& entry) { return entry.shape.expired(); });
    for (const Entry& entry : entries) {
        if (entry.hash != hash || entry.triangleCount != triangleCount) {
            continue;
        }
        std::shared_ptr<const TriangleListShape> shape = entry.shape.lock();
        if (shape && holdsPositionsOf(*shape, vertices, stride, count)) {
            return shape;
        }
    }
    std::optional<TriangleListShape> measured =
        TriangleListShape::measure(vertices, stride, triangleCount);
    if (!measured) {
        return nullptr;
    }
    auto shape = std::make_shared<const TriangleListShape>(std::move(*measured));
    entries.push_back({hash, triangleCount, shape});
    return shape;
}

std::optional<TriangleListShape> TriangleListShape::measure(const std::byte* vertices,
                                                            std::uint32_t stride,
                                                            std::uint32_t triangleCount) {
    TriangleListShape shape;
    const std::size_t vertexCount = std::size_t{triangleCount} * 3;
    shape.corners.resize(vertexCount);
    std::unordered_map<PositionKey, std::uint32_t, PositionKeyHash> known;
    known.reserve(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        float p[3];
        std::memcpy(p, vertices + i * stride, sizeof p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            return std::nullopt;
        }
        PositionKey key;
        std::memcpy(key.bits, p, sizeof key.bits);
        const auto [found, added] =
            known.try_emplace(key, static_cast<std::uint32_t>(shape.x.size()));
        if (added) {
            shape.x.push_back(p[0]);
            shape.y.push_back(p[1]);
            shape.z.push_back(p[2]);
        }
        shape.corners[i] = found->second;
    }
    // Each edge once, with the triangle running along it from edgeFrom to edgeTo and the one
    // running back; an edge with more triangles in one direction gets another entry.
    const auto none = triangleCount;
    std::unordered_map<std::uint64_t, std::uint32_t> edgeAt;
    edgeAt.reserve(vertexCount);
    for (std::uint32_t t = 0; t < triangleCount; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = shape.corners[3 * std::size_t{t} + k];
            const std::uint32_t b = shape.corners[3 * std::size_t{t} + (k + 1) % 3];
            const std::uint64_t key =
                std::uint64_t{std::min(a, b)} << 32 | std::uint64_t{std::max(a, b)};
            const auto found = edgeAt.find(key);
            if (found != edgeAt.end()) {
                TriangleListShape::Edge& edge = shape.edges[found->second];
                std::uint32_t& slot = edge.from == a ? edge.forward : edge.backward;
                if (slot == none) {
                    slot = t;
                    continue;
                }
            }
            edgeAt[key] = static_cast<std::uint32_t>(shape.edges.size());
            shape.edges.push_back({a, b, t, none});
        }
    }
    shape.normalX.resize(triangleCount);
    shape.normalY.resize(triangleCount);
    shape.normalZ.resize(triangleCount);
    shape.planeOffset.resize(triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = shape.corners[3 * t + static_cast<std::size_t>(k)];
            p[k][0] = shape.x[i];
            p[k][1] = shape.y[i];
            p[k][2] = shape.z[i];
        }
        // As FacingTest::isVisible computes them.
        const float e1x = p[1][0] - p[0][0], e1y = p[1][1] - p[0][1], e1z = p[1][2] - p[0][2];
        const float e2x = p[2][0] - p[0][0], e2y = p[2][1] - p[0][1], e2z = p[2][2] - p[0][2];
        const float nx = e1y * e2z - e1z * e2y;
        const float ny = e1z * e2x - e1x * e2z;
        const float nz = e1x * e2y - e1y * e2x;
        shape.normalX[t] = nx;
        shape.normalY[t] = ny;
        shape.normalZ[t] = nz;
        shape.planeOffset[t] = p[0][0] * nx + p[0][1] * ny + p[0][2] * nz;
    }
    return shape;
}
