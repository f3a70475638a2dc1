#pragma once
// What stays the same about a triangle list from frame to frame, measured once, and the library
// that lets vertex buffers holding the same positions share one measurement.

#include "software/TriangleFacingTest.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nem {

// The distinct corner positions, which of them each triangle uses, and each triangle's plane.
// Transforming the distinct positions once serves every triangle that shares them.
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
    // The edges in runs of neighbours, so that a run whose triangles all face away can be passed
    // over at once: edges begin to end, and the triangles along them.
    struct EdgeRun {
        std::uint32_t begin, end;
        FacingBundle bundle;
    };
    std::vector<EdgeRun> edgeRuns;
    FacingBundleLimits bundleLimits{}; // of the runs' bundles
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

} // namespace nem
