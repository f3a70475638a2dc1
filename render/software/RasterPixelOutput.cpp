// Pixel output: the walks of lines between two pixels of the viewport, and the table of short
// one-colour lines.
#include "software/RasterClipSpace.h"
#include "software/RasterLinePatterns.h"
#include "software/SoftwareRasterizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace nem {

void SoftwareRasterizer::drawPixels(int x0, int y0, int x1, int y1, D3DCOLOR c0, D3DCOLOR c1) {
    // Equal ends need no mixing, so the line goes to the one-colour walk.
    if (c0 == c1) {
        drawSolidLine(x0, y0, x1, y1, opaqueColour(c0));
        return;
    }
    // The walk stays within the box of its ends.
    touched.add(x0, y0);
    touched.add(x1, y1);
    // Both ends are inside the viewport, and Bresenham's walk stays within their bounding box.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    const std::ptrdiff_t rowStep = stepY * static_cast<std::ptrdiff_t>(target.pitch);
    std::uint32_t* pixel =
        target.pixels +
        static_cast<std::ptrdiff_t>(y0) * static_cast<std::ptrdiff_t>(target.pitch) + x0;
    // dy is held negative, so error starts as the longer extent's lead over the shorter. From (0,
    // 0) to (3, 1) it starts at 2, and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
    int error = dx + dy;
    int x = x0, y = y0;
    // Each pass moves one pixel along the longer axis, so step reaches steps exactly at the second
    // end, which gets c1. A single-pixel line has zero steps and takes c0 without dividing.
    const int steps = std::max(dx, -dy);
    int step = 0;
    for (;;) {
        *pixel = opaqueColour(steps == 0 ? c0 : mixColours(c0, c1, double(step) / steps));
        if (x == x1 && y == y1) {
            return;
        }
        // Both tests use the error from before either move, which lets one pass step diagonally.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
            pixel += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
            pixel += rowStep;
        }
        ++step;
    }
}

// Writes the colour as given, so callers must make it opaque first. Offsets may be negative, but
// they stay in the box of the two ends.
void SoftwareRasterizer::drawSolidLine(int x0, int y0, int x1, int y1, std::uint32_t colour) {
    touched.add(x0, y0);
    touched.add(x1, y1);
    const auto pitch = static_cast<std::ptrdiff_t>(target.pitch);
    std::uint32_t* first = target.pixels + y0 * pitch + x0;
    walkSolidLine(x1 - x0, y1 - y0, pitch, [&](std::ptrdiff_t offset) { first[offset] = colour; });
}

// Finds the table for the target's pitch, or builds it on first use. The reference points into the
// scratch's vector, so a later call that reorders or inserts tables can leave it showing another
// pitch or dangling.
const RasterScratch::LinePatterns&
SoftwareRasterizer::linePatternsFor(RasterScratch& scratch) const {
    auto& kept = scratch.linePatterns;
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& patterns) {
        return patterns.pitch == target.pitch;
    });
    if (found != kept.end()) {
        // Moving the match to the front keeps the rest in order, so the last table is the one
        // unused longest and the one dropped below.
        std::rotate(kept.begin(), found, found + 1);
        return kept.front();
    }
    // A few pitches at most: targets of many widths drop the longest unused.
    constexpr std::size_t mostPitches = 8;
    if (kept.size() == mostPitches) {
        kept.pop_back();
    }
    kept.insert(kept.begin(), RasterScratch::LinePatterns{});
    RasterScratch::LinePatterns& made = kept.front();
    const auto pitch = static_cast<std::ptrdiff_t>(target.pitch);
    made.pitch = target.pitch;
    // The leading zero lets line k end at starts[k + 1], where the next line begins.
    made.starts.assign(1, 0);
    std::vector<std::int32_t> pixels;
    auto walk = [&](unsigned ways, int dx, int dy) {
        pixels.clear();
        auto plot = [&](std::ptrdiff_t offset) {
            pixels.push_back(static_cast<std::int32_t>(offset));
        };
        if ((ways & 1) != 0) {
            walkSolidLine(dx, dy, pitch, plot);
        }
        if ((ways & 2) != 0) {
            // The backward walk counts from the second end, so its offsets are shifted to count
            // from the first. Pixels common to both walks are kept once: for extents (2, 1) the
            // union is 0, 1, pitch + 1 and pitch + 2.
            const std::ptrdiff_t second = dy * pitch + dx;
            walkSolidLine(-dx, -dy, pitch, [&](std::ptrdiff_t offset) { plot(second + offset); });
            std::sort(pixels.begin(), pixels.end());
            pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
        }
    };
    // The nesting must stay ways, then dy, then dx, because blockIndex and listIndex compute
    // positions in that order.
    for (unsigned ways = 1; ways <= 3; ++ways) {
        for (int dy = -blockReach; dy < blockReach; ++dy) {
            for (int dx = -blockReach; dx < blockReach; ++dx) {
                walk(ways, dx, dy);
                for (std::size_t k = 0; k < patternBlock; ++k) {
                    // A three-pixel line stores its third offset six times, which rewrites the
                    // same pixel harmlessly. A line with an extent of -8 has at least nine pixels,
                    // so its whole block holds the marker.
                    made.blocks.push_back(pixels.size() > patternBlock
                                              ? patternTooLong
                                              : pixels[std::min(k, pixels.size() - 1)]);
                }
            }
        }
        for (int dy = -listReach; dy <= listReach; ++dy) {
            for (int dx = -listReach; dx <= listReach; ++dx) {
                walk(ways, dx, dy);
                made.offsets.insert(made.offsets.end(), pixels.begin(), pixels.end());
                // Padded to a long block with the last pixel repeated.
                for (std::size_t k = pixels.size(); k < longPatternBlock; ++k) {
                    made.offsets.push_back(pixels.back());
                }
                // Recorded after the padding, so the range includes the repeats. A one-way line
                // has at most 16 pixels and fills exactly one long block; a two-way union can be
                // longer and is then stored unpadded.
                made.starts.push_back(static_cast<std::uint32_t>(made.offsets.size()));
            }
        }
    }
    return made;
}

} // namespace nem
