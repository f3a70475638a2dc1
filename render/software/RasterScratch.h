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
        std::uint32_t xy;   // its column and row, where in view: x in the low 16 bits

        int x() const { return static_cast<int>(xy & 0xFFFFu); }
        int y() const { return static_cast<int>(xy >> 16); }
    };
    std::vector<ScreenCorner> screen;
    std::vector<std::uint32_t> outcodes; // clip planes each position is outside of
    PixelArea inView;                    // the pixels of the positions in view
    std::vector<std::uint8_t> facing;    // 1 for each triangle that is drawn
    // The edges of the shape's runs that may have a drawn triangle, in the first walkedRangeCount
    // ranges.
    struct EdgeRange {
        std::uint32_t begin, end;
    };
    std::vector<EdgeRange> walkedEdges;
    std::size_t walkedRangeCount = 0;

    // The pixels of every short one-colour line as offsets from its first end, for targets of
    // pitch pixels per row: walked forward, backward, and both ways at once. Kept for each pitch
    // drawn to, the latest first, so that targets of different widths take turns freely.
    struct LinePatterns {
        std::size_t pitch = 0;
        // Each line within the block span in a block of equal size, its last pixel repeated to fill
        // it, or patternTooLong first when it has more pixels than a block holds.
        std::vector<std::int32_t> blocks;
        // Each line within listReach: its pixels from starts[k] to starts[k + 1] in offsets,
        // at least longPatternBlock of them, the last repeated.
        std::vector<std::uint32_t> starts;
        std::vector<std::int32_t> offsets;
    };
    std::vector<LinePatterns> linePatterns;
    std::vector<std::uint32_t> otherEdges; // of one draw, to clip or draw beyond the blocks

    ShapeLibrary shapes;
};

} // namespace nem
