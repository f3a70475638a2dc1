#include "software/TriangleListShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace nem {

namespace {

// The bit pattern of a position: equal patterns transform alike.
struct PositionKey {
    std::uint32_t bits[3];
    bool operator==(const PositionKey&) const = default;
};

struct PositionKeyHash {
    std::size_t operator()(const PositionKey& key) const {
        std::uint64_t h = key.bits[0];
        h = h * 0x9E3779B97F4A7C15u ^ key.bits[1];
        h = h * 0x9E3779B97F4A7C15u ^ key.bits[2];
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

std::uint64_t positionHash(const std::byte* vertices, std::uint32_t stride, std::size_t count) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits[3];
        std::memcpy(bits, vertices + i * stride, sizeof bits);
        for (const std::uint32_t word : bits) {
            hash = (hash ^ word) * 0x100000001B3u;
        }
    }
    return hash;
}

// Whether the vertices have, bit for bit, the positions the shape was measured from.
bool holdsPositionsOf(const TriangleListShape& shape, const std::byte* vertices,
                      std::uint32_t stride, std::size_t count) {
    if (shape.corners.size() != count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t c = shape.corners[i];
        const float expected[3] = {shape.x[c], shape.y[c], shape.z[c]};
        if (std::memcmp(vertices + i * stride, expected, sizeof expected) != 0) {
            return false;
        }
    }
    return true;
}

// Edges in a run at most; a run's bundle is tested once a draw for all of them.
constexpr std::size_t longestEdgeRun = 64;
// The triangles along edges begin to end as one bundle for the facing test; limits grows to hold
// them.
FacingBundle bundleOf(const TriangleListShape& shape, std::size_t begin, std::size_t end,
                      FacingBundleLimits& limits) {
    const std::size_t triangleCount = shape.normalX.size();
    FacingBundle bundle{};
    bundle.centreProduct = std::numeric_limits<double>::quiet_NaN();
    double normalLow[3] = {}, normalHigh[3] = {};
    float cornerLow[3] = {}, cornerHigh[3] = {};
    bool any = false;
    for (std::size_t e = begin; e < end; ++e) {
        for (const std::uint32_t t : {shape.edges[e].forward, shape.edges[e].backward}) {
            if (t == triangleCount) {
                continue;
            }
            const double n[3] = {shape.normalX[t], shape.normalY[t], shape.normalZ[t]};
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (!std::isfinite(length) || !std::isfinite(shape.planeOffset[t])) {
                return bundle; // never passed over
            }
            if (length == 0) {
                continue;
            }
            const std::uint32_t first = shape.corners[3 * std::size_t{t}];
            const float corner[3] = {shape.x[first], shape.y[first], shape.z[first]};
            double reach = 0;
            for (int k = 0; k < 3; ++k) {
                const double unit = n[k] / length;
                normalLow[k] = any ? std::min(normalLow[k], unit) : unit;
                normalHigh[k] = any ? std::max(normalHigh[k], unit) : unit;
                cornerLow[k] = any ? std::min(cornerLow[k], corner[k]) : corner[k];
                cornerHigh[k] = any ? std::max(cornerHigh[k], corner[k]) : corner[k];
                reach += std::abs(static_cast<double>(corner[k]));
            }
            // Rounded outwards, by far more than the rounding of the double arithmetic.
            limits.longestNormal = std::max(limits.longestNormal, length * (1 + 1e-9));
            limits.inverseShortestNormal =
                std::max(limits.inverseShortestNormal, 1 / length * (1 + 1e-9));
            limits.cornerReach = std::max(limits.cornerReach, reach * (1 + 1e-9));
            any = true;
        }
    }
    if (!any) {
        return bundle;
    }
    // The unit normals' box wider than their rounding; the rest rounded outwards, by far more
    // than the double arithmetic's rounding, which the test's margin covers as well.
    double centreProduct = 0, cornerSpread = 0;
    for (int k = 0; k < 3; ++k) {
        bundle.normalCentre[k] = 0.5 * (normalLow[k] + normalHigh[k]);
        bundle.normalHalf[k] = 0.5 * (normalHigh[k] - normalLow[k]) + 1e-9;
        const double low = cornerLow[k], high = cornerHigh[k];
        bundle.cornerCentre[k] = 0.5 * (low + high);
        centreProduct += bundle.normalCentre[k] * bundle.cornerCentre[k];
        cornerSpread += (std::abs(bundle.normalCentre[k]) + bundle.normalHalf[k]) *
                        (0.5 * (high - low) * (1 + 1e-9));
    }
    bundle.centreProduct = centreProduct;
    bundle.cornerSpread = cornerSpread * (1 + 1e-9);
    return bundle;
}

// Cuts the edges, in their order, into runs with the bundle of their triangles. Neighbours in
// the order mostly belong to neighbouring triangles, which tend to face the same way; the order
// also keeps the writes of neighbouring edges near each other in the target.
void arrangeEdgeRuns(TriangleListShape& shape) {
    for (std::size_t begin = 0; begin < shape.edges.size(); begin += longestEdgeRun) {
        const std::size_t end = std::min(begin + longestEdgeRun, shape.edges.size());
        shape.edgeRuns.push_back({static_cast<std::uint32_t>(begin),
                                  static_cast<std::uint32_t>(end),
                                  bundleOf(shape, begin, end, shape.bundleLimits)});
    }
}

} // namespace

