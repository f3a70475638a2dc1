/*
 * Compares drawing steps with one another and turns a step into pixels on a target. A fill is
 * written directly, row by row; a draw is unpacked into a vertex stream and handed to a rasterizer
 * built for that one call. Both routes return the area that was written, which the pixel storage
 * adds to its record of what differs from the background. The comparisons let that storage skip a
 * repeated queue and drop steps that a whole fill covers.
 */
#include "software/DrawCommand.h"

#include "software/SoftwareRasterizer.h"

#include <algorithm>
#include <cstring>

namespace nem {

bool DrawCommand::sameOutcomeAs(const DrawCommand& other) const {
    if (kind != other.kind) {
        return false;
    }
    // A fill reads only its rectangle and colour, so the draw fields are left out of its
    // comparison. For draws, contentVersion stands for the vertex bytes, because steps kept as
    // already shown have had their content pointer reset.
    if (kind == Kind::fill) {
        return rect.x1 == other.rect.x1 && rect.y1 == other.rect.y1 && rect.x2 == other.rect.x2 &&
               rect.y2 == other.rect.y2 && colour == other.colour;
    }
    // The matrix bit for bit: equal bits transform alike, and nothing else is called equal.
    return viewport == other.viewport &&
           std::memcmp(&transform, &other.transform, sizeof transform) == 0 && cull == other.cull &&
           stride == other.stride && hasColour == other.hasColour &&
           colourOffset == other.colourOffset && fixedColour == other.fixedColour &&
           firstByte == other.firstByte && primitiveCount == other.primitiveCount &&
           contentVersion == other.contentVersion;
}

bool DrawCommand::fillsWhole(std::uint32_t width, std::uint32_t height) const {
    // Widening to 64 bits keeps the comparison signed; against an unsigned width, a negative x2
    // would count as huge.
    return kind == Kind::fill && rect.x1 <= 0 && rect.y1 <= 0 &&
           rect.x2 >= static_cast<std::int64_t>(width) &&
           rect.y2 >= static_cast<std::int64_t>(height);
}

PixelArea carryOut(const DrawCommand& command, const RasterTarget& target, RasterScratch& scratch) {
    if (command.kind == DrawCommand::Kind::fill) {
        const std::uint32_t value = command.colour;
        // Right and bottom bounds are exclusive, and nothing is clipped here: a rectangle reaching
        // outside the target would write outside its pixels.
        for (std::int32_t y = command.rect.y1; y < command.rect.y2; ++y) {
            std::uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) *
                                                     static_cast<std::ptrdiff_t>(target.pitch);
            std::fill(row + command.rect.x1, row + command.rect.x2, value);
        }
        return PixelArea{command.rect.x1, command.rect.y1, command.rect.x2, command.rect.y2};
    }
    // Without vertex content nothing is drawn, and the empty area adds nothing to the caller's
    // record.
    if (!command.content) {
        return {};
    }
    VertexContent& content = *command.content;
    VertexStream vertices;
    vertices.data = content.bytes.data() + command.firstByte;
    vertices.stride = command.stride;
    vertices.hasColour = command.hasColour;
    vertices.colourOffset = command.colourOffset;
    vertices.fixedColour = command.fixedColour;
    SoftwareRasterizer rasterizer(target, command.viewport);
    if (command.kind == DrawCommand::Kind::lines) {
        rasterizer.drawLineList(vertices, command.primitiveCount, command.transform);
        return rasterizer.touchedArea();
    }
    // Vertices with colours of their own are drawn one triangle at a time, without a shape.
    const TriangleListShape* shape = command.hasColour
                                         ? nullptr
                                         : content.shapeOf(command.firstByte, command.stride,
                                                           command.primitiveCount, scratch.shapes);
    rasterizer.drawWireTriangleList(vertices, command.primitiveCount, command.transform,
                                    command.cull, shape, &scratch);
    return rasterizer.touchedArea();
}

} // namespace nem
