#pragma once

namespace nem {
// 4x4 single-precision matrix in the Direct3D layout: stored row by row and used with row vectors,
// so a point p maps to p * M and M1 * M2 applies M1 first. Shared by motion analysis and rendering.

struct D3DMATRIX {
    float m[4][4]; // m[row][column]
};

static_assert(sizeof(D3DMATRIX) == 16 * sizeof(float));

} // namespace nem
