/*
 * Turns vertex streams into lines and triangle outlines inside a viewport that the constructor
 * first cuts to the target. Each vertex is transformed to clip space, and its outcode then decides
 * whether a triangle is dropped, projected directly or sent edge by edge through drawLine.
 * Triangles are tested for facing before that, and a list with a known shape takes a separate path
 * that works on shared positions.
 */
#include "software/SoftwareRasterizer.h"

#include "software/TriangleFacingTest.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace nem {

SoftwareRasterizer::SoftwareRasterizer(const RasterTarget& target_, const RasterViewport& viewport_)
    : target(target_), viewport(viewport_) {
    // Keep the viewport inside the target whatever the caller passed.
    viewport.x = std::clamp(viewport.x, 0, std::max(target.width, 0));
    viewport.y = std::clamp(viewport.y, 0, std::max(target.height, 0));
    // The position is settled first because the room left depends on it: in a target 100 wide, x
    // 80 and width 50 leave a width of 20. A negative x moves to 0 without shortening the width.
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
    // For x 10 and width 101 the centre is 60.5 and the half width 50.5, so x/w = 1 maps to 111,
    // one past maxX = 110; project() clamps it back.
    maxX = viewport.x + viewport.width - 1;
    maxY = viewport.y + viewport.height - 1;
}

void SoftwareRasterizer::drawLineList(const VertexStream& stream, std::uint32_t lineCount,
                                      const D3DMATRIX& m) {
    // An empty viewport puts maxX or maxY below the viewport's own corner, a reversed range that
    // std::clamp in project() must not be given.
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
    const TriangleFacingTest facing(m, cull);
    // The shaped path takes one colour for the whole list, so vertices with their own colours
    // cannot use it. It reads neither the stream's positions nor triangleCount, so the shape must
    // describe this same list.
    if (shape != nullptr && scratch != nullptr && !stream.hasColour) {
        drawShapedTriangles(*shape, stream.fixedColour, m, facing, *scratch);
        return;
    }
    drawTrianglesOneByOne(stream, triangleCount, m, facing);
}

void SoftwareRasterizer::drawTrianglesOneByOne(const VertexStream& stream,
                                               std::uint32_t triangleCount, const D3DMATRIX& m,
                                               const TriangleFacingTest& facing) {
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
        // Outcodes 1, 3 and 5 share bit 1, so the triangle is dropped. Codes 1, 2 and 4 share
        // none: the triangle may still cross the view, and its edges are drawn separately below.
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
        // At least one corner is out of view, where project() does not hold, so the edges go
        // through drawLine instead.
        drawLine(a, b);
        drawLine(b, c);
        drawLine(c, a);
    }
}

} // namespace nem
