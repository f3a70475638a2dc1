#include "ReferenceWireframe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace nem {

namespace {

// The least w the device divides by.
constexpr double minimumW = 1e-6;

// A vertex in clip space, as the device's single-precision transform leaves it.
struct ClipPoint {
    float x, y, z, w;
    D3DCOLOR colour;
};

ClipPoint transformed(const ReferenceVertex& v, const D3DMATRIX& m) {
    const float position[4] = {v.x, v.y, v.z, 1.0f};
    float out[4];
    for (int column = 0; column < 4; ++column) {
        float sum = position[0] * m.m[0][column];
        for (int row = 1; row < 3; ++row) {
            sum += position[row] * m.m[row][column];
        }
        out[column] = sum + m.m[3][column]; // the translation row, times w = 1
    }
    return {out[0], out[1], out[2], out[3], v.colour};
}

bool finite(const ClipPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

// Inside the view volume by the single-precision test that lets the device skip clipping.
bool insideInSinglePrecision(const ClipPoint& p) {
    return -p.w <= p.x && p.x <= p.w && -p.w <= p.y && p.y <= p.w && 0.0f <= p.z && p.z <= p.w &&
           p.w >= static_cast<float>(minimumW);
}

// A point of a segment of clip space, in double precision.
struct Point {
    double x, y, z, w;
};

// The seven bounds of the view volume, each as a distance that is negative outside:
// -w <= x <= w, -w <= y <= w, 0 <= z <= w, w >= minimumW.
std::array<double, 7> boundDistances(const Point& p) {
    return {p.x + p.w, p.w - p.x, p.y + p.w, p.w - p.y, p.z, p.w - p.z, p.w - minimumW};
}

// How deep inside the view volume the point lies: its least distance to a bound.
double depthInside(const Point& p) {
    const std::array<double, 7> distances = boundDistances(p);
    return *std::min_element(distances.begin(), distances.end());
}

// The segment from a to b, evaluated at parameters from 0 (a) to 1 (b).
class Segment {
public:
    Segment(const ClipPoint& a, const ClipPoint& b)
        : start{a.x, a.y, a.z, a.w}, delta{double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z,
                                           double(b.w) - a.w} {}

    Point at(double t) const {
        return {start.x + t * delta.x, start.y + t * delta.y, start.z + t * delta.z,
                start.w + t * delta.w};
    }
    double depth(double t) const { return depthInside(at(t)); }

    // The parameters of the part of the segment inside the view volume, found by searching the
    // segment rather than by intersecting it with the bounds: first the deepest point (the
    // depth is concave along a line, so a ternary search finds it), then from there the last
    // inside point towards each end by bisection. False when no point is inside.
    bool insidePart(double& first, double& last) const {
        // Both ends beyond one bound: so is every point between them.
        const std::array<double, 7> fromStart = boundDistances(at(0.0));
        const std::array<double, 7> fromEnd = boundDistances(at(1.0));
        for (std::size_t bound = 0; bound < fromStart.size(); ++bound) {
            if (fromStart[bound] < 0.0 && fromEnd[bound] < 0.0) {
                return false;
            }
        }
        double low = 0.0, high = 1.0;
        for (int i = 0; i < 200; ++i) {
            const double third = (high - low) / 3.0;
            const double left = low + third, right = high - third;
            if (!(low < left && left < right && right < high)) {
                break;
            }
            if (depth(left) < depth(right)) {
                low = left;
            } else {
                high = right;
            }
        }
        double deepest = low;
        for (const double t : {high, 0.5 * (low + high), 0.0, 1.0}) {
            if (depth(t) > depth(deepest)) {
                deepest = t;
            }
        }
        if (!(depth(deepest) >= 0.0)) {
            return false;
        }
        first = boundary(deepest, 0.0);
        last = boundary(deepest, 1.0);
        return true;
    }

private:
    // The inside parameter nearest to the end, walking from an inside parameter towards it.
    double boundary(double inside, double end) const {
        if (depth(end) >= 0.0) {
            return end;
        }
        double outside = end;
        for (;;) {
            const double middle = inside + (outside - inside) / 2.0;
            if (middle == inside || middle == outside) {
                return inside;
            }
            (depth(middle) >= 0.0 ? inside : outside) = middle;
        }
    }

    Point start, delta;
};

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

class Painter {
public:
    explicit Painter(ReferenceTarget& target_) : target(target_) {
        halfWidth = target.viewportWidth * 0.5;
        halfHeight = target.viewportHeight * 0.5;
        centerX = target.viewportX + halfWidth;
        centerY = target.viewportY + halfHeight;
        maxX = target.viewportX + target.viewportWidth - 1;
        maxY = target.viewportY + target.viewportHeight - 1;
    }

    void line(const ClipPoint& a, const ClipPoint& b) {
        if (!finite(a) || !finite(b)) {
            return;
        }
        if (insideInSinglePrecision(a) && insideInSinglePrecision(b)) {
            int x0, y0, x1, y1;
            project(a, x0, y0);
            project(b, x1, y1);
            walk(x0, y0, x1, y1, a.colour, b.colour);
            return;
        }
        const Segment segment(a, b);
        double first = 0.0, last = 0.0;
        if (!segment.insidePart(first, last)) {
            return;
        }
        int x0, y0, x1, y1;
        toPixel(segment.at(first), x0, y0);
        toPixel(segment.at(last), x1, y1);
        walk(x0, y0, x1, y1, mix(a.colour, b.colour, first), mix(a.colour, b.colour, last));
    }

private:
    // A vertex inside the view volume, projected in single precision.
    void project(const ClipPoint& v, int& px, int& py) const {
        const float inverseW = 1.0f / v.w;
        px = static_cast<int>(static_cast<float>(centerX) +
                              v.x * inverseW * static_cast<float>(halfWidth));
        py = static_cast<int>(static_cast<float>(centerY) -
                              v.y * inverseW * static_cast<float>(halfHeight));
        px = std::clamp(px, target.viewportX, maxX);
        py = std::clamp(py, target.viewportY, maxY);
    }

    // An end of a clipped line, projected in double precision.
    void toPixel(const Point& p, int& px, int& py) const {
        const double w = std::max(p.w, minimumW);
        const double sx = std::floor(centerX + (p.x / w) * halfWidth);
        const double sy = std::floor(centerY - (p.y / w) * halfHeight);
        px = static_cast<int>(std::clamp(sx, double(target.viewportX), double(maxX)));
        py = static_cast<int>(std::clamp(sy, double(target.viewportY), double(maxY)));
    }

    void put(int x, int y, D3DCOLOR colour) {
        target.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width) +
                      static_cast<std::size_t>(x)] = colour | 0xFF000000u;
    }

