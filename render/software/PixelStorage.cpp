#include "software/PixelStorage.h"

#include <algorithm>

namespace nem {

namespace {

// Queued steps carried out at once beyond this many, so that a target nobody looks at cannot
// gather steps without end.
constexpr std::size_t mostQueued = 64;
// Steps beyond the first fill that a target's pixels are tracked through.
constexpr std::size_t mostShown = 64;

} // namespace

void PixelStorage::queue(DrawCommand command, const std::shared_ptr<RasterScratch>& scratch) {
    if (command.fillsWhole(width, height)) {
        queued.clear();
    }
    queued.push_back(std::move(command));
    drawingScratch = scratch;
    if (queued.size() > mostQueued) {
        settle();
    }
}

void PixelStorage::settle() {
    if (queued.empty()) {
        return;
    }
    const bool repeated =
        shownKnown && queued.size() == shown.size() &&
        std::equal(queued.begin(), queued.end(), shown.begin(),
                   [](const DrawCommand& a, const DrawCommand& b) { return a.sameOutcomeAs(b); });
    if (!repeated) {
        if (!drawingScratch) {
            drawingScratch = std::make_shared<RasterScratch>();
        }
        const RasterTarget target{pixels.data(), width, static_cast<int>(width),
                                  static_cast<int>(height)};
        uniform.reset();
        ++changes;
        for (const DrawCommand& command : queued) {
            carryOutTracked(command, target);
        }
        if (queued.front().fillsWhole(width, height)) {
            shown.clear();
            shownKnown = true;
        }
        if (shownKnown && shown.size() + queued.size() <= mostShown) {
            for (DrawCommand& command : queued) {
                command.content.reset(); // only the version is compared from now on
                shown.push_back(std::move(command));
            }
        } else {
            overwritten();
        }
    }
    queued.clear();
}

void PixelStorage::carryOutTracked(const DrawCommand& command, const RasterTarget& target) {
    const bool fill = command.kind == DrawCommand::Kind::fill;
    if (!fill || !command.fillsWhole(width, height)) {
        const PixelArea written = carryOut(command, target, *drawingScratch);
        if (!fill || background != command.colour) {
            drawnArea.add(written);
        }
        return;
    }
    if (background != command.colour) {
        carryOut(command, target, *drawingScratch);
    } else if (!drawnArea.empty()) {
        // Only what was drawn since the last fill in this colour differs from it.
        DrawCommand drawnPart = command;
        drawnPart.rect = D3DRECT{drawnArea.left, drawnArea.top, drawnArea.right, drawnArea.bottom};
        carryOut(drawnPart, target, *drawingScratch);
    }
    background = command.colour;
    drawnArea = {};
}

void PixelStorage::overwritten() {
    ++changes;
    shown.clear();
    shownKnown = false;
    uniform.reset();
    background.reset();
    drawnArea = {};
}

} // namespace nem
