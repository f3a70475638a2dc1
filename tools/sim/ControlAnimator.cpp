#include "ControlAnimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nem {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// 0 -> 1 -> 0 over one period.
double triangle(double t, double period) {
    const double f = t / period - std::floor(t / period);
    return f < 0.5 ? 2.0 * f : 2.0 - 2.0 * f;
}

// Whether t falls in the first `held` seconds of each period.
bool pulse(double t, double period, double held) {
    return t - std::floor(t / period) * period < held;
}

// -1..1 to a stick byte, centre 127.
std::uint8_t stickByte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(127.5 + 127.5 * v), 0L, 255L));
}

std::uint8_t pressureByte(double level, double full) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(level * full), 0L, 255L));
}

std::uint8_t bit(bool on, int position) {
    return on ? static_cast<std::uint8_t>(1u << position) : std::uint8_t{0};
}

} // namespace

ControlAnimator::ControlAnimator(DeviceModel model_, double phase_)
    : model(model_), phase(phase_) {}

void ControlAnimator::fill(PadReportData& r, double t) const {
    const double tau = t + phase;

    // Left stick circles once every 4 s; right stick draws a figure eight every 3 s.
    const double a = kTwoPi * tau / 4.0;
    r.leftStickX = stickByte(std::cos(a));
    r.leftStickY = stickByte(std::sin(a));
    const double b = kTwoPi * tau / 3.0;
    r.rightStickX = stickByte(std::sin(b));
    r.rightStickY = stickByte(std::sin(2.0 * b));

    // Each pressure ramps up and down on its own period so that they drift apart.
    std::uint8_t* const pressures[] = {
        &r.analogDpadLeft, &r.analogDpadDown, &r.analogDpadRight, &r.analogDpadUp,
        &r.analogSquare,   &r.analogCross,    &r.analogCircle,    &r.analogTriangle,
        &r.analogR1,       &r.analogL1,       &r.analogR2,        &r.analogL2,
    };
    for (int i = 0; i < 12; ++i) {
        const double level = triangle(tau + 0.37 * i, 2.5 + 0.3 * i);
        const bool cross = pressures[i] == &r.analogCross;
        *pressures[i] = pressureByte(level, cross ? kCrossPressureLimit : 255.0);
    }

    // Digital buttons: the d-pad and the face and shoulder buttons are down while pressed
    // past a threshold; Select, Start, the stick clicks and Home keep their own rhythm.
    const auto down = [](std::uint8_t pressure, int threshold) { return pressure >= threshold; };
    r.buttons1 = static_cast<std::uint8_t>(
        bit(pulse(tau, 3.0, 0.4), 0) |       // Select
        bit(pulse(tau, 2.2, 1.1), 1) |       // left stick click
        bit(pulse(tau + 1.0, 3.4, 1.7), 2) | // right stick click
        bit(pulse(tau + 1.5, 5.0, 0.4), 3) | // Start
        bit(down(r.analogDpadUp, 128), 4) | bit(down(r.analogDpadRight, 128), 5) |
        bit(down(r.analogDpadDown, 128), 6) | bit(down(r.analogDpadLeft, 128), 7));
    r.buttons2 = static_cast<std::uint8_t>(
        bit(down(r.analogL2, 128), 0) | bit(down(r.analogR2, 128), 1) |
        bit(down(r.analogL1, 128), 2) | bit(down(r.analogR1, 128), 3) |
        bit(down(r.analogTriangle, 128), 4) | bit(down(r.analogCircle, 128), 5) |
        bit(down(r.analogCross, 50), 6) | bit(down(r.analogSquare, 128), 7));
    r.homeButton = bit(pulse(tau + 4.0, 11.0, 0.5), 0);
    // A short click of the touch surface now and then; only a DS4 has one.
    r.touchButton = model == DeviceModel::DS4 ? bit(pulse(tau + 8.0, 17.0, 0.25), 0) : 0;
}

} // namespace nem
