#pragma once
// Plain values the software rasterizer draws with: where the pixels are, which part of them a
// draw may touch, and where the vertices come from.

#include "D3D9Types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace nem {

struct RasterTarget {
    std::uint32_t* pixels = nullptr; // 0xAARRGGBB, row-major
    std::size_t pitch = 0;           // pixels per row
    int width = 0;                   // pixels
    int height = 0;                  // pixels
};

// A rectangle of pixels, right and bottom exclusive; nothing is in it while it is empty.
struct PixelArea {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool empty() const { return left >= right || top >= bottom; }
    // Grows to hold the pixel.
    void add(int x, int y) {
        if (empty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    // Grows to hold the other area.
    void add(const PixelArea& other) {
        if (!other.empty()) {
            add(other.left, other.top);
            add(other.right - 1, other.bottom - 1);
        }
    }
};

// The part of the target drawn to; kept inside the target.
struct RasterViewport {
    int x = 0, y = 0;          // pixels
    int width = 0, height = 0; // pixels

    bool operator==(const RasterViewport&) const = default;
};

// Where the vertices of a draw come from.
struct VertexStream {
    const std::byte* data = nullptr; // first vertex; position x, y, z as floats at offset 0
    std::uint32_t stride = 0;        // bytes from one vertex to the next
    bool hasColour = false;          // each vertex holds a D3DCOLOR at colourOffset
    std::uint32_t colourOffset = 0;  // bytes
    D3DCOLOR fixedColour = 0;        // the colour of every vertex without a colour of its own
};

} // namespace nem