std::shared_ptr<const TriangleListShape> ShapeLibrary::shapeOf(const std::byte* vertices,
                                                               std::uint32_t stride,
                                                               std::uint32_t triangleCount) {
    const std::size_t count = std::size_t{triangleCount} * 3;
    const std::uint64_t hash = positionHash(vertices, stride, count);
    std::erase_if(entries, [](const Entry& entry) { return entry.shape.expired(); });
    for (const Entry& entry : entries) {
        if (entry.hash != hash || entry.triangleCount != triangleCount) {
            continue;
        }
        std::shared_ptr<const TriangleListShape> shape = entry.shape.lock();
        if (shape && holdsPositionsOf(*shape, vertices, stride, count)) {
            return shape;
        }
    }
    std::optional<TriangleListShape> measured =
        TriangleListShape::measure(vertices, stride, triangleCount);
    if (!measured) {
        return nullptr;
    }
    auto shape = std::make_shared<const TriangleListShape>(std::move(*measured));
    entries.push_back({hash, triangleCount, shape});
    return shape;
}

std::optional<TriangleListShape> TriangleListShape::measure(const std::byte* vertices,
                                                            std::uint32_t stride,
                                                            std::uint32_t triangleCount) {
    TriangleListShape shape;
    const std::size_t vertexCount = std::size_t{triangleCount} * 3;
    shape.corners.resize(vertexCount);
    std::unordered_map<PositionKey, std::uint32_t, PositionKeyHash> known;
    known.reserve(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        float p[3];
        std::memcpy(p, vertices + i * stride, sizeof p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            return std::nullopt;
        }
        PositionKey key;
        std::memcpy(key.bits, p, sizeof key.bits);
        const auto [found, added] =
            known.try_emplace(key, static_cast<std::uint32_t>(shape.x.size()));
        if (added) {
            shape.x.push_back(p[0]);
            shape.y.push_back(p[1]);
            shape.z.push_back(p[2]);
        }
        shape.corners[i] = found->second;
    }
    // Each edge once, with the triangle running along it from edgeFrom to edgeTo and the one
    // running back; an edge with more triangles in one direction gets another entry.
    const auto none = triangleCount;
    std::unordered_map<std::uint64_t, std::uint32_t> edgeAt;
    edgeAt.reserve(vertexCount);
    for (std::uint32_t t = 0; t < triangleCount; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = shape.corners[3 * std::size_t{t} + k];
            const std::uint32_t b = shape.corners[3 * std::size_t{t} + (k + 1) % 3];
            const std::uint64_t key =
                std::uint64_t{std::min(a, b)} << 32 | std::uint64_t{std::max(a, b)};
            const auto found = edgeAt.find(key);
            if (found != edgeAt.end()) {
                TriangleListShape::Edge& edge = shape.edges[found->second];
                std::uint32_t& slot = edge.from == a ? edge.forward : edge.backward;
                if (slot == none) {
                    slot = t;
                    continue;
                }
            }
            edgeAt[key] = static_cast<std::uint32_t>(shape.edges.size());
            shape.edges.push_back({a, b, t, none});
        }
    }
    shape.normalX.resize(triangleCount);
    shape.normalY.resize(triangleCount);
    shape.normalZ.resize(triangleCount);
    shape.planeOffset.resize(triangleCount);
    for (std::size_t t = 0; t < triangleCount; ++t) {
        float p[3][3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t i = shape.corners[3 * t + static_cast<std::size_t>(k)];
            p[k][0] = shape.x[i];
            p[k][1] = shape.y[i];
            p[k][2] = shape.z[i];
        }
        // As TriangleFacingTest::isVisible computes them.
        const float e1x = p[1][0] - p[0][0], e1y = p[1][1] - p[0][1], e1z = p[1][2] - p[0][2];
        const float e2x = p[2][0] - p[0][0], e2y = p[2][1] - p[0][1], e2z = p[2][2] - p[0][2];
        const float nx = e1y * e2z - e1z * e2y;
        const float ny = e1z * e2x - e1x * e2z;
        const float nz = e1x * e2y - e1y * e2x;
        shape.normalX[t] = nx;
        shape.normalY[t] = ny;
        shape.normalZ[t] = nz;
        shape.planeOffset[t] = p[0][0] * nx + p[0][1] * ny + p[0][2] * nz;
    }
    arrangeEdgeRuns(shape);
    return shape;
}

} // namespace nem
