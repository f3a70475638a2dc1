#include "MotionGenerator.h"

#include <cmath>
#include <numbers>

namespace nem {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

} // namespace

MotionGenerator::MotionGenerator(DeviceModel model_, double phase_)
    : model(model_), phase(phase_),
      // Without pitch and roll gyros a DS3 viewer leans on the accelerometer alone for tilt, so
      // it gets a calmer ride.
      pitchAmplitude((model_ == DeviceModel::DS3 ? 10.0 : 25.0) * kDegree),
      rollAmplitude((model_ == DeviceModel::DS3 ? 8.0 : 20.0) * kDegree) {}

Rotation MotionGenerator::pathAttitude(double t) const {
    const double tau = t + phase;
    // Heading: about 20 degrees per second, swinging between roughly -15 and +55 on a slow
    // and a quick rhythm, so that the yaw rate never holds steady long enough to be taken for
    // the offset of a resting gyroscope.
    const double yaw =
        0.35 * tau + 0.6 * std::sin(kTwoPi * tau / 9.0) + 0.04 * std::sin(kTwoPi * tau / 1.3);
    const double pitch =
        pitchAmplitude * (std::sin(kTwoPi * tau / 5.3) + 0.12 * std::sin(kTwoPi * tau / 2.3));
    const double roll = rollAmplitude * std::sin(kTwoPi * tau / 7.1 + 1.0);
    // Roll first, then pitch, then the heading about the world's vertical.
    return Rotation::aboutAxis({0.0, 1.0, 0.0}, yaw) * Rotation::aboutAxis({1.0, 0.0, 0.0}, pitch) *
           Rotation::aboutAxis({0.0, 0.0, 1.0}, roll);
}

MotionSample MotionGenerator::sample(double t, double nextT) {
    if (!anchored || std::abs(t - expectedT) > 1e-9) {
        current = pathAttitude(t);
        anchored = true;
    }
    const Vector3d up = current.conjugate().rotate({0.0, 1.0, 0.0});

    // The body rate that turns the current attitude into the path's next one in nextT - t.
    Vector3d rate{0.0, 0.0, 0.0}; // radians per second
    const double dt = nextT - t;
    if (dt > 0.0) {
        const Vector3d turn = (current.conjugate() * pathAttitude(nextT)).toVector();
        rate = {turn[0] / dt, turn[1] / dt, turn[2] / dt};
        current = (current * Rotation::fromVector({rate[0] * dt, rate[1] * dt, rate[2] * dt}))
                      .normalized();
    }
    expectedT = nextT;

    MotionSample s{};
    s.accelX = static_cast<float>(up[0]);
    s.accelY = static_cast<float>(-up[1]);
    s.accelZ = static_cast<float>(-up[2]);
    s.gyroYaw = static_cast<float>(rate[1] / kDegree);
    // A DS3 has a yaw gyroscope only.
    if (model != DeviceModel::DS3) {
        s.gyroPitch = static_cast<float>(rate[0] / kDegree);
        s.gyroRoll = static_cast<float>(rate[2] / kDegree);
    }
    return s;
}

} // namespace nem
