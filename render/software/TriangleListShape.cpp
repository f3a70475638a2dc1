#include "software/TriangleListShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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
    return shape;
}

} // namespace nem
