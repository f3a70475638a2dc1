/*
 * Keeps the bytes that draws read apart from the bytes a lock writes: beginWrite puts a new
 * VertexContent with a new version in place, while holders of the old content keep it. The new
 * content starts without a cached shape, so shapeOf measures the changed bytes.
 */
#include "software/VertexStorage.h"

#include <atomic>

namespace nem {

namespace {

std::uint64_t newContentVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

VertexContent::VertexContent(std::vector<std::byte> bytes_)
    : bytes(std::move(bytes_)), version(newContentVersion()) {}

const TriangleListShape* VertexContent::shapeOf(std::size_t firstByte, std::uint32_t stride,
                                                std::uint32_t triangleCount,
                                                ShapeLibrary& library) {
    // One range is cached. A call with another replaces it, so the pointer returned earlier may no
    // longer be valid.
    if (!cachedShape || cachedShape->firstByte != firstByte || cachedShape->stride != stride ||
        cachedShape->triangleCount != triangleCount) {
        cachedShape = CachedShape{firstByte, stride, triangleCount,
                                  library.shapeOf(bytes.data() + firstByte, stride, triangleCount)};
    }
    return cachedShape->shape.get();
}

std::byte* VertexStorage::beginWrite() {
    if (content.use_count() > 1) {
        content = std::make_shared<VertexContent>(content->bytes);
    } else {
        // The same bytes change: anything that named them by version must not match them again.
        content = std::make_shared<VertexContent>(std::move(content->bytes));
    }
    return content->bytes.data();
}

} // namespace nem
