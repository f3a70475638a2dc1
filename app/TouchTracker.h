#pragma once
// Follows up to two touchpad contacts of one controller across its reports, as the window draws
// them: an entry holds on to a contact's touch id until that contact lifts or goes, and a free
// entry picks up a contact the other entry does not follow. Plain C++, no Qt.

#include "PadRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nem {

// The two touchpad contacts a slot follows, as the raw view prints them.
struct TrackedTouches {
    std::array<std::uint8_t, 2> ids;    // touch id of each entry; 0xFF: entry not tracking
    std::array<std::uint16_t, 2> lastX; // touchpad units
    std::array<std::uint16_t, 2> lastY; // touchpad units
    std::array<std::int32_t, 2> deltaX; // touchpad units between the entry's last two reports
    std::array<std::int32_t, 2> deltaY; // touchpad units
};

class TouchTracker {
public:
    static constexpr std::size_t kEntries = 2;
    static constexpr std::uint8_t kNoTouch = 0xFF; // id of an entry that follows no contact
    // The touchpad's size in touchpad units, for dot positions as fractions of the canvas.
    static constexpr float kTouchpadWidth = 1920.0f;
    static constexpr float kTouchpadHeight = 942.0f;

    // Where an entry's contact is now, as fractions of the touchpad's width and height.
    struct Dot {
        float x;
        float y;
    };
    // Per entry, index = entry: its dot, or none when the entry drew nothing for the report.
    using Dots = std::array<std::optional<Dot>, kEntries>;

    // Takes one report of the controller: entries already following a contact draw a dot and
    // note its movement, then free entries pick up new contacts, whose dots start with the next
    // report. Only reports of a controller with a touchpad should be given.
    Dots follow(const PadReportData& report);

    // Both entries as the report text prints them.
    const TrackedTouches& tracked() const { return entries; }

private:
    TrackedTouches entries{{kNoTouch, kNoTouch}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
};

} // namespace nem
