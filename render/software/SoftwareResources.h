#pragma once
// Storage behind the software device's objects. The COM-style objects hold it through shared
// pointers, and the device holds what is bound to it the same way, so binding never creates a
// reference cycle and a released object never leaves the device with a dangling pointer.

#include "D3D9Types.h"
#include "software/DrawCommand.h"
#include "software/SoftwareRasterizer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The pixels of a surface. A render target also keeps the drawing steps queued on it and the
// steps its pixels are known to show.
struct PixelStorage {
    PixelStorage(std::uint32_t width_, std::uint32_t height_, D3DFORMAT format_)
        : width(width_), height(height_), format(format_),
          pixels(static_cast<std::size_t>(width_) * height_, 0xFF000000u), uniform(0xFF000000u),
          background(0xFF000000u) {}

    const std::uint32_t width;  // pixels
    const std::uint32_t height; // pixels
    const D3DFORMAT format; // D3DFMT_X8R8G8B8 (0xFFRRGGBB) or D3DFMT_D24S8 (depth << 8 | stencil)
    std::vector<std::uint32_t> pixels; // row-major, pitch = width; settle() before looking
    int lockCount = 0;
    // The value every pixel holds, where that is known; kept up by the clears of depth-stencil
    // surfaces.
    std::optional<std::uint32_t> uniform;
    // Counts the changes of the pixels made by carrying out steps or through writing locks.
    std::uint64_t changes = 0;
    // Where the pixels are known, the colour every pixel outside drawnArea holds: the colour of
    // the last fill of the whole surface, with drawnArea holding what was drawn since.
    std::optional<D3DCOLOR> background;
    PixelArea drawnArea;

    // Queues a step; the drawing is done in scratch when the steps are carried out. A fill of the
    // whole surface drops the steps queued before it, which it would cover.
    void queue(DrawCommand command, const std::shared_ptr<RasterScratch>& scratch);
    // Carries out the queued steps, unless they are exactly the steps the pixels already show:
    // those started with a fill of the whole surface, so nothing before them matters.
    void settle();
    // The pixels were written from outside the device: what they show is no longer known.
    void overwritten();

private:
    // Carries out one step on the target, keeping background and drawnArea up.
    void carryOutTracked(const DrawCommand& command, const RasterTarget& target);

    std::vector<DrawCommand> queued;
    std::vector<DrawCommand> shown; // valid while shownKnown
    bool shownKnown = false;
    std::shared_ptr<RasterScratch> drawingScratch;
};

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

// Counts the objects that must be released before the device can be reset: additional swap
// chains, surfaces and default-pool buffers. Shared with the objects, which may outlive the
// device.
struct ResetBlockers {
    std::atomic<int> count{0};
};

// Registers an object with the counter for its lifetime.
class ResetBlocker {
public:
    explicit ResetBlocker(std::shared_ptr<ResetBlockers> blockers_)
        : blockers(std::move(blockers_)) {
        if (blockers) {
            ++blockers->count;
        }
    }
    ~ResetBlocker() {
        if (blockers) {
            --blockers->count;
        }
    }
    ResetBlocker(const ResetBlocker&) = delete;
    ResetBlocker& operator=(const ResetBlocker&) = delete;

private:
    std::shared_ptr<ResetBlockers> blockers;
};

// Largest surface the software device makes, in pixels per side.
constexpr std::uint32_t maxSurfaceSide = 16384;
