#pragma once
// The one-colour line walk of the software rasterizer and the table of short lines made from it.
// Only the rasterizer's own files include it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace nem {

// The one-colour line walk: from the first end along the longer axis, stepping the shorter one
// each time the remainder, which starts at half the longer extent, runs out; both ends included.
// Calls plot with the offset of each pixel from the first end, rows being pitch apart. The walk
// stays within the bounding box of the two ends.
template <typename Plot> void walkSolidLine(int dx, int dy, std::ptrdiff_t pitch, Plot&& plot) {
    const int longX = std::abs(dx), longY = std::abs(dy);
    const std::ptrdiff_t stepX = dx > 0 ? 1 : -1;
    const std::ptrdiff_t stepY = dy > 0 ? pitch : -pitch;
    const int shorter = std::min(longX, longY), longer = std::max(longX, longY);
    const std::ptrdiff_t major = longX >= longY ? stepX : stepY;
    const std::ptrdiff_t minor = longX >= longY ? stepY : stepX;
    int wrap = longer / 2;
    std::ptrdiff_t offset = 0;
    for (int i = 0;; ++i) {
        plot(offset);
        if (i == longer) {
            return;
        }
        offset += major;
        wrap -= shorter;
        if (wrap < 0) {
            wrap += longer;
            offset += minor;
        }
    }
}

// Lines whose extents both lie in [-blockReach, blockReach) have their pixels in blocks, in a
// table small enough to stay in the nearest cache; lines up to listReach pixels across either
// way have them listed in a larger one.
constexpr int blockReach = 8;
constexpr int listReach = 15;
constexpr int listSpan = 2 * listReach + 1;
constexpr bool inListReach(int dx, int dy) {
    return std::abs(dx) <= listReach && std::abs(dy) <= listReach;
}
// Which way a line is walked: from its first end (1), from its second end (2), or both (3).
constexpr std::size_t listIndex(unsigned ways, int dx, int dy) {
    return (std::size_t{ways - 1} * listSpan + static_cast<unsigned>(dy + listReach)) * listSpan +
           static_cast<unsigned>(dx + listReach);
}
// The block test and index work on the columns and rows of both ends packed as in
// ScreenCorner::xy: the 16-bit lanes of the difference, biased so that neither borrows from the
// other, hold each extent plus blockReach, and both are in the span when nothing but the bias
// is left above their low four bits.
static_assert(blockReach == 8, "a block's extents are four bits each");
constexpr std::uint32_t packedBias = (0x8000u + blockReach) * 0x10001u;
constexpr std::uint32_t packedDifference(std::uint32_t from, std::uint32_t to) {
    return to + packedBias - from;
}
constexpr bool inBlockSpan(std::uint32_t difference) {
    return (difference & 0xFFF0FFF0u) == 0x80008000u;
}
// A line's block among those walked the same way, and among all of them.
constexpr std::size_t blocksOneWay = 256;
constexpr std::size_t blockOfExtents(std::uint32_t difference) {
    return (difference >> 12 & 0xF0u) | (difference & 0x0Fu);
}
constexpr std::size_t blockIndex(unsigned ways, std::uint32_t difference) {
    return std::size_t{ways - 1} * blocksOneWay + blockOfExtents(difference);
}
// Lines of up to this many pixels are written as one block of that many writes.
constexpr std::size_t patternBlock = 8;
// Listed lines of up to this many pixels are padded to this many, and written as that many
// writes.
constexpr std::size_t longPatternBlock = 16;
// The first entry of the block of a line with more pixels than a block holds.
constexpr std::int32_t patternTooLong = std::numeric_limits<std::int32_t>::min();

// Whether the one-colour walk from one end draws the same pixels as the walk from the other end.
// With the longer extent L and the shorter S it does unless, for some step i, i * S mod L is
// exactly L / 2, where the remainder's rounding tips the other way; that happens exactly when S
// is not zero and L holds more factors of two than S.
constexpr bool walksAlikeBothWays(int longer, int shorter) {
    return shorter == 0 || (longer & -longer) <= (shorter & -shorter);
}

} // namespace nem