    void walk(int x0, int y0, int x1, int y1, D3DCOLOR c0, D3DCOLOR c1) {
        const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        const int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
        if (c0 == c1) {
            // Along the longer axis; the shorter one steps each time the remainder runs out,
            // starting from half the longer length.
            const int longer = std::max(dx, dy), shorter = std::min(dx, dy);
            int remainder = longer / 2;
            int x = x0, y = y0;
            for (int i = 0;; ++i) {
                put(x, y, c0);
                if (i == longer) {
                    return;
                }
                remainder -= shorter;
                const bool minorStep = remainder < 0;
                if (minorStep) {
                    remainder += longer;
                }
                if (dx >= dy) {
                    x += stepX;
                    y += minorStep ? stepY : 0;
                } else {
                    y += stepY;
                    x += minorStep ? stepX : 0;
                }
            }
        }
        // Two colours: the symmetric error walk, the colour mixed by the step.
        int error = dx - dy;
        int x = x0, y = y0;
        const int steps = std::max(dx, dy);
        for (int step = 0;; ++step) {
            put(x, y, steps == 0 ? c0 : mix(c0, c1, double(step) / steps));
            if (x == x1 && y == y1) {
                return;
            }
            const int twice = 2 * error;
            if (twice >= -dy) {
                error -= dy;
                x += stepX;
            }
            if (twice <= dx) {
                error += dx;
                y += stepY;
            }
        }
    }

