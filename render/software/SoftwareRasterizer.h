#pragma once
// Line and wireframe-triangle drawing of the software device: row-vector transforms, culling by
// on-screen winding, clipping in homogeneous clip space, and pixel writes that never leave the
// viewport, whatever the matrix.

#include "D3D9Types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct RasterTarget {
    std::uint32_t* pixels = nullptr; // 0xAARRGGBB, row-major
    std::size_t pitch = 0;           // pixels per row
    int width = 0;                   // pixels
    int height = 0;                  // pixels
};

// A rectangle of pixels, right and bottom exclusive; nothing is in it while it is empty.
struct PixelArea {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return left >= right || top >= bottom; }
    // Grows to hold the pixel.
    void add(int x, int y) {
        if (empty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    // Grows to hold the other area.
    void add(const PixelArea& other) {
        if (!other.empty()) {
            add(other.left, other.top);
            add(other.right - 1, other.bottom - 1);
        }
    }
};

// The part of the target drawn to; kept inside the target.
struct RasterViewport {
    int x = 0, y = 0;          // pixels
    int width = 0, height = 0; // pixels

    bool operator==(const RasterViewport&) const = default;
};

// Where the vertices of a draw come from.
struct VertexStream {
    const std::byte* data = nullptr; // first vertex; position x, y, z as floats at offset 0
    std::uint32_t stride = 0;        // bytes from one vertex to the next
    bool hasColour = false;          // each vertex holds a D3DCOLOR at colourOffset
    std::uint32_t colourOffset = 0;  // bytes
    D3DCOLOR fixedColour = 0;        // the colour of every vertex without a colour of its own
};

// What stays the same about a triangle list from frame to frame, measured once: the distinct
// corner positions, which of them each triangle uses, and each triangle's plane. Transforming
// the distinct positions once serves every triangle that shares them.
struct TriangleListShape {
    // Measures the positions of 3 * triangleCount vertices; nothing when one of them is not
    // finite.
    static std::optional<TriangleListShape> measure(const std::byte* vertices, std::uint32_t stride,
                                                    std::uint32_t triangleCount);

    std::vector<float> x, y, z;         // distinct positions, model units
    std::vector<std::uint32_t> corners; // three indices into the positions per triangle
    // Per triangle: the normal (v1 - v0) x (v2 - v0) and v0 . normal, as the facing test
    // computes them.
    std::vector<float> normalX, normalY, normalZ, planeOffset;
    // The edges, each with the triangle that runs along it from `from` to `to` and the one that
    // runs back; the triangle count stands for none.
    struct Edge {
        std::uint32_t from, to;
        std::uint32_t forward, backward;
    };
    std::vector<Edge> edges;
};

// The shapes measured so far, found again by their corner positions: vertex buffers that hold
// the same positions share one shape, and so the memory the drawing walks through.
class ShapeLibrary {
public:
    // The shape of 3 * triangleCount vertices, measured or shared; null when a position is not
    // finite.
    std::shared_ptr<const TriangleListShape>
    shapeOf(const std::byte* vertices, std::uint32_t stride, std::uint32_t triangleCount);

private:
    struct Entry {
        std::uint64_t hash; // of the positions
        std::uint32_t triangleCount;
        std::weak_ptr<const TriangleListShape> shape;
    };
    std::vector<Entry> entries;
};

// Working memory of the drawing, kept from draw to draw so that a frame allocates nothing once
// the buffers have grown.
struct RasterScratch {
    // Each distinct position after the transform.
    struct ScreenCorner {
        std::uint32_t outcode; // clip planes the position is outside of
        std::int16_t x, y;     // its pixel, where the outcode is 0
    };
    std::vector<ScreenCorner> screen;
    PixelArea inView;                 // the pixels of the positions in view
    std::vector<std::uint8_t> facing; // 1 for each triangle that is drawn

    // The pixels of every short one-colour line as offsets from its first end, for targets of
    // pitch pixels per row: walked forward, backward, and both ways at once. Kept for each pitch
    // drawn to, the latest first, so that targets of different widths take turns freely.
    struct LinePatterns {
        std::size_t pitch = 0;
        std::vector<std::uint32_t> starts; // where each line's offsets begin, and one past the last
        std::vector<std::int32_t> offsets;
        std::vector<std::int32_t> blocks; // each line's pixels again, in blocks of equal size
    };
    std::vector<LinePatterns> linePatterns;

    ShapeLibrary shapes;
};

class SoftwareRasterizer {
public:
    SoftwareRasterizer(const RasterTarget& target, const RasterViewport& viewport);

    // Lines from vertex pairs, colour interpolated along each, end pixels included.
    void drawLineList(const VertexStream& vertices, std::uint32_t lineCount,
                      const D3DMATRIX& transform);
    // The edges of triangles from vertex triples. Clockwise on screen is front-facing;
    // D3DCULL_CCW removes counter-clockwise triangles, D3DCULL_CW the clockwise ones, and
    // triangles without area are never drawn. Given the list's shape, vertices without colours
    // of their own are transformed once per distinct position.
    void drawWireTriangleList(const VertexStream& vertices, std::uint32_t triangleCount,
                              const D3DMATRIX& transform, D3DCULL cull,
                              const TriangleListShape* shape = nullptr,
                              RasterScratch* scratch = nullptr);

    // Every pixel drawn so far lies in this area.
    const PixelArea& touchedArea() const { return touched; }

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
    void toPixel(double x, double y, double w, int& px, int& py) const;
    void drawLine(const ClipVertex& a, const ClipVertex& b);
    // Triangles taken one at a time, each corner transformed on its own.
    void drawTrianglesOneByOne(const VertexStream& stream, std::uint32_t triangleCount,
                               const D3DMATRIX& m, const FacingTest& facing);
    // Triangles of one colour over their shape's distinct positions and edges.
    void drawShapedTriangles(const TriangleListShape& shape, D3DCOLOR colour, const D3DMATRIX& m,
                             const FacingTest& facing, RasterScratch& scratch);
    void transformPositions(const TriangleListShape& shape, const D3DMATRIX& m,
                            RasterScratch& scratch) const;
    void clipAndDraw(const ClipVertex& a, const ClipVertex& b);
    void drawPixels(int x0, int y0, int x1, int y1, D3DCOLOR c0, D3DCOLOR c1);
    // An opaque line of one colour between two pixels of the viewport, both ends included.
    void drawSolidLine(int x0, int y0, int x1, int y1, std::uint32_t colour);
    // The short lines for this target's pitch, made when first needed.
    const RasterScratch::LinePatterns& linePatternsFor(RasterScratch& scratch) const;

    RasterTarget target;
    RasterViewport viewport;
    double halfWidth, halfHeight; // pixels
    double centerX, centerY;      // pixels
    float halfWidthF, halfHeightF, centerXF, centerYF;
    int maxX, maxY; // last pixel column and row of the viewport
    PixelArea touched;
};
