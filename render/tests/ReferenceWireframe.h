#pragma once
// A plain, one-primitive-at-a-time drawing of lines and wireframe triangles by the software
// device's rules, with no shortcuts: every vertex transformed on its own, every pixel walked.
// Clipping is done another way than the device does it: instead of cutting each edge at the
// planes of the view volume, the edge is searched for its deepest inside point and bisected
// from there to the last inside points, so that a fault in the device's clipping shows. The
// tests hold the device's faster drawing to it, pixel for pixel.

#include "D3D9Types.h"

#include <cstdint>
#include <vector>

namespace nem {

struct ReferenceVertex {
    float x, y, z;   // model units
    D3DCOLOR colour; // 0xAARRGGBB
};

struct ReferenceTarget {
    std::vector<std::uint32_t>& pixels; // row-major, pitch = width
    int width, height;                  // pixels
    int viewportX, viewportY;           // pixels
    int viewportWidth, viewportHeight;  // pixels
};

// The device's combined transform: world, then view, then projection.
D3DMATRIX referenceTransform(const D3DMATRIX& world, const D3DMATRIX& view,
                             const D3DMATRIX& projection);

void referenceLines(ReferenceTarget& target, const std::vector<ReferenceVertex>& vertices,
                    const D3DMATRIX& transform);
void referenceWireTriangles(ReferenceTarget& target, const std::vector<ReferenceVertex>& vertices,
                            const D3DMATRIX& transform, D3DCULL cull);

} // namespace nem
