#pragma once
// Working memory of the software rasterizer, kept from draw to draw so that a frame allocates
// nothing once the buffers have grown.

#include "software/RasterTypes.h"
#include "software/TriangleListShape.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nem {

struct RasterScratch {
    // Each distinct position after the transform.
    struct ScreenCorner {
        std::uint32_t outcode; // clip planes the position is outside of
        std::int16_t x, y;     // its pixel, where the outcode is 0
    };
    std::vector<ScreenCorner> screen;
    PixelArea inView;                 // the pixels of the positions in view
    std::vector<std::uint8_t> facing; // 1 for each triangle that is drawn

    // The pixels of every short one-colour line as offsets from its first end, for targets of
    // pitch pixels per row: walked forward, backward, and both ways at once. Kept for each pitch
    // drawn to, the latest first, so that targets of different widths take turns freely.
    struct LinePatterns {
        std::size_t pitch = 0;
        std::vector<std::uint32_t> starts; // where each line's offsets begin, and one past the last
        std::vector<std::int32_t> offsets;
        std::vector<std::int32_t> blocks; // each line's pixels again, in blocks of equal size
    };
    std::vector<LinePatterns> linePatterns;

    ShapeLibrary shapes;
};

} // namespace nem
