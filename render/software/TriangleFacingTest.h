#pragma once
// The facing test of the software rasterizer.

#include "D3D9Types.h"

#include <cmath>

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

// Triangles taken together, for deciding at once that the facing test keeps none of them: the
// box of their unit normals (u = n / |n| for the normal n) as a centre and a half size, the box
// of their first corners p0, as a centre and a half size c, and the two made into numbers the
// test needs. Triangles whose normal is zero are left out: their determinant is zero or not a
// number, which is never kept.
struct FacingBundle {
    double normalCentre[3], normalHalf[3]; // unit normals
    double cornerCentre[3];                // model units
    double centreProduct; // normalCentre . cornerCentre; not a number: never passed over
    double cornerSpread;  // at least the sum over the axes of (|normalCentre| + normalHalf) * c
};

// What holds for every triangle of the bundles of one shape.
struct FacingBundleLimits {
    double longestNormal;         // at least |n|
    double inverseShortestNormal; // at least 1 / |n|
    double cornerReach;           // at least |p0|_1, model units
};

// The facing test made ready for the bundles of one shape. For a triangle with plane offset o
// (p0 . n rounded) the determinant is n . w + o * w3 for the cofactors w and w3, that is
// |n| * (u . (w + w3 * p0)) + w3 * (o - p0 . n). The first term's range over a bundle's boxes is
// bounded by interval arithmetic: u = mu +- ru and v = w + w3 * p0 = mv +- rv give u . v within
// mu . mv +- sum (ru |mv| + (|mu| + ru) rv). The second term and the rounding of the
// determinant's four products and three sums are within |n| * 2^-20 * (|w|_1 + 2 |w3| |p0|_1),
// and the error of results too small to be normal numbers within 2^-123; divided by |n|, both
// widen the range. Products and sums that could overflow, and cofactors that are not numbers,
// leave every bundle walked.
class FacingBundleTest {
public:
    FacingBundleTest(const TriangleFacingTest& facing, const FacingBundleLimits& limits)
        : keepNegative(facing.keepNegative), keepPositive(facing.keepPositive) {
        double size = 0;
        for (int k = 0; k < 3; ++k) {
            weight[k] = facing.weight[k];
            size += std::abs(weight[k]);
        }
        offset = facing.offset;
        size += 2 * std::abs(offset) * limits.cornerReach;
        // Not a number fails the comparison.
        usable = !(keepNegative && keepPositive) && limits.longestNormal * size < 1e30 &&
                 limits.inverseShortestNormal < 1e300;
        margin = 0x1p-20 * size + 0x1p-123 * limits.inverseShortestNormal;
    }

    // Whether the facing test may keep some triangle of the bundle: false only when it keeps
    // none.
    bool mayKeepSomeOf(const FacingBundle& bundle) const {
        if (!usable) {
            return true;
        }
        double centre = offset * bundle.centreProduct;
        double half = std::abs(offset) * bundle.cornerSpread + margin;
        for (int k = 0; k < 3; ++k) {
            const double mv = weight[k] + offset * bundle.cornerCentre[k];
            centre += bundle.normalCentre[k] * weight[k];
            half += bundle.normalHalf[k] * std::abs(mv);
        }
        // Not a number fails both comparisons and keeps the bundle.
        const bool noneNegative = !keepNegative || centre - half >= 0;
        const bool nonePositive = !keepPositive || centre + half <= 0;
        return !(noneNegative && nonePositive);
    }

private:
    double weight[3], offset;
    double margin; // added to every bundle's half range
    bool keepNegative, keepPositive;
    bool usable; // false: every bundle is walked
};

} // namespace nem
