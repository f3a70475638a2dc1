#pragma once
// One step of drawing on a render target, as the software device accepts it: a fill of a
// rectangle, or a draw of lines or wireframe triangles with everything that decides its pixels.
// The device queues steps on their target and carries them out when the pixels are looked at,
// so that a frame that repeats the steps the pixels already show costs nothing to draw.

#include "D3D9Types.h"
#include "software/RasterScratch.h"
#include "software/RasterTypes.h"
#include "software/VertexStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nem {

struct DrawCommand {
    enum class Kind : std::uint8_t { fill, lines, wireTriangles };
    Kind kind = Kind::fill;

    // A fill: the rectangle, inside the target, and the colour.
    D3DRECT rect{0, 0, 0, 0};
    D3DCOLOR colour = 0;

    // A draw.
    RasterViewport viewport;
    D3DMATRIX transform{}; // world, view and projection combined
    D3DCULL cull = D3DCULL_NONE;
    std::uint32_t stride = 0; // bytes
    bool hasColour = false;
    std::uint32_t colourOffset = 0; // bytes
    D3DCOLOR fixedColour = 0;
    std::size_t firstByte = 0; // of the first vertex in the content
    std::uint32_t primitiveCount = 0;
    std::uint64_t contentVersion = 0;       // names the vertex bytes drawn
    std::shared_ptr<VertexContent> content; // held while the draw waits to be carried out

    // Whether both steps, carried out on the same pixels, write the same.
    bool sameOutcomeAs(const DrawCommand& other) const;
    // Whether the step is a fill of the whole of a target of this size.
    bool fillsWhole(std::uint32_t width, std::uint32_t height) const;
};

// Carries the step out on the target; a draw needs its content. Returns an area that holds
// every pixel written.
PixelArea carryOut(const DrawCommand& command, const RasterTarget& target, RasterScratch& scratch);

} // namespace nem
