// Triangle setup and edges for triangle lists of one colour over their measured shape: facing
// decided per triangle, then every edge of a kept triangle drawn once or walked both ways.
#include "software/RasterClipSpace.h"
#include "software/RasterLinePatterns.h"
#include "software/RasterWideLoops.h"
#include "software/SoftwareRasterizer.h"
#include "software/TriangleFacingTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(NEM_RASTER_AVX2)
#include <immintrin.h>
#endif

namespace nem {

namespace {

#if defined(NEM_RASTER_AVX2)
// The facing test of markFacingTriangles eight triangles at a time, as many as fill whole groups
// of eight, into kept; returns how many that is. Without FMA, every product and sum is rounded as
// in TriangleFacingTest.
[[gnu::target("avx2")]] std::size_t
markFacingEightAtATime(const TriangleFacingTest& facing, const float* __restrict nx,
                       const float* __restrict ny, const float* __restrict nz,
                       const float* __restrict offsets, std::size_t count,
                       std::uint8_t* __restrict kept) {
    const __m256 w0 = _mm256_set1_ps(facing.weight[0]), w1 = _mm256_set1_ps(facing.weight[1]),
                 w2 = _mm256_set1_ps(facing.weight[2]), w3 = _mm256_set1_ps(facing.offset);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 keepNegative =
        _mm256_castsi256_ps(_mm256_set1_epi32(facing.keepNegative ? -1 : 0));
    const __m256 keepPositive =
        _mm256_castsi256_ps(_mm256_set1_epi32(facing.keepPositive ? -1 : 0));
    std::size_t t = 0;
    for (; t + 8 <= count; t += 8) {
        const __m256 det =
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(nx + t), w0),
                                                      _mm256_mul_ps(_mm256_loadu_ps(ny + t), w1)),
                                        _mm256_mul_ps(_mm256_loadu_ps(nz + t), w2)),
                          _mm256_mul_ps(_mm256_loadu_ps(offsets + t), w3));
        const __m256 keep =
            _mm256_or_ps(_mm256_and_ps(_mm256_cmp_ps(det, zero, _CMP_LT_OS), keepNegative),
                         _mm256_and_ps(_mm256_cmp_ps(det, zero, _CMP_GT_OS), keepPositive));
        // Eight lanes of 0 or -1 to eight bytes of 0 or 1.
        const __m256i ones = _mm256_and_si256(_mm256_castps_si256(keep), _mm256_set1_epi32(1));
        const __m128i words =
            _mm_packs_epi32(_mm256_castsi256_si128(ones), _mm256_extracti128_si256(ones, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(kept + t), _mm_packus_epi16(words, words));
    }
    return t;
}
#endif

} // namespace

void SoftwareRasterizer::drawShapedTriangles(const TriangleListShape& shape, D3DCOLOR colour,
                                             const D3DMATRIX& m, const TriangleFacingTest& facing,
                                             RasterScratch& scratch) {
    transformPositions(shape, m, scratch);
    // Each in-view edge lies within the box of its ends, both among these positions; clipped
    // edges add their own ends as they are drawn.
    touched.add(scratch.inView);
    markFacingTriangles(shape, facing, scratch);
    drawKeptEdges(shape, colour, m, scratch);
}

