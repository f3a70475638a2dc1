#pragma once
// The two touchpad contacts of a simulated DS4: one finger circles an ellipse, the other draws a
// three-leafed rose; each lifts now and then and comes back as a new touch with a new id.

#include "PadRecords.h"

#include <array>

namespace nem {

class TouchAnimator {
public:
    static constexpr std::uint16_t kWidth = 1920; // touchpad units
    static constexpr std::uint16_t kHeight = 942; // touchpad units

    explicit TouchAnimator(double phase); // seconds, keeps slots out of step

    // Both contacts at time t (seconds, t >= 0). A lifted contact keeps the id and position of
    // its last touch with active 0; the two contacts never share an id.
    std::array<TouchContact, 2> contactsAt(double t) const;

private:
    double phase; // seconds
};

} // namespace nem