    ReferenceTarget& target;
    double halfWidth, halfHeight, centerX, centerY;
    int maxX, maxY;
};

// The on-screen winding of a triangle from its model-space corners: the determinant of the
// transformed corners' (x, y, w) rows, expanded over the triangle's plane. This is the device's
// own definition of facing, in its single precision, so that triangles seen almost edge-on
// are kept or culled alike.
double minor3(const D3DMATRIX& m, int r0, int r1, int r2) {
    auto at = [&](int row, int column) {
        static constexpr int columns[3] = {0, 1, 3};
        return static_cast<double>(m.m[row][columns[column]]);
    };
    return at(r0, 0) * (at(r1, 1) * at(r2, 2) - at(r2, 1) * at(r1, 2)) -
           at(r0, 1) * (at(r1, 0) * at(r2, 2) - at(r2, 0) * at(r1, 2)) +
           at(r0, 2) * (at(r1, 0) * at(r2, 1) - at(r2, 0) * at(r1, 1));
}

bool facesTheViewer(const ReferenceVertex& p0, const ReferenceVertex& p1, const ReferenceVertex& p2,
                    const D3DMATRIX& m, D3DCULL cull) {
    const auto w0 = static_cast<float>(minor3(m, 1, 2, 3));
    const auto w1 = static_cast<float>(-minor3(m, 0, 2, 3));
    const auto w2 = static_cast<float>(minor3(m, 0, 1, 3));
    const auto offset = static_cast<float>(minor3(m, 0, 1, 2));
    const float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    const float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    const float nx = e1y * e2z - e1z * e2y;
    const float ny = e1z * e2x - e1x * e2z;
    const float nz = e1x * e2y - e1y * e2x;
    const float det = nx * w0 + ny * w1 + nz * w2 + (p0.x * nx + p0.y * ny + p0.z * nz) * offset;
    switch (cull) {
    case D3DCULL_CCW:
        return det < 0.0f;
    case D3DCULL_CW:
        return det > 0.0f;
    default:
        return det < 0.0f || det > 0.0f;
    }
}

} // namespace

D3DMATRIX referenceTransform(const D3DMATRIX& world, const D3DMATRIX& view,
                             const D3DMATRIX& projection) {
    auto multiply = [](const D3DMATRIX& a, const D3DMATRIX& b) {
        D3DMATRIX r{};
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    sum += a.m[row][k] * b.m[k][column];
                }
                r.m[row][column] = sum;
            }
        }
        return r;
    };
    return multiply(multiply(world, view), projection);
}

void referenceLines(ReferenceTarget& target, const std::vector<ReferenceVertex>& vertices,
                    const D3DMATRIX& transform) {
    Painter painter(target);
    for (std::size_t i = 0; i + 1 < vertices.size(); i += 2) {
        painter.line(transformed(vertices[i], transform), transformed(vertices[i + 1], transform));
    }
}

void referenceWireTriangles(ReferenceTarget& target, const std::vector<ReferenceVertex>& vertices,
                            const D3DMATRIX& transform, D3DCULL cull) {
    Painter painter(target);
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        if (!facesTheViewer(vertices[i], vertices[i + 1], vertices[i + 2], transform, cull)) {
            continue;
        }
        const ClipPoint a = transformed(vertices[i], transform);
        const ClipPoint b = transformed(vertices[i + 1], transform);
        const ClipPoint c = transformed(vertices[i + 2], transform);
        painter.line(a, b);
        painter.line(b, c);
        painter.line(c, a);
    }
}

} // namespace nem