void SoftwareRasterizer::markFacingTriangles(const TriangleListShape& shape,
                                             const TriangleFacingTest& facing,
                                             RasterScratch& scratch) {
    // The extra entry, never set, stands for the missing second triangle of an edge that only
    // one triangle has.
    const std::size_t triangleCount = shape.normalX.size();
    scratch.facing.resize(triangleCount + 1);
    const float* __restrict nx = shape.normalX.data();
    const float* __restrict ny = shape.normalY.data();
    const float* __restrict nz = shape.normalZ.data();
    const float* __restrict offsets = shape.planeOffset.data();
    std::uint8_t* __restrict kept = scratch.facing.data();
    std::size_t t = 0;
#if defined(NEM_RASTER_AVX2)
    if (rasterWideLoops()) {
        t = markFacingEightAtATime(facing, nx, ny, nz, offsets, triangleCount, kept);
    }
#endif
#if defined(__SSE2__)
    // The same arithmetic as TriangleFacingTest, four triangles at a time.
    const __m128 w0 = _mm_set1_ps(facing.weight[0]), w1 = _mm_set1_ps(facing.weight[1]),
                 w2 = _mm_set1_ps(facing.weight[2]), w3 = _mm_set1_ps(facing.offset);
    const __m128 zero = _mm_setzero_ps();
    const __m128 keepNegative = _mm_castsi128_ps(_mm_set1_epi32(facing.keepNegative ? -1 : 0));
    const __m128 keepPositive = _mm_castsi128_ps(_mm_set1_epi32(facing.keepPositive ? -1 : 0));
    for (; t + 4 <= triangleCount; t += 4) {
        const __m128 det = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(nx + t), w0),
                                                            _mm_mul_ps(_mm_loadu_ps(ny + t), w1)),
                                                 _mm_mul_ps(_mm_loadu_ps(nz + t), w2)),
                                      _mm_mul_ps(_mm_loadu_ps(offsets + t), w3));
        const __m128 keep = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(det, zero), keepNegative),
                                      _mm_and_ps(_mm_cmpgt_ps(det, zero), keepPositive));
        // Four lanes of 0 or -1 to four bytes of 0 or 1.
        const __m128i ones = _mm_and_si128(_mm_castps_si128(keep), _mm_set1_epi32(1));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ones, ones), ones);
        const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(kept + t, &four, sizeof four);
    }
#endif
    for (; t < triangleCount; ++t) {
        kept[t] = facing.keeps(facing.determinant(nx[t], ny[t], nz[t], offsets[t])) ? 1 : 0;
    }
    kept[triangleCount] = 0;
    // The edges of the runs that may have a kept triangle, as ranges that join neighbouring
    // runs; the other runs are passed over.
    const std::size_t runCount = shape.edgeRuns.size();
    if (scratch.walkedEdges.size() < runCount) {
        scratch.walkedEdges.resize(runCount);
    }
    RasterScratch::EdgeRange* walked = scratch.walkedEdges.data();
    std::size_t walkedCount = 0;
    std::uint32_t walkedEnd = 0; // of the last range
    const FacingBundleTest bundles(facing, shape.bundleLimits);
    for (const TriangleListShape::EdgeRun& run : shape.edgeRuns) {
        if (!bundles.mayKeepSomeOf(run.bundle)) {
            continue;
        }
        if (walkedCount > 0 && walkedEnd == run.begin) {
            walked[walkedCount - 1].end = run.end;
        } else {
            walked[walkedCount++] = {run.begin, run.end};
        }
        walkedEnd = run.end;
    }
    scratch.walkedRangeCount = walkedCount;
}

