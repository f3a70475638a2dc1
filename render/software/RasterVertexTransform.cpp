// Vertex transform: positions to clip space with their outcodes, and, for a shape's distinct
// positions, on to their pixels.
#include "software/RasterClipSpace.h"
#include "software/RasterWideLoops.h"
#include "software/SoftwareRasterizer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(NEM_RASTER_AVX2)
#include <immintrin.h>
#endif

namespace nem {

// Turns positions into clip space, marks which planes each one lies outside, and gives those in
// view a pixel. One vertex at a time yields a ClipVertex for clipping; a whole shape goes through
// transformPositions, which packs matrix and viewport into a ScreenMapping and hands the positions
// to the eight-wide, four-wide and single loops in turn, each starting where the last stopped. All
// of them fill the same screen and outcode arrays and grow one box of pixels in view. Their
// arithmetic must stay in step, since an edge may take one end from the arrays and be transformed
// again when clipped.
SoftwareRasterizer::ClipVertex SoftwareRasterizer::transformVertex(const std::byte* vertex,
                                                                   const float p[3],
                                                                   const VertexStream& stream,
                                                                   const D3DMATRIX& m) const {
    ClipVertex v;
    v.color = stream.fixedColour;
    // A null vertex means there are no bytes to read a colour from, so the stream's fixed colour
    // stays, as when drawClippedEdge passes only a position.
    if (stream.hasColour && vertex != nullptr) {
        // Copied as bytes because nothing here promises that the colour is aligned within the
        // vertex.
        std::memcpy(&v.color, vertex + stream.colourOffset, sizeof v.color);
    }
    // The position is a row vector with an implied fourth component of 1, so row 3 of the matrix
    // is added as it is. The sums run left to right, and another grouping could round differently
    // from the loops below.
    v.x = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
    v.y = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
    v.z = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2];
    v.w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
    // Any infinity or NaN makes the sum of the products NaN.
    if (!(v.x * 0.0f + v.y * 0.0f + v.z * 0.0f + v.w * 0.0f == 0.0f)) {
        // The plane tests are skipped here, because comparisons with NaN are false and would leave
        // such a position looking as if it were in view.
        v.outcode = outInvalid;
        return v;
    }
    const float x = v.x, y = v.y, z = v.z, w = v.w;
    std::uint32_t code = 0;
    // Left of the view means x < -w, tested as a sum: x = -3 with w = 2 gives -1 and sets outLeft,
    // while w - x = 5 leaves outRight clear. A position exactly on a plane gives 0 and counts as
    // inside.
    code |= (w + x < 0) ? outLeft : 0u;
    code |= (w - x < 0) ? outRight : 0u;
    code |= (w + y < 0) ? outBottom : 0u;
    code |= (w - y < 0) ? outTop : 0u;
    // Depth runs from 0 to w rather than from -w to w, so the near test looks at z alone.
    code |= (z < 0) ? outNear : 0u;
    code |= (w - z < 0) ? outFar : 0u;
    // A position with code 0 therefore has w of at least minimumW, which bounds the divisor when
    // it is projected.
    code |= (w < static_cast<float>(minimumW)) ? outW : 0u;
    v.outcode = code;
    return v;
}

