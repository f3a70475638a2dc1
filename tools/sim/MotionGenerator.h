#pragma once
// The accelerometer and gyroscope of a simulated controller that turns slowly about the vertical
// and tilts back and forth. Axes: x points to the controller's right (pitch), y out of its face,
// up while it lies flat (yaw), z along its length (roll). The accelerometer reads the reaction to
// gravity u (the world's up direction seen from the controller) as (u.x, -u.y, -u.z), so a flat
// controller reads (0, -1, 0) g; the gyroscope reads the body rates about x, y and z as pitch, yaw
// and roll in degrees per second.

#include "PadRecords.h"
#include "Rotation.h"

namespace nem {

struct MotionSample {
    float accelX;    // g
    float accelY;    // g
    float accelZ;    // g
    float gyroPitch; // degrees per second
    float gyroYaw;   // degrees per second
    float gyroRoll;  // degrees per second
};

class MotionGenerator {
public:
    // A DS3 tilts more gently and shows only its yaw rate; phase (seconds) moves this controller
    // along the path so that several slots do not move in step.
    MotionGenerator(DeviceModel model, double phase);

    // The sample at time t (seconds). Its gyroscope holds the constant body rate that carries the
    // controller from its attitude at t to its attitude at nextT, and the attitude is integrated
    // with that rate, so consecutive samples agree with each other. A t other than the previous
    // call's nextT starts afresh from the path.
    MotionSample sample(double t, double nextT);

    // Attitude (body to world, world y up) at the time of the last sample.
    const Rotation& attitude() const { return current; }

    // Where the path puts the controller at time t (seconds).
    Rotation pathAttitude(double t) const;

private:
    DeviceModel model;
    double phase;            // seconds
    double pitchAmplitude;   // radians
    double rollAmplitude;    // radians
    Rotation current;        // body to world
    double expectedT = -1.0; // seconds; the nextT of the previous sample
    bool anchored = false;
};

} // namespace nem