void SoftwareRasterizer::drawKeptEdges(const TriangleListShape& shape, D3DCOLOR colour,
                                       const D3DMATRIX& m, RasterScratch& scratch) {
    // Every edge a facing triangle has is drawn. The two triangles sharing an edge run along it
    // in opposite directions; where both face the viewer, the two walks are drawn together.
    // Every pixel is written in the one opaque colour, so the order of the edges does not matter.
    const RasterScratch::LinePatterns& patterns = linePatternsFor(scratch);
    const std::uint32_t solid = opaqueColour(colour);
    const std::uint8_t* __restrict kept = scratch.facing.data();
    const RasterScratch::ScreenCorner* __restrict screen = scratch.screen.data();
    const std::int32_t* __restrict lineBlocks = patterns.blocks.data();
    const TriangleListShape::Edge* __restrict edges = shape.edges.data();
    const std::size_t edgeCount = shape.edges.size();
    std::uint32_t* const pixels = target.pixels;
    // Edges that need clipping or more writes than a block are put aside for later, so that this
    // loop calls nothing and keeps what it needs in registers.
    if (scratch.otherEdges.size() < edgeCount) {
        scratch.otherEdges.resize(edgeCount);
    }
    std::uint32_t* __restrict others = scratch.otherEdges.data();
    std::size_t otherCount = 0;
    // The blocks of the lines walked each way (1, 2 or 3), looked up rather than computed.
    const std::int32_t* const blocksWalked[4] = {lineBlocks, lineBlocks,
                                                 lineBlocks + blocksOneWay * patternBlock,
                                                 lineBlocks + 2 * blocksOneWay * patternBlock};
    for (std::size_t w = 0; w < scratch.walkedRangeCount; ++w) {
        const RasterScratch::EdgeRange range = scratch.walkedEdges[w];
        const TriangleListShape::Edge* const end = edges + range.end;
        for (const TriangleListShape::Edge* next = edges + range.begin; next != end; ++next) {
            const TriangleListShape::Edge& edge = *next;
            const unsigned ways = kept[edge.forward] | kept[edge.backward] << 1u;
            if (ways == 0) {
                continue;
            }
            const RasterScratch::ScreenCorner from = screen[edge.from], to = screen[edge.to];
            const std::uint32_t difference = packedDifference(from.xy, to.xy);
            if ((from.pixel | to.pixel) >= 0 && inBlockSpan(difference)) {
                const std::int32_t* block =
                    blocksWalked[ways] + blockOfExtents(difference) * patternBlock;
                if (block[0] != patternTooLong) {
                    // A fixed number of writes, some of them repeated: no loop to mispredict.
                    std::uint32_t* first = pixels + from.pixel;
#if defined(__GNUC__)
                    // The first end's address once, rather than added to every offset.
                    asm("" : "+r"(first));
#endif
                    for (std::size_t k = 0; k < patternBlock; ++k) {
                        first[block[k]] = solid;
                    }
                    continue;
                }
            }
            others[otherCount++] = static_cast<std::uint32_t>(next - edges);
        }
    }
    for (std::size_t k = 0; k < otherCount; ++k) {
        const TriangleListShape::Edge& edge = edges[others[k]];
        const unsigned ways = kept[edge.forward] | kept[edge.backward] << 1u;
        const RasterScratch::ScreenCorner from = screen[edge.from], to = screen[edge.to];
        if ((from.pixel | to.pixel) < 0) {
            drawClippedEdge(shape, edge, ways, colour, m, scratch);
        } else {
            drawLongEdge(from, to, ways, solid, patterns);
        }
    }
}

void SoftwareRasterizer::drawLongEdge(RasterScratch::ScreenCorner from,
                                      RasterScratch::ScreenCorner to, unsigned ways,
                                      std::uint32_t solid,
                                      const RasterScratch::LinePatterns& patterns) {
    std::uint32_t* first = target.pixels + from.pixel;
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    if (inListReach(dx, dy)) {
        const std::size_t line = listIndex(ways, dx, dy);
        const std::uint32_t begin = patterns.starts[line], end = patterns.starts[line + 1];
        const std::int32_t* offsets = patterns.offsets.data() + begin;
        if (end - begin == longPatternBlock) {
            for (std::size_t k = 0; k < longPatternBlock; ++k) {
                first[offsets[k]] = solid;
            }
            return;
        }
        for (std::uint32_t k = 0; k < end - begin; ++k) {
            first[offsets[k]] = solid;
        }
        return;
    }
    const int longer = std::max(std::abs(dx), std::abs(dy));
    const int shorter = std::min(std::abs(dx), std::abs(dy));
    const unsigned walks = ways == 3 && walksAlikeBothWays(longer, shorter) ? 1 : ways;
    if ((walks & 1) != 0) {
        drawSolidLine(from.x(), from.y(), to.x(), to.y(), solid);
    }
    if ((walks & 2) != 0) {
        drawSolidLine(to.x(), to.y(), from.x(), from.y(), solid);
    }
}

void SoftwareRasterizer::drawClippedEdge(const TriangleListShape& shape,
                                         const TriangleListShape::Edge& edge, unsigned ways,
                                         D3DCOLOR colour, const D3DMATRIX& m,
                                         const RasterScratch& scratch) {
    if ((scratch.outcodes[edge.from] & scratch.outcodes[edge.to]) != 0) {
        return; // entirely outside one plane
    }
    // Transformed again, by the same arithmetic, for the few edges that need clipping.
    VertexStream oneColour;
    oneColour.fixedColour = colour;
    auto corner = [&](std::uint32_t i) {
        const float p[3] = {shape.x[i], shape.y[i], shape.z[i]};
        return transformVertex(nullptr, p, oneColour, m);
    };
    const ClipVertex cu = corner(edge.from), cv = corner(edge.to);
    if ((ways & 1) != 0) {
        drawLine(cu, cv);
    }
    if ((ways & 2) != 0) {
        drawLine(cv, cu);
    }
}

} // namespace nem