namespace {

using ScreenCorner = RasterScratch::ScreenCorner;

// What takes positions to outcodes and pixels: the transform's entries and the viewport.
struct ScreenMapping {
    // Each row of four fields holds one column of the matrix, the factors of a single output
    // coordinate: this one makes x, the next ones y, z and w. The struct is filled by position in
    // transformPositions, so the order of the fields matters there.
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;
    float cx, cy, hx, hy;                  // centre and half size of the viewport, pixels
    // Right and bottom are inclusive here, unlike those of PixelArea, because they serve as
    // clamping limits.
    std::int32_t left, top, right, bottom; // first and last pixel column and row
    std::int32_t pitch;                    // pixels per row of the target
};

// Adds the boxes that lanes of lowest and highest columns and rows kept, those that saw a position
// in view.
void addLaneBoxes(const float* lowX, const float* lowY, const float* highX, const float* highY,
                  int lanes, PixelArea& seen) {
    for (int lane = 0; lane < lanes; ++lane) {
        // A lane that saw nothing in view still holds +infinity as its lowest and -infinity as its
        // highest, so it fails this test and no infinity is converted to int.
        if (lowX[lane] <= highX[lane]) {
            // Truncating the extremes gives the extremes of the truncated pixels, as truncation
            // keeps order. Columns from 3.7 to 9.2 become 3 and 9, and the area then ends at 10,
            // exclusive.
            seen.add(static_cast<int>(lowX[lane]), static_cast<int>(lowY[lane]));
            seen.add(static_cast<int>(highX[lane]), static_cast<int>(highY[lane]));
        }
    }
}

#if defined(NEM_RASTER_AVX2)
// The arithmetic of transformFourAtATime, eight positions at a time, as many as fill whole groups
// of eight; returns how many that is. Without FMA, every product and sum is rounded as there.
[[gnu::target("avx2")]] std::size_t
transformEightAtATime(const ScreenMapping& map, const float* __restrict inX,
                      const float* __restrict inY, const float* __restrict inZ, std::size_t count,
                      ScreenCorner* __restrict screen, std::uint32_t* __restrict outcodes,
                      PixelArea& seen) {
    // Start values that any position in view replaces: the minimum with +infinity and the maximum
    // with -infinity give back the other operand.
    const __m256 above = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 below = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    __m256 lowX = above, lowY = above, highX = below, highY = below;
    const __m256 c00 = _mm256_set1_ps(map.m00), c10 = _mm256_set1_ps(map.m10),
                 c20 = _mm256_set1_ps(map.m20), c30 = _mm256_set1_ps(map.m30);
    const __m256 c01 = _mm256_set1_ps(map.m01), c11 = _mm256_set1_ps(map.m11),
                 c21 = _mm256_set1_ps(map.m21), c31 = _mm256_set1_ps(map.m31);
    const __m256 c02 = _mm256_set1_ps(map.m02), c12 = _mm256_set1_ps(map.m12),
                 c22 = _mm256_set1_ps(map.m22), c32 = _mm256_set1_ps(map.m32);
    const __m256 c03 = _mm256_set1_ps(map.m03), c13 = _mm256_set1_ps(map.m13),
                 c23 = _mm256_set1_ps(map.m23), c33 = _mm256_set1_ps(map.m33);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 smallest = _mm256_set1_ps(static_cast<float>(minimumW));
    const __m256 centreX = _mm256_set1_ps(map.cx), centreY = _mm256_set1_ps(map.cy);
    const __m256 halfX = _mm256_set1_ps(map.hx), halfY = _mm256_set1_ps(map.hy);
    const __m256 leftmost = _mm256_set1_ps(static_cast<float>(map.left));
    const __m256 topmost = _mm256_set1_ps(static_cast<float>(map.top));
    const __m256 rightmost = _mm256_set1_ps(static_cast<float>(map.right));
    const __m256 bottommost = _mm256_set1_ps(static_cast<float>(map.bottom));
    // The shift binds before the or, so each lane holds 1 in its low 16 bits and the pitch in its
    // high 16. The multiply-add below reads both as signed, which is why the caller keeps larger
    // pitches away from this loop.
    const __m256i rowStep = _mm256_set1_epi32(1 | map.pitch << 16);
    const __m256i allOnes = _mm256_set1_epi32(-1);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 px = _mm256_loadu_ps(inX + i), py = _mm256_loadu_ps(inY + i),
                     pz = _mm256_loadu_ps(inZ + i);
        const __m256 x = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, c00), _mm256_mul_ps(py, c10)),
                          _mm256_mul_ps(pz, c20)),
            c30);
        const __m256 y = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, c01), _mm256_mul_ps(py, c11)),
                          _mm256_mul_ps(pz, c21)),
            c31);
        const __m256 z = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, c02), _mm256_mul_ps(py, c12)),
                          _mm256_mul_ps(pz, c22)),
            c32);
        const __m256 w = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(px, c03), _mm256_mul_ps(py, c13)),
                          _mm256_mul_ps(pz, c23)),
            c33);
        // Each comparison gives a lane of all ones where the position is outside and zero
        // elsewhere, so that masking it with a plane's bit below yields that bit or nothing. NaN
        // compares false here and is caught by the finite test.
        const __m256 outLeftLanes = _mm256_cmp_ps(_mm256_add_ps(w, x), zero, _CMP_LT_OS);
        const __m256 outRightLanes = _mm256_cmp_ps(_mm256_sub_ps(w, x), zero, _CMP_LT_OS);
        const __m256 outBottomLanes = _mm256_cmp_ps(_mm256_add_ps(w, y), zero, _CMP_LT_OS);
        const __m256 outTopLanes = _mm256_cmp_ps(_mm256_sub_ps(w, y), zero, _CMP_LT_OS);
        const __m256 outNearLanes = _mm256_cmp_ps(z, zero, _CMP_LT_OS);
        const __m256 outFarLanes = _mm256_cmp_ps(_mm256_sub_ps(w, z), zero, _CMP_LT_OS);
        const __m256 outWLanes = _mm256_cmp_ps(w, smallest, _CMP_LT_OS);
        __m256i code = _mm256_or_si256(
            _mm256_or_si256(
                _mm256_or_si256(
                    _mm256_and_si256(_mm256_castps_si256(outLeftLanes),
                                     _mm256_set1_epi32(static_cast<std::int32_t>(outLeft))),
                    _mm256_and_si256(_mm256_castps_si256(outRightLanes),
                                     _mm256_set1_epi32(static_cast<std::int32_t>(outRight)))),
                _mm256_or_si256(
                    _mm256_and_si256(_mm256_castps_si256(outBottomLanes),
                                     _mm256_set1_epi32(static_cast<std::int32_t>(outBottom))),
                    _mm256_and_si256(_mm256_castps_si256(outTopLanes),
                                     _mm256_set1_epi32(static_cast<std::int32_t>(outTop))))),
            _mm256_or_si256(
                _mm256_or_si256(
                    _mm256_and_si256(_mm256_castps_si256(outNearLanes),
                                     _mm256_set1_epi32(static_cast<std::int32_t>(outNear))),
                    _mm256_and_si256(_mm256_castps_si256(outFarLanes),
                                     _mm256_set1_epi32(static_cast<std::int32_t>(outFar)))),
                _mm256_and_si256(_mm256_castps_si256(outWLanes),
                                 _mm256_set1_epi32(static_cast<std::int32_t>(outW)))));
        // Zero times a finite number is zero, while zero times infinity or NaN is NaN, which
        // survives the sums. One comparison per lane thus checks all four coordinates, provided
        // the compiler keeps to the rules for NaN.
        const __m256 finiteTest = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, zero), _mm256_mul_ps(y, zero)),
                          _mm256_mul_ps(z, zero)),
            _mm256_mul_ps(w, zero));
        const __m256i finite = _mm256_castps_si256(_mm256_cmp_ps(finiteTest, zero, _CMP_EQ_OQ));
        // Lanes that are not finite get every bit set, so they cannot pass for in view even when
        // none of the plane tests fired.
        code = _mm256_or_si256(code, _mm256_andnot_si256(finite, allOnes));
        const __m256 inView = _mm256_castsi256_ps(_mm256_cmpeq_epi32(code, _mm256_setzero_si256()));
        // Positions out of view divide by 1 instead of their own w, which may be zero, negative or
        // NaN.
        const __m256 safeW = _mm256_blendv_ps(one, w, inView);
        // One reciprocal is taken and multiplied twice, as in the single loop; dividing x and y by
        // w directly could round to another pixel.
        const __m256 inverseW = _mm256_div_ps(one, safeW);
        // With centre and half size 320, x = 1 and w = 2 land on 320 + 0.5 * 320 = 480.
        const __m256 sx = _mm256_add_ps(centreX, _mm256_mul_ps(_mm256_mul_ps(x, inverseW), halfX));
        // Clip space y points up and rows count downwards, hence the subtraction.
        const __m256 sy = _mm256_sub_ps(centreY, _mm256_mul_ps(_mm256_mul_ps(y, inverseW), halfY));
        // A position on the right plane has x equal to w and would land one column too far: centre
        // 320 plus half size 320 is 640, brought back to a last column of 639. The limit must stay
        // the second operand of the maximum, since that is the one returned for NaN.
        const __m256 fx = _mm256_min_ps(_mm256_max_ps(sx, leftmost), rightmost);
        const __m256 fy = _mm256_min_ps(_mm256_max_ps(sy, topmost), bottommost);
        const __m256i ix = _mm256_cvttps_epi32(fx);
        const __m256i iy = _mm256_cvttps_epi32(fy);
        // Lanes out of view offer the start value instead of their clamped position, which would
        // otherwise stretch the box to pixels that no position in view has.
        lowX = _mm256_min_ps(lowX, _mm256_blendv_ps(above, fx, inView));
        lowY = _mm256_min_ps(lowY, _mm256_blendv_ps(above, fy, inView));
        highX = _mm256_max_ps(highX, _mm256_blendv_ps(below, fx, inView));
        highY = _mm256_max_ps(highY, _mm256_blendv_ps(below, fy, inView));
        const __m256i xy = _mm256_or_si256(_mm256_and_si256(ix, _mm256_set1_epi32(0xFFFF)),
                                           _mm256_slli_epi32(iy, 16));
        // The multiply-add gives row times pitch plus column: column 5 of row 2 at a pitch of 640
        // is 2 * 640 + 5 = 1285. Lanes out of view become -1, so drawKeptEdges can find an edge
        // with such an end by the sign of both places or-ed together.
        const __m256i pixel =
            _mm256_or_si256(_mm256_madd_epi16(xy, rowStep),
                            _mm256_andnot_si256(_mm256_castps_si256(inView), allOnes));
        // Within each half the pairs interleave as positions 0, 1 and 2, 3 (4, 5 and 6, 7);
        // the halves then go back into position order.
        const __m256i low = _mm256_unpacklo_epi32(pixel, xy);
        const __m256i high = _mm256_unpackhi_epi32(pixel, xy);
        // Selector 0x20 joins the lower halves, positions 0 to 3, and 0x31 the upper halves,
        // positions 4 to 7. A corner takes eight bytes, so eight corners need two stores.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + i),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + i + 4),
                            _mm256_permute2x128_si256(low, high, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(outcodes + i), code);
    }
    // The aligned stores below fault on an address that is not a multiple of 32.
    alignas(32) float lows[2][8], highs[2][8];
    _mm256_store_ps(lows[0], lowX);
    _mm256_store_ps(lows[1], lowY);
    _mm256_store_ps(highs[0], highX);
    _mm256_store_ps(highs[1], highY);
    addLaneBoxes(lows[0], lows[1], highs[0], highs[1], 8, seen);
    // A multiple of eight, and the start for the next loop: of 21 positions this one does 16, the
    // four-wide loop goes on to 20 and the single loop does the last.
    return i;
}
#endif

