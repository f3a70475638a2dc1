#include "ReferenceWireframe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double minimumW = 1e-6;

struct Clip {
    float x, y, z, w;
    D3DCOLOR colour;
    bool invalid;      // a coordinate is not finite
    std::uint32_t out; // bit i: outside plane i
};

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

Clip transformed(const ReferenceVertex& v, const D3DMATRIX& m) {
    Clip c;
    c.colour = v.colour;
    c.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
    c.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
    c.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
    c.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
    c.invalid =
        !(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w));
    // In single precision, as the coordinates were computed.
    const float x = c.x, y = c.y, z = c.z, w = c.w;
    const bool outside[7] = {w + x < 0,
                             w - x < 0,
                             w + y < 0,
                             w - y < 0,
                             z < 0,
                             w - z < 0,
                             w < static_cast<float>(minimumW)};
    c.out = 0;
    for (int plane = 0; plane < 7; ++plane) {
        c.out |= outside[plane] ? 1u << plane : 0u;
    }
    return c;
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

    // A vertex inside the view volume, projected in single precision.
    void project(const Clip& v, int& px, int& py) const {
        const float inverseW = 1.0f / v.w;
        px = static_cast<int>(static_cast<float>(centerX) +
                              v.x * inverseW * static_cast<float>(halfWidth));
        py = static_cast<int>(static_cast<float>(centerY) -
                              v.y * inverseW * static_cast<float>(halfHeight));
        px = std::clamp(px, target.viewportX, maxX);
        py = std::clamp(py, target.viewportY, maxY);
    }

    // A clipped end point, projected in double precision.
    void toPixel(double x, double y, double w, int& px, int& py) const {
        const double sx = std::floor(centerX + (x / w) * halfWidth);
        const double sy = std::floor(centerY - (y / w) * halfHeight);
        px = static_cast<int>(std::clamp(sx, double(target.viewportX), double(maxX)));
        py = static_cast<int>(std::clamp(sy, double(target.viewportY), double(maxY)));
    }

    void line(const Clip& a, const Clip& b) {
        if (a.invalid || b.invalid || (a.out & b.out) != 0) {
            return;
        }
        if ((a.out | b.out) == 0) {
            int x0, y0, x1, y1;
            project(a, x0, y0);
            project(b, x1, y1);
            walk(x0, y0, x1, y1, a.colour, b.colour);
            return;
        }
        // Liang-Barsky against each plane.
        const double ax = a.x, ay = a.y, az = a.z, aw = a.w;
        const double dx = double(b.x) - ax, dy = double(b.y) - ay, dz = double(b.z) - az,
                     dw = double(b.w) - aw;
        double t0 = 0.0, t1 = 1.0;
        for (int plane = 0; plane < 7; ++plane) {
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
        walk(x0, y0, x1, y1, t0 > 0.0 ? mix(a.colour, b.colour, t0) : a.colour,
             t1 < 1.0 ? mix(a.colour, b.colour, t1) : b.colour);
    }

private:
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
// transformed corners' (x, y, w) rows, expanded over the triangle's plane.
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
        const Clip a = transformed(vertices[i], transform);
        const Clip b = transformed(vertices[i + 1], transform);
        const Clip c = transformed(vertices[i + 2], transform);
        painter.line(a, b);
        painter.line(b, c);
        painter.line(c, a);
    }
}
