#pragma once
// Line and wireframe-triangle drawing of the software device: row-vector transforms, culling by
// on-screen winding, clipping in homogeneous clip space, and pixel writes that never leave the
// viewport, whatever the matrix.

#include "D3D9Types.h"
#include "software/SoftwareResources.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct RasterTarget {
    std::uint32_t* pixels = nullptr; // 0xAARRGGBB, row-major
    std::size_t pitch = 0;           // pixels per row
    int width = 0;                   // pixels
    int height = 0;                  // pixels
};

// The part of the target drawn to; kept inside the target.
struct RasterViewport {
    int x = 0, y = 0;          // pixels
    int width = 0, height = 0; // pixels
};

// Where the vertices of a draw come from.
struct VertexStream {
    const std::byte* data = nullptr; // first vertex; position x, y, z as floats at offset 0
    std::uint32_t stride = 0;        // bytes from one vertex to the next
    bool hasColour = false;          // each vertex holds a D3DCOLOR at colourOffset
    std::uint32_t colourOffset = 0;  // bytes
    D3DCOLOR fixedColour = 0;        // the colour of every vertex without a colour of its own
};

class SoftwareRasterizer {
public:
    SoftwareRasterizer(const RasterTarget& target, const RasterViewport& viewport);

    // Lines from vertex pairs, colour interpolated along each, end pixels included.
    void drawLineList(const VertexStream& vertices, std::uint32_t lineCount,
                      const D3DMATRIX& transform);
    // The edges of triangles from vertex triples. Clockwise on screen is front-facing;
    // D3DCULL_CCW removes counter-clockwise triangles, D3DCULL_CW the clockwise ones, and
    // triangles without area are never drawn. Given the bounds of each run of
    // VertexStorage::trianglesPerRun triangles, runs that lie wholly in view are drawn without
    // any clipping work.
    void drawWireTriangleList(const VertexStream& vertices, std::uint32_t triangleCount,
                              const D3DMATRIX& transform, D3DCULL cull,
                              const std::vector<std::optional<PositionBounds>>* runBounds = {});

    // A vertex after the transform, before the perspective divide.
    struct ClipVertex {
        float x, y, z, w;
        D3DCOLOR color;
        std::uint32_t outcode; // clip planes the vertex is outside of
    };

private:
    struct Pixel {
        int x, y;
    };
    class FacingTest;

    ClipVertex transformVertex(const std::byte* vertex, const float p[3],
                               const VertexStream& stream, const D3DMATRIX& m) const;
    // The pixel of a vertex inside the view volume: there |x|, |y| <= w and w > 0, so the
    // position lies on the viewport up to rounding, which the clamp takes care of, and
    // truncation is the floor.
    Pixel project(const ClipVertex& v) const {
        const float inverseW = 1.0f / v.w;
        const auto px = static_cast<int>(centerXF + v.x * inverseW * halfWidthF);
        const auto py = static_cast<int>(centerYF - v.y * inverseW * halfHeightF);
        return {std::clamp(px, viewport.x, maxX), std::clamp(py, viewport.y, maxY)};
    }
    bool whollyInView(const PositionBounds& bounds, const D3DMATRIX& m) const;
    void toPixel(double x, double y, double w, int& px, int& py) const;
    void drawLine(const ClipVertex& a, const ClipVertex& b);
    // Triangles that may need clipping, one at a time.
    void drawClippedTriangles(const VertexStream& stream, const std::byte* vertex,
                              std::uint32_t triangleCount, const D3DMATRIX& m,
                              const FacingTest& facing);
    void clipAndDraw(const ClipVertex& a, const ClipVertex& b);
    void drawPixels(int x0, int y0, int x1, int y1, D3DCOLOR c0, D3DCOLOR c1);

    RasterTarget target;
    RasterViewport viewport;
    double halfWidth, halfHeight; // pixels
    double centerX, centerY;      // pixels
    float halfWidthF, halfHeightF, centerXF, centerYF;
    int maxX, maxY; // last pixel column and row of the viewport
};