#if defined(__SSE2__)
// The positions from first on four at a time, as many as fill whole groups of four; returns where
// they end.
std::size_t transformFourAtATime(const ScreenMapping& map, const float* __restrict inX,
                                 const float* __restrict inY, const float* __restrict inZ,
                                 std::size_t first, std::size_t count,
                                 ScreenCorner* __restrict screen,
                                 std::uint32_t* __restrict outcodes, PixelArea& seen) {
    const float m00 = map.m00, m10 = map.m10, m20 = map.m20, m30 = map.m30;
    const float m01 = map.m01, m11 = map.m11, m21 = map.m21, m31 = map.m31;
    const float m02 = map.m02, m12 = map.m12, m22 = map.m22, m32 = map.m32;
    const float m03 = map.m03, m13 = map.m13, m23 = map.m23, m33 = map.m33;
    const float cx = map.cx, cy = map.cy, hx = map.hx, hy = map.hy;
    const std::int32_t left = map.left, top = map.top, right = map.right, bottom = map.bottom;
    const auto smallestW = static_cast<float>(minimumW);
    // Indices count from the start of the arrays, not from first, so results land beside those of
    // the eight-wide loop. After that loop fewer than eight positions remain, at most one group of
    // four.
    std::size_t i = first;
    // The box of the pixels in view, kept as floats before the truncation.
    const __m128 above = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 below = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 lowX = above, lowY = above, highX = below, highY = below;
    const __m128 c00 = _mm_set1_ps(m00), c10 = _mm_set1_ps(m10), c20 = _mm_set1_ps(m20),
                 c30 = _mm_set1_ps(m30);
    const __m128 c01 = _mm_set1_ps(m01), c11 = _mm_set1_ps(m11), c21 = _mm_set1_ps(m21),
                 c31 = _mm_set1_ps(m31);
    const __m128 c02 = _mm_set1_ps(m02), c12 = _mm_set1_ps(m12), c22 = _mm_set1_ps(m22),
                 c32 = _mm_set1_ps(m32);
    const __m128 c03 = _mm_set1_ps(m03), c13 = _mm_set1_ps(m13), c23 = _mm_set1_ps(m23),
                 c33 = _mm_set1_ps(m33);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 smallest = _mm_set1_ps(smallestW);
    const __m128 centreX = _mm_set1_ps(cx), centreY = _mm_set1_ps(cy);
    const __m128 halfX = _mm_set1_ps(hx), halfY = _mm_set1_ps(hy);
    // Clamping before the truncation gives the same pixel as clamping after it: the bounds
    // are whole numbers, the left and top ones not negative. Positions out of view come out
    // as some pixel of the viewport, never looked at.
    const __m128 leftmost = _mm_set1_ps(static_cast<float>(left));
    const __m128 topmost = _mm_set1_ps(static_cast<float>(top));
    const __m128 rightmost = _mm_set1_ps(static_cast<float>(right));
    const __m128 bottommost = _mm_set1_ps(static_cast<float>(bottom));
    // Pixel x and y as the low and high 16 bits of a lane, times 1 and the pitch, summed.
    const __m128i rowStep = _mm_set1_epi32(1 | map.pitch << 16);
    // Turns a comparison's all-ones lanes into the given plane's bit and its zero lanes into
    // nothing.
    auto bit = [](__m128 outside, std::uint32_t plane) {
        return _mm_and_si128(_mm_castps_si128(outside),
                             _mm_set1_epi32(static_cast<std::int32_t>(plane)));
    };
    // Not a number gives the lower bound: maxps answers its second operand then.
    auto clamp = [](__m128 v, __m128 lo, __m128 hi) { return _mm_min_ps(_mm_max_ps(v, lo), hi); };
    for (; i + 4 <= count; i += 4) {
        const __m128 px = _mm_loadu_ps(inX + i), py = _mm_loadu_ps(inY + i),
                     pz = _mm_loadu_ps(inZ + i);
        // Adds the products in the same order as transformVertex, the constant last; regrouping
        // the sums would break the bit for bit match.
        auto row = [&](__m128 a, __m128 b, __m128 c, __m128 d) {
            return _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, a), _mm_mul_ps(py, b)), _mm_mul_ps(pz, c)), d);
        };
        const __m128 x = row(c00, c10, c20, c30);
        const __m128 y = row(c01, c11, c21, c31);
        const __m128 z = row(c02, c12, c22, c32);
        const __m128 w = row(c03, c13, c23, c33);
        __m128i code = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(bit(_mm_cmplt_ps(_mm_add_ps(w, x), zero), outLeft),
                                      bit(_mm_cmplt_ps(_mm_sub_ps(w, x), zero), outRight)),
                         _mm_or_si128(bit(_mm_cmplt_ps(_mm_add_ps(w, y), zero), outBottom),
                                      bit(_mm_cmplt_ps(_mm_sub_ps(w, y), zero), outTop))),
            _mm_or_si128(_mm_or_si128(bit(_mm_cmplt_ps(z, zero), outNear),
                                      bit(_mm_cmplt_ps(_mm_sub_ps(w, z), zero), outFar)),
                         bit(_mm_cmplt_ps(w, smallest), outW)));
        const __m128 finiteTest = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, zero), _mm_mul_ps(y, zero)), _mm_mul_ps(z, zero)),
            _mm_mul_ps(w, zero));
        const __m128i finite = _mm_castps_si128(_mm_cmpeq_ps(finiteTest, zero));
        code = _mm_or_si128(code, _mm_andnot_si128(finite, _mm_set1_epi32(-1)));
        const __m128 inView = _mm_castsi128_ps(_mm_cmpeq_epi32(code, _mm_setzero_si128()));
        // SSE2 has no blend instruction, so the choice between w and 1 is made with masks: the
        // lanes in view keep w, the others take 1.
        const __m128 safeW = _mm_or_ps(_mm_and_ps(inView, w), _mm_andnot_ps(inView, one));
        const __m128 inverseW = _mm_div_ps(one, safeW);
        const __m128 sx = _mm_add_ps(centreX, _mm_mul_ps(_mm_mul_ps(x, inverseW), halfX));
        const __m128 sy = _mm_sub_ps(centreY, _mm_mul_ps(_mm_mul_ps(y, inverseW), halfY));
        const __m128 fx = clamp(sx, leftmost, rightmost), fy = clamp(sy, topmost, bottommost);
        const __m128i ix = _mm_cvttps_epi32(fx);
        const __m128i iy = _mm_cvttps_epi32(fy);
        // The same choice by mask, used to keep lanes out of view from moving the box.
        auto orElse = [&](__m128 value, __m128 other) {
            return _mm_or_ps(_mm_and_ps(inView, value), _mm_andnot_ps(inView, other));
        };
        lowX = _mm_min_ps(lowX, orElse(fx, above));
        lowY = _mm_min_ps(lowY, orElse(fy, above));
        highX = _mm_max_ps(highX, orElse(fx, below));
        highY = _mm_max_ps(highY, orElse(fy, below));
        // The pixel's place in the target, then x and y as 16 bits each: the layout of
        // ScreenCorner.
        const __m128i xy =
            _mm_or_si128(_mm_and_si128(ix, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(iy, 16));
        const __m128i pixel =
            _mm_or_si128(_mm_madd_epi16(xy, rowStep),
                         _mm_andnot_si128(_mm_castps_si128(inView), _mm_set1_epi32(-1)));
        // Interleaving gives place, xy, place, xy: two whole corners in position order. The lower
        // half holds the first two positions, the upper half the other two.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + i), _mm_unpacklo_epi32(pixel, xy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + i + 2), _mm_unpackhi_epi32(pixel, xy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outcodes + i), code);
    }
    float lows[2][4], highs[2][4];
    _mm_storeu_ps(lows[0], lowX);
    _mm_storeu_ps(lows[1], lowY);
    _mm_storeu_ps(highs[0], highX);
    _mm_storeu_ps(highs[1], highY);
    addLaneBoxes(lows[0], lows[1], highs[0], highs[1], 4, seen);
    return i;
}
#endif

