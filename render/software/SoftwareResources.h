#pragma once
// Storage behind the software device's objects. The COM-style objects hold it through shared
// pointers, and the device holds what is bound to it the same way, so binding never creates a
// reference cycle and a released object never leaves the device with a dangling pointer.

#include "D3D9Types.h"
#include "software/SoftwareRasterizer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

struct PixelStorage {
    PixelStorage(std::uint32_t width_, std::uint32_t height_, D3DFORMAT format_)
        : width(width_), height(height_), format(format_),
          pixels(static_cast<std::size_t>(width_) * height_, 0xFF000000u) {}

    const std::uint32_t width;  // pixels
    const std::uint32_t height; // pixels
    const D3DFORMAT format; // D3DFMT_X8R8G8B8 (0xFFRRGGBB) or D3DFMT_D24S8 (depth << 8 | stencil)
    std::vector<std::uint32_t> pixels; // row-major, pitch = width
    int lockCount = 0;
};

struct VertexStorage {
    explicit VertexStorage(std::size_t size) : bytes(size) {}

    std::vector<std::byte> bytes;
    bool locked = false;

    // The shape of the triangle list last drawn, kept until the next lock: static geometry is
    // measured once.
    struct CachedShape {
        std::size_t firstByte;
        std::uint32_t stride; // bytes
        std::uint32_t triangleCount;
        std::optional<TriangleListShape> shape; // empty where a position is not finite
    };
    std::optional<CachedShape> drawnShape;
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
