#pragma once
// The pixels of the software device's surfaces, with the drawing steps queued on a render target.
// The COM-style objects hold it through shared pointers, and the device holds what is bound to it
// the same way, so binding never creates a reference cycle and a released object never leaves
// the device with a dangling pointer.

#include "D3D9Types.h"
#include "software/DrawCommand.h"
#include "software/RasterScratch.h"
#include "software/RasterTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace nem {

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

// Largest surface the software device makes, in pixels per side.
constexpr std::uint32_t maxSurfaceSide = 16384;

} // namespace nem
