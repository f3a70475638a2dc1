#pragma once
// A controller performing the motion-axes guide by itself, the way a person would: it reads each
// instruction for a moment, makes the turn with a slightly uneven hand, and holds the new pose
// for a couple of seconds, then starts over. Its sensors are those of a real controller (noise,
// offsets and bias, lost reports) unless asked to be clean, and a server's mapping mistakes can
// be laid over them. Everything follows from the seed.

#include "AxisSample.h"
#include "AxisVerdict.h"
#include "Rotation.h"
#include "SignedPermutation.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nem {

struct GuidedSessionOptions {
    std::uint64_t seed = 1;
    double reportRate = 250.0;      // reports per second
    std::uint8_t model = 2;         // 1: yaw gyroscope only
    bool realisticSensors = true;   // false: exact readings, a steady hand, no losses
    double lossProbability = 0.005; // per report, with realistic sensors
    std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // The body axis the hand makes each kind of turn about (pitch, yaw, roll), unit length: a
    // person may tilt the front up about an axis that leans out of the horizontal.
    std::array<Vector3d, 3> turnAxes{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

    // A server's mistakes.
    SignedPermutation gyroAxes;  // reported gyro = gyroAxes applied to the true rates
    SignedPermutation accelAxes; // likewise for the accelerometer
    double gyroScale = 1.0;
    TimestampUnit timestampUnit = TimestampUnit::Microseconds; // or Milliseconds, Nanoseconds
};

// "us", "ms" or "ns" (as the simulator's timestamp-unit fault takes them); nullopt otherwise.
std::optional<TimestampUnit> parseTimestampUnit(std::string_view text);

// Readings of the controller's sensors as the server reports them.
struct GuidedReading {
    std::array<float, 3> accel{}; // g
    std::array<float, 3> gyro{};  // degrees per second: pitch, yaw, roll
};

class GuidedSessionGenerator {
public:
    explicit GuidedSessionGenerator(const GuidedSessionOptions& options);

    // Seconds one pass through the guide takes; the controller then starts again.
    double passSeconds() const { return passDuration; }

    // The attitude (body to world, world y up) at t seconds since the start.
    Rotation attitudeAt(double t) const;

    // The readings of a report made at t whose gyroscope covers the turn until nextT (seconds),
    // with sensor noise and the server's axis and scale mistakes. Call with rising t.
    GuidedReading reading(double t, double nextT);

    // The timestamp a server with the configured unit stamps at t seconds.
    std::uint64_t timestampAt(double t) const;

    // The next report that reaches the client, at the configured rate; lost ones are skipped.
    AxisSample next();
    // Reports covering the given number of seconds from where the generator stands.
    std::vector<AxisSample> generate(double seconds);

private:
    struct Movement {
        double start = 0.0;    // seconds into the pass
        double duration = 0.0; // seconds
        Vector3d axis{};       // body axis
        double angle = 0.0;    // radians
        Rotation before;       // attitude at its start
    };
    Rotation pathAt(double t) const;
    Vector3d tremorAt(double t) const; // body rotation vector, radians
    double uniform();                  // [0, 1)
    double gaussian();
    void buildPass();

    GuidedSessionOptions options;
    std::uint64_t randomState;
    std::vector<Movement> movements;
    double passDuration = 0.0;
    std::array<std::array<double, 3>, 6> tremor{}; // per term: amplitude (radians), hertz, phase
    std::array<double, 3> accelOffset{};           // g
    std::array<double, 3> gyroBias{};              // degrees per second
    double timestampOrigin = 0.0;                  // seconds the server's clock ran before
    std::uint64_t reportIndex = 0;
    // Each report's nextT is the next report's t: the attitude there is kept, not worked out twice.
    double cachedTime = -1.0; // seconds
    Rotation cachedAttitude;
};

} // namespace nem
