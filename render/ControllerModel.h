#pragma once
// The fixed geometry of the controller preview: the controller model in two parts (triangle
// lists, three vertices per triangle, no shared corners) and three axis lines. Model units; the
// controller's top faces +z, its grips -y. A triangle's corners are ordered so that
// (v1 - v0) x (v2 - v0) points the way its normals point, outward.

#include "D3D9Types.h"

#include <cstddef>
#include <cstdint>

namespace nem {

struct ModelVertex {
    float x, y, z;    // position, model units
    float nx, ny, nz; // unit normal
    float u, v;       // texture coordinate, 0 to 1
};
static_assert(sizeof(ModelVertex) == 32);

struct AxisVertex {
    float x, y, z;  // position, model units
    D3DCOLOR color; // 0xAARRGGBB
};
static_assert(sizeof(AxisVertex) == 16);

constexpr std::uint32_t modelVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1; // 0x112
constexpr std::uint32_t axisVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;               // 0x42
static_assert(modelVertexFormat == 0x112 && axisVertexFormat == 0x42);

constexpr std::size_t meshPart1VertexCount = 28113; // 9,371 triangles
constexpr std::size_t meshPart2VertexCount = 26856; // 8,952 triangles
constexpr std::size_t axesVertexCount = 6;          // 3 lines

// Built at compile time by the mesh generator.
extern const ModelVertex meshPart1Vertices[meshPart1VertexCount];
extern const ModelVertex meshPart2Vertices[meshPart2VertexCount];
// Red x, green y and blue z lines from the origin, 100 units long.
extern const AxisVertex axesVertices[axesVertexCount];

} // namespace nem