// The positions from first on, one at a time.
void transformOneAtATime(const ScreenMapping& map, const float* __restrict inX,
                         const float* __restrict inY, const float* __restrict inZ,
                         std::size_t first, std::size_t count, ScreenCorner* __restrict screen,
                         std::uint32_t* __restrict outcodes, PixelArea& seen) {
    const float m00 = map.m00, m10 = map.m10, m20 = map.m20, m30 = map.m30;
    const float m01 = map.m01, m11 = map.m11, m21 = map.m21, m31 = map.m31;
    const float m02 = map.m02, m12 = map.m12, m22 = map.m22, m32 = map.m32;
    const float m03 = map.m03, m13 = map.m13, m23 = map.m23, m33 = map.m33;
    const float cx = map.cx, cy = map.cy, hx = map.hx, hy = map.hy;
    const std::int32_t left = map.left, top = map.top, right = map.right, bottom = map.bottom;
    const auto smallestW = static_cast<float>(minimumW);
    std::size_t i = first;
    for (; i < count; ++i) {
        const float px = inX[i], py = inY[i], pz = inZ[i];
        const float x = px * m00 + py * m10 + pz * m20 + m30;
        const float y = px * m01 + py * m11 + pz * m21 + m31;
        const float z = px * m02 + py * m12 + pz * m22 + m32;
        const float w = px * m03 + py * m13 + pz * m23 + m33;
        // The bits are the same as in transformVertex. For NaN the comparisons prove nothing, so
        // the code is replaced as a whole just below when the position is not finite.
        std::uint32_t code = (w + x < 0 ? outLeft : 0u) | (w - x < 0 ? outRight : 0u) |
                             (w + y < 0 ? outBottom : 0u) | (w - y < 0 ? outTop : 0u) |
                             (z < 0 ? outNear : 0u) | (w - z < 0 ? outFar : 0u) |
                             (w < smallestW ? outW : 0u);
        const bool finite = x * 0.0f + y * 0.0f + z * 0.0f + w * 0.0f == 0.0f;
        code = finite ? code : outInvalid;
        // Pixels only for positions in view; the others get a harmless stand-in.
        const bool inView = code == 0;
        const float inverseW = 1.0f / (inView ? w : 1.0f);
        const float sx = cx + x * inverseW * hx;
        const float sy = cy - y * inverseW * hy;
        // Converting NaN or a value beyond the range of int is undefined in C++, so positions out
        // of view convert 0 instead.
        const auto ix = static_cast<std::int32_t>(inView ? sx : 0.0f);
        const auto iy = static_cast<std::int32_t>(inView ? sy : 0.0f);
        // Clamped after the truncation here and before it in the wide loops, with the same result:
        // for a left limit of 0, -0.4 truncates to 0 here and is raised to 0 there.
        const std::int32_t column = std::min(std::max(ix, left), right);
        const std::int32_t row = std::min(std::max(iy, top), bottom);
        // The place is -1 out of view, as in the wide loops, but xy still holds a pixel of the
        // viewport that must not be taken for a real one.
        screen[i] = {inView ? row * map.pitch + column : -1,
                     static_cast<std::uint32_t>(column) | static_cast<std::uint32_t>(row) << 16};
        outcodes[i] = code;
        if (inView) {
            seen.add(column, row);
        }
    }
}

} // namespace

