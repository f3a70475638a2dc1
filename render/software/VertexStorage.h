#pragma once
// The bytes behind the software device's vertex buffers, as draws see them.

#include "software/TriangleListShape.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nem {

// The bytes of a vertex buffer as draws see them. A draw waiting to be carried out holds the
// content it was given; locking the buffer meanwhile writes into a fresh copy, so the waiting
// draw still gets what it was given.
struct VertexContent {
    explicit VertexContent(std::vector<std::byte> bytes_);

    std::vector<std::byte> bytes;
    std::uint64_t version; // unique to these bytes: no two contents, nor two locks, share one

    // The shape of a triangle list in the bytes, found in the library on first use and kept
    // with them; null when a position is not finite.
    const TriangleListShape* shapeOf(std::size_t firstByte, std::uint32_t stride,
                                     std::uint32_t triangleCount, ShapeLibrary& library);

private:
    struct CachedShape {
        std::size_t firstByte;
        std::uint32_t stride; // bytes
        std::uint32_t triangleCount;
        std::shared_ptr<const TriangleListShape> shape; // null where a position is not finite
    };
    std::optional<CachedShape> cachedShape;
};

struct VertexStorage {
    explicit VertexStorage(std::size_t size)
        : content(std::make_shared<VertexContent>(std::vector<std::byte>(size))) {}

    std::shared_ptr<VertexContent> content;
    bool locked = false;

    // The bytes to write into: the content becomes this storage's own, copied if a waiting
    // draw holds it, and gets a new version.
    std::byte* beginWrite();
};

} // namespace nem
