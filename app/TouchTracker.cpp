#include "TouchTracker.h"

namespace nem {

namespace {

// The first of the report's contacts carrying the id, or none.
const TouchContact* contactWithId(const PadReportData& report, std::uint8_t id) {
    for (const TouchContact& contact : report.touches) {
        if (contact.id == id)
            return &contact;
    }
    return nullptr;
}

} // namespace

TouchTracker::Dots TouchTracker::follow(const PadReportData& report) {
    Dots dots;
    std::array<std::uint8_t, kEntries>& ids = entries.ids;

    // Entries already following a contact: lifted or gone frees the entry, otherwise a dot.
    for (std::size_t k = 0; k < kEntries; ++k) {
        if (ids[k] == kNoTouch)
            continue;
        const TouchContact* contact = contactWithId(report, ids[k]);
        if (contact == nullptr || contact->active == 0) {
            ids[k] = kNoTouch;
            continue;
        }
        dots[k] = Dot{static_cast<float>(contact->x) / kTouchpadWidth,
                      static_cast<float>(contact->y) / kTouchpadHeight};
        entries.deltaX[k] = std::int32_t{contact->x} - std::int32_t{entries.lastX[k]};
        entries.deltaY[k] = std::int32_t{contact->y} - std::int32_t{entries.lastY[k]};
        entries.lastX[k] = contact->x;
        entries.lastY[k] = contact->y;
    }

    // Free entries pick up a contact the other entry does not follow; its dots start with the
    // next report.
    for (std::size_t k = 0; k < kEntries; ++k) {
        if (ids[k] != kNoTouch)
            continue;
        const std::uint8_t other = ids[1 - k];
        for (const TouchContact& contact : report.touches) {
            if (contact.active != 0 && contact.id != other) {
                ids[k] = contact.id;
                entries.lastX[k] = contact.x;
                entries.lastY[k] = contact.y;
                break;
            }
        }
    }
    return dots;
}

} // namespace nem