void SoftwareRasterizer::transformPositions(const TriangleListShape& shape, const D3DMATRIX& m,
                                            RasterScratch& scratch) const {
    // The length of x stands for all three coordinate arrays; y and z are read up to the same
    // index and must be as long.
    const std::size_t count = shape.x.size();
    scratch.screen.resize(count);
    scratch.outcodes.resize(count);
    // The wide loops write corners as raw pairs of 32-bit values, place first and xy second, so a
    // change to the layout of ScreenCorner has to stop the build here.
    static_assert(sizeof(ScreenCorner) == 8 && offsetof(ScreenCorner, xy) == 4);
    // Surfaces are at most 16384 pixels a side, so that a pixel's place in the target fits 32
    // bits and the pitch 16.
    const auto pitch = static_cast<std::int32_t>(target.pitch);
    // Filled by position: the matrix goes in column by column, so the row index runs fastest,
    // followed by centre, half size, limits and pitch. A swapped pair would still compile, as the
    // neighbours share a type.
    const ScreenMapping map{m.m[0][0],  m.m[1][0],  m.m[2][0], m.m[3][0],  m.m[0][1],
                            m.m[1][1],  m.m[2][1],  m.m[3][1], m.m[0][2],  m.m[1][2],
                            m.m[2][2],  m.m[3][2],  m.m[0][3], m.m[1][3],  m.m[2][3],
                            m.m[3][3],  centerXF,   centerYF,  halfWidthF, halfHeightF,
                            viewport.x, viewport.y, maxX,      maxY,       pitch};
    // The same arithmetic as transformVertex and project, in the same order, so that every
    // position comes out bit for bit as there; with SSE2, four positions at a time, and with
    // AVX2 eight.
    std::size_t done = 0;
    PixelArea seen; // the pixels of the positions in view
#if defined(__SSE2__)
    // A pitch above 32767 would turn negative as a signed 16-bit factor and give wrong places, so
    // both wide loops are skipped and the single loop takes every position.
    if (pitch <= std::numeric_limits<std::int16_t>::max()) {
#if defined(NEM_RASTER_AVX2)
        // Asked at run time, since being built with the AVX2 loop does not mean that the processor
        // can run it.
        if (rasterWideLoops()) {
            done = transformEightAtATime(map, shape.x.data(), shape.y.data(), shape.z.data(), count,
                                         scratch.screen.data(), scratch.outcodes.data(), seen);
        }
#endif
        done = transformFourAtATime(map, shape.x.data(), shape.y.data(), shape.z.data(), done,
                                    count, scratch.screen.data(), scratch.outcodes.data(), seen);
    }
#endif
    // Takes what the wide loops left over, or everything from position 0 when neither ran.
    transformOneAtATime(map, shape.x.data(), shape.y.data(), shape.z.data(), done, count,
                        scratch.screen.data(), scratch.outcodes.data(), seen);
    // Replaces the box of the draw before, and stays empty if no position is in view.
    // drawShapedTriangles adds it to the touched area, so it has to be set before that step.
    scratch.inView = seen;
}

} // namespace nem
