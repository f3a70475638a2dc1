#pragma once
// Line and wireframe-triangle drawing of the software device: clipping in homogeneous clip space,
// culling by on-screen winding, and pixel writes that never leave the viewport.

#include "D3D9Types.h"

#include <cstddef>
#include <cstdint>

struct RasterTarget {
    std::uint32_t* pixels = nullptr; // 0xAARRGGBB, row-major
    std::size_t pitch = 0;           // pixels per row
    int width = 0;                   // pixels
    int height = 0;                  // pixels
};

// The part of the target drawn to; always inside the target.
struct RasterViewport {
    int x = 0, y = 0;          // pixels
    int width = 0, height = 0; // pixels
};

// A vertex after the world, view and projection transforms, before the perspective divide.
struct ClipVertex {
    float x, y, z, w;
    D3DCOLOR color;
    std::uint32_t outcode; // clip planes the vertex is outside of; see SoftwareRasterizer
    int screenX, screenY;  // pixel, valid when outcode is 0
};

class SoftwareRasterizer {
public:
    SoftwareRasterizer(const RasterTarget& target, const RasterViewport& viewport);

    // Fills in outcode and, for a vertex inside the view volume, its pixel.
    void prepare(ClipVertex& vertex) const;
    // A line between two prepared vertices, colour interpolated along it, end pixels included.
    void drawLine(const ClipVertex& a, const ClipVertex& b);
    // The three edges of a triangle of prepared vertices, unless cull removes it. Clockwise on
    // screen is front-facing; D3DCULL_CCW removes counter-clockwise triangles, D3DCULL_CW the
    // clockwise ones. Triangles without area are not drawn.
    void drawWireTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                          D3DCULL cull);

    // Whether a triangle of prepared vertices survives culling.
    static bool isVisible(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                          D3DCULL cull);

private:
    void toPixel(double x, double y, double w, int& px, int& py) const;
    void clipAndDraw(const ClipVertex& a, const ClipVertex& b);
    void drawPixels(int x0, int y0, int x1, int y1, D3DCOLOR c0, D3DCOLOR c1);

    RasterTarget target;
    RasterViewport viewport;
    double halfWidth, halfHeight; // pixels
    double centerX, centerY;      // pixels
};
