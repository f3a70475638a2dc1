#pragma once
// Line and wireframe-triangle drawing of the software device: row-vector transforms, culling by
// on-screen winding, clipping in homogeneous clip space, and pixel writes that never leave the
// viewport, whatever the matrix. The stages live in files of their own: vertex transform
// (RasterVertexTransform.cpp), clipping (RasterLineClipping.cpp), triangle setup and edges
// (RasterShapedTriangles.cpp) and pixel output (RasterPixelOutput.cpp).

#include "D3D9Types.h"
#include "software/RasterScratch.h"
#include "software/RasterTypes.h"
#include "software/TriangleListShape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace nem {

class TriangleFacingTest;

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
    // Vertex transform.
    ClipVertex transformVertex(const std::byte* vertex, const float p[3],
                               const VertexStream& stream, const D3DMATRIX& m) const;
    // Every distinct position of the shape to its outcode and pixel, in scratch.screen, with
    // the box of the pixels in view in scratch.inView.
    void transformPositions(const TriangleListShape& shape, const D3DMATRIX& m,
                            RasterScratch& scratch) const;
    // The pixel of a vertex inside the view volume: there |x|, |y| <= w and w > 0, so the
    // position lies on the viewport up to rounding, which the clamp takes care of, and
    // truncation is the floor.
    Pixel project(const ClipVertex& v) const {
        const float inverseW = 1.0f / v.w;
        const auto px = static_cast<int>(centerXF + v.x * inverseW * halfWidthF);
        const auto py = static_cast<int>(centerYF - v.y * inverseW * halfHeightF);
        return {std::clamp(px, viewport.x, maxX), std::clamp(py, viewport.y, maxY)};
    }

    // Clipping.
    void drawLine(const ClipVertex& a, const ClipVertex& b);
    void clipAndDraw(const ClipVertex& a, const ClipVertex& b);
    void toPixel(double x, double y, double w, int& px, int& py) const;

    // Triangle setup and edges.
    // Triangles taken one at a time, each corner transformed on its own.
    void drawTrianglesOneByOne(const VertexStream& stream, std::uint32_t triangleCount,
                               const D3DMATRIX& m, const TriangleFacingTest& facing);
    // Triangles of one colour over their shape's distinct positions and edges.
    void drawShapedTriangles(const TriangleListShape& shape, D3DCOLOR colour, const D3DMATRIX& m,
                             const TriangleFacingTest& facing, RasterScratch& scratch);
    // scratch.facing: 1 for each triangle of the shape that the facing test keeps, one more
    // entry at the end that is never set.
    static void markFacingTriangles(const TriangleListShape& shape,
                                    const TriangleFacingTest& facing, RasterScratch& scratch);
    // Every edge of a kept triangle, over the transformed positions in scratch.
    void drawKeptEdges(const TriangleListShape& shape, D3DCOLOR colour, const D3DMATRIX& m,
                       RasterScratch& scratch);
    // A kept edge with both ends in view and more pixels than a pattern block holds.
    void drawLongEdge(RasterScratch::ScreenCorner from, RasterScratch::ScreenCorner to,
                      unsigned ways, std::uint32_t solid,
                      const RasterScratch::LinePatterns& patterns);
    // A kept edge with an end out of view, cut to the view volume.
    void drawClippedEdge(const TriangleListShape& shape, const TriangleListShape::Edge& edge,
                         unsigned ways, D3DCOLOR colour, const D3DMATRIX& m,
                         const RasterScratch& scratch);

    // Pixel output.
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

} // namespace nem
