#pragma once
// The facing test of the software rasterizer.

#include "D3D9Types.h"

namespace nem {

// Decides a triangle's facing from its model-space corners, before any of them is transformed.
// The determinant of the transformed corners' homogeneous (x, y, w) rows is the on-screen
// winding for corners in front of the eye (positive = counter-clockwise) and keeps that meaning
// for triangles reaching behind it. By the Cauchy-Binet formula it splits into the triangle's
// plane (normal n, offset p0 . n) and four cofactors of the transform.
class TriangleFacingTest {
public:
    TriangleFacingTest(const D3DMATRIX& transform, D3DCULL cull)
        : keepNegative(cull != D3DCULL_CW), keepPositive(cull != D3DCULL_CCW) {
        weight[0] = static_cast<float>(minor3(transform, 1, 2, 3));
        weight[1] = static_cast<float>(-minor3(transform, 0, 2, 3));
        weight[2] = static_cast<float>(minor3(transform, 0, 1, 3));
        offset = static_cast<float>(minor3(transform, 0, 1, 2));
    }

    // The winding of a triangle from its plane: normal n and p0 . n.
    float determinant(float nx, float ny, float nz, float planeOffset) const {
        return nx * weight[0] + ny * weight[1] + nz * weight[2] + planeOffset * offset;
    }

    // Negative is counter-clockwise. NaN fails every comparison, so a triangle with non-finite
    // numbers is never drawn.
    bool keeps(float det) const {
        return (keepNegative && det < 0.0f) || (keepPositive && det > 0.0f);
    }

    bool isVisible(const float p0[3], const float p1[3], const float p2[3]) const {
        const float e1x = p1[0] - p0[0], e1y = p1[1] - p0[1], e1z = p1[2] - p0[2];
        const float e2x = p2[0] - p0[0], e2y = p2[1] - p0[1], e2z = p2[2] - p0[2];
        const float nx = e1y * e2z - e1z * e2y;
        const float ny = e1z * e2x - e1x * e2z;
        const float nz = e1x * e2y - e1y * e2x;
        return keeps(determinant(nx, ny, nz, p0[0] * nx + p0[1] * ny + p0[2] * nz));
    }

    float weight[3]; // cofactors for the triangle's normal
    float offset;    // cofactor for the triangle's plane offset
    bool keepNegative, keepPositive;

private:
    // Determinant of rows r0, r1, r2 of the 4 x 3 matrix made of the transform's x, y and w
    // columns.
    static double minor3(const D3DMATRIX& m, int r0, int r1, int r2) {
        auto at = [&](int row, int column) {
            static constexpr int columns[3] = {0, 1, 3};
            return static_cast<double>(m.m[row][columns[column]]);
        };
        return at(r0, 0) * (at(r1, 1) * at(r2, 2) - at(r2, 1) * at(r1, 2)) -
               at(r0, 1) * (at(r1, 0) * at(r2, 2) - at(r2, 0) * at(r1, 2)) +
               at(r0, 2) * (at(r1, 0) * at(r2, 1) - at(r2, 0) * at(r1, 1));
    }
};

} // namespace nem
