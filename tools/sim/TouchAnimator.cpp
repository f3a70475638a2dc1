#include "TouchAnimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nem {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct FingerRhythm {
    double cycle;  // seconds from one touch down to the next
    double down;   // seconds on the surface in each cycle
    double offset; // seconds
};

constexpr FingerRhythm kRhythms[2] = {{3.7, 3.0, 0.0}, {5.3, 4.4, 1.3}};

std::array<double, 2> fingerPosition(int finger, double t) {
    const double cx = TouchAnimator::kWidth / 2.0;
    const double cy = TouchAnimator::kHeight / 2.0;
    if (finger == 0) {
        const double a = kTwoPi * t / 2.2;
        return {cx + 700.0 * std::cos(a), cy + 380.0 * std::sin(a)};
    }
    const double a = kTwoPi * t / 6.0;
    const double r = 400.0 * std::cos(3.0 * a);
    return {cx + 1.6 * r * std::cos(a), cy + r * std::sin(a)};
}

std::uint16_t clampTo(double v, std::uint16_t size) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, static_cast<long>(size) - 1));
}

} // namespace

TouchAnimator::TouchAnimator(double phase_) : phase(phase_) {}

std::array<TouchContact, 2> TouchAnimator::contactsAt(double t) const {
    std::array<TouchContact, 2> contacts{};
    for (int finger = 0; finger < 2; ++finger) {
        const FingerRhythm& rhythm = kRhythms[finger];
        const double local = t + phase + rhythm.offset;
        const double touchIndex = std::floor(local / rhythm.cycle);
        const double intoCycle = local - touchIndex * rhythm.cycle;
        const bool down = intoCycle < rhythm.down;
        // A lifted finger stays where it left the surface.
        const double at = down ? local : touchIndex * rhythm.cycle + rhythm.down;
        const auto [x, y] = fingerPosition(finger, at);

        TouchContact& c = contacts[static_cast<std::size_t>(finger)];
        c.active = down ? 1 : 0;
        // Ids count touches, 7 bits as on the real pad; the fingers take even and odd ones.
        const auto n = static_cast<long long>(touchIndex);
        c.id = static_cast<std::uint8_t>((2 * n + finger) & 0x7F);
        c.x = clampTo(x, kWidth);
        c.y = clampTo(y, kHeight);
    }
    return contacts;
}

} // namespace nem
