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
        std::int32_t pixel; // y * pitch + x in the target when in view, otherwise -1
        std::int16_t x, y;  // its pixel, where in view
    };
    std::vector<ScreenCorner> screen;
    std::vector<std::uint32_t> outcodes; // clip planes each position is outside of
    PixelArea inView;                    // the pixels of the positions in view
    std::vector<std::uint8_t> facing;    // 1 for each triangle that is drawn

    // The pixels of every short one-colour line as offsets from its first end, for targets of
    // pitch pixels per row: walked forward, backward, and both ways at once. Kept for each pitch
    // drawn to, the latest first, so that targets of different widths take turns freely.
    struct LinePatterns {
        std::size_t pitch = 0;
        // Each line in a block of equal size, its last pixel repeated to fill it; a line with
        // more pixels than that has patternTooLong first and its pixels in offsets, from
        // starts[k] to starts[k + 1] where k is the block's second entry.
        std::vector<std::int32_t> blocks;
        std::vector<std::uint32_t> starts;
        std::vector<std::int32_t> offsets;
    };
    std::vector<LinePatterns> linePatterns;
    std::vector<std::uint32_t> otherEdges; // of one draw, to clip or draw beyond the blocks

    ShapeLibrary shapes;
};

} // namespace nem
