#include "GuidedSessionGenerator.h"

#include "GuideSteps.h"

#include <cmath>
#include <numbers>

namespace nem {

namespace {

constexpr double kRadian = std::numbers::pi / 180.0; // radians per degree

// Smooth start and stop, as a hand moves: the minimum-jerk profile from 0 to 1.
double minimumJerk(double fraction) {
    // Clamping lets callers pass times past the end of a movement: the result stays 1 and the pose
    // is held. Halfway, 0.125 * (10 - 7.5 + 1.5) gives 0.5.
    const double f = std::fmin(1.0, std::fmax(0.0, fraction));
    return f * f * f * (10.0 - 15.0 * f + 6.0 * f * f);
}

Vector3d bodyAxis(int axis) {
    Vector3d v{0.0, 0.0, 0.0};
    v[static_cast<std::size_t>(axis)] = 1.0;
    return v;
}

} // namespace

std::optional<TimestampUnit> parseTimestampUnit(std::string_view text) {
    if (text == "us")
        return TimestampUnit::Microseconds;
    if (text == "ms")
        return TimestampUnit::Milliseconds;
    if (text == "ns")
        return TimestampUnit::Nanoseconds;
    return std::nullopt;
}

GuidedSessionGenerator::GuidedSessionGenerator(const GuidedSessionOptions& options_)
    : options(options_),
      randomState(options_.seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    // The plan takes its random draws first, then the timestamp origin, then the sensor errors.
    // Reordering these, or adding a draw between them, changes the session a given seed produces.
    buildPass();
    timestampOrigin = 5.0 + 100.0 * uniform();
    if (options.realisticSensors) {
        for (std::size_t i = 0; i < tremor.size(); ++i) {
            // Terms 0 to 2 are a slow sway of 0.15 to 0.35 degrees at 0.2 to 0.7 Hz, terms 3 to 5
            // a fine shake at 8 to 12 Hz. Without realistic sensors the amplitudes stay zero.
            const bool slow = i < 3;
            tremor[i] = {(slow ? 0.25 : 0.03) * kRadian * (0.6 + 0.8 * uniform()),
                         slow ? 0.2 + 0.5 * uniform() : 8.0 + 4.0 * uniform(),
                         2.0 * std::numbers::pi * uniform()};
        }
        for (std::size_t a = 0; a < 3; ++a) {
            accelOffset[a] = 0.01 * (2.0 * uniform() - 1.0);
            gyroBias[a] = 2.0 * uniform() - 1.0;
        }
    }
}

double GuidedSessionGenerator::uniform() {
    // splitmix64: the same numbers on every platform and standard library.
    std::uint64_t z = (randomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly, so the scaled result stays below 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

double GuidedSessionGenerator::gaussian() {
    // Box-Muller needs a logarithm of a nonzero number; 1 - uniform() lies in (0, 1].
    const double u1 = 1.0 - uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

void GuidedSessionGenerator::buildPass() {
    const bool person = options.realisticSensors;
    double t = 0.0;
    Rotation pose;
    // Putting the controller down on the table: a little rock before it lies still.
    movements.push_back({t, 0.6, bodyAxis(0), 0.0, pose});
    t += 0.6 + 1.6 + (person ? 0.6 * uniform() : 0.0);
    // Each turn undoes the one before it in pairs, so a pass ends where it started.
    double previousAngle = 0.0;
    int previousAxis = -1;
    for (std::size_t k = 1; k < kGuideStepCount; ++k) {
        const GuideTurn& turn = *guideSteps()[k].turn;
        double angle = 0.0;
        if (turn.axis == previousAxis) {
            angle = -previousAngle;
            previousAxis = -1;
        } else {
            const double spread = turn.tiltsGravity ? 6.0 : 15.0; // degrees a person misses by
            angle =
                turn.sign * (90.0 + (person ? spread * (2.0 * uniform() - 1.0) : 0.0)) * kRadian;
            previousAxis = turn.axis;
            previousAngle = angle;
        }
        Vector3d axis = options.turnAxes[static_cast<std::size_t>(turn.axis)];
        if (person) {
            // A hand never turns about exactly one axis.
            for (std::size_t a = 0; a < 3; ++a)
                if (static_cast<int>(a) != turn.axis)
                    axis[a] += 0.04 * (2.0 * uniform() - 1.0);
            const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            for (double& c : axis)
                c /= n;
            if (angle == -previousAngle && previousAxis == -1)
                axis = movements.back().axis; // undo exactly
        }
        const double reading = person ? 2.2 + 1.5 * uniform() : 2.5;  // seconds
        const double duration = person ? 1.1 + 0.8 * uniform() : 1.4; // seconds
        t += reading;
        movements.push_back({t, duration, axis, angle, pose});
        pose = (pose * Rotation::fromVector({axis[0] * angle, axis[1] * angle, axis[2] * angle}))
                   .normalized();
        t += duration;
    }
    passDuration = t + 2.5;
}

Rotation GuidedSessionGenerator::pathAt(double t) const {
    const double inPass = std::fmod(std::fmax(0.0, t), passDuration);
    const Movement* current = &movements.front();
    // Movements are in order of start, so the last one already begun wins, and it stays current
    // through the pause after it. In a pass without realistic sensors the first turn starts at 4.7
    // s and lasts 1.4 s, so at 5.4 s the fraction is 0.5 and the angle 45 degrees.
    for (const Movement& m : movements)
        if (m.start <= inPass)
            current = &m;
    const double fraction = (inPass - current->start) / current->duration;
    if (current == &movements.front()) {
        // The rock while putting it down: up by a few degrees and back.
        const double rock = 6.0 * kRadian * std::sin(std::numbers::pi * std::fmin(1.0, fraction));
        return options.realisticSensors ? Rotation::aboutAxis(bodyAxis(0), rock) : Rotation{};
    }
    const double angle = current->angle * minimumJerk(fraction);
    const Vector3d& a = current->axis;
    return (current->before * Rotation::fromVector({a[0] * angle, a[1] * angle, a[2] * angle}))
        .normalized();
}

Vector3d GuidedSessionGenerator::tremorAt(double t) const {
    Vector3d r{0.0, 0.0, 0.0};
    // Terms i and i + 3 share an axis, so each axis gets one slow and one fast part.
    for (std::size_t i = 0; i < tremor.size(); ++i)
        r[i % 3] +=
            tremor[i][0] * std::sin(2.0 * std::numbers::pi * tremor[i][1] * t + tremor[i][2]);
    return r;
}

Rotation GuidedSessionGenerator::attitudeAt(double t) const {
    // The tremor uses the unwrapped time, so it does not restart with each pass.
    return (pathAt(t) * Rotation::fromVector(tremorAt(t))).normalized();
}

GuidedReading GuidedSessionGenerator::reading(double t, double nextT) {
    // The exact comparison works because next() computes both times as index times period; any
    // other t just recomputes the attitude. This must be a copy, as cachedAttitude is overwritten
    // below.
    const Rotation now = t == cachedTime ? cachedAttitude : attitudeAt(t);
    const Vector3d up = now.conjugate().rotate({0.0, 1.0, 0.0});
    // The accelerometer reads the up direction as (x, -y, -z): a flat controller reads -1 g on y.
    std::array<double, 3> accel{up[0], -up[1], -up[2]};
    std::array<double, 3> rate{0.0, 0.0, 0.0}; // degrees per second
    const double dt = nextT - t;
    if (dt > 0.0) {
        cachedTime = nextT;
        cachedAttitude = attitudeAt(nextT);
        // The turn from now to nextT in the body's own axes; divided by dt it is the mean rate
        // over the interval, not the rate at one instant.
        const Vector3d turn = (now.conjugate() * cachedAttitude).toVector();
        for (std::size_t a = 0; a < 3; ++a)
            rate[a] = turn[a] / dt / kRadian;
    }
    if (options.realisticSensors) {
        for (std::size_t a = 0; a < 3; ++a) {
            accel[a] += accelOffset[a] + 0.004 * gaussian();
            rate[a] += gyroBias[a] + 0.4 * gaussian();
        }
    }
    // Scale applies to bias and noise too. Model 1 loses pitch and roll before the axes are
    // mapped, so its yaw rate can come out on another reported axis.
    for (double& r : rate)
        r *= options.gyroScale;
    if (options.model == 1)
        rate[0] = rate[2] = 0.0;
    const auto reportedAccel = options.accelAxes.apply(accel);
    const auto reportedGyro = options.gyroAxes.apply(rate);
    GuidedReading result;
    for (std::size_t a = 0; a < 3; ++a) {
        result.accel[a] = static_cast<float>(reportedAccel[a]);
        result.gyro[a] = static_cast<float>(reportedGyro[a]);
    }
    return result;
}

std::uint64_t GuidedSessionGenerator::timestampAt(double t) const {
    // With an origin of 5.5 s, t = 0.25 s becomes 5750000 in microseconds and 5750 in
    // milliseconds.
    const double perSecond = options.timestampUnit == TimestampUnit::Milliseconds  ? 1e3
                             : options.timestampUnit == TimestampUnit::Nanoseconds ? 1e9
                                                                                   : 1e6;
    return static_cast<std::uint64_t>(std::llround((timestampOrigin + t) * perSecond));
}

AxisSample GuidedSessionGenerator::next() {
    const double period = 1.0 / options.reportRate;
    for (;;) {
        // Multiplying the index avoids the drift that adding up periods would bring.
        const double t = static_cast<double>(reportIndex) * period;
        ++reportIndex;
        const GuidedReading r = reading(t, static_cast<double>(reportIndex) * period);
        // The reading is made even for a lost report, so the cache moves on and the loss shows as
        // a gap in time. lossProbability must be below 1 for the loop to end.
        if (options.realisticSensors && uniform() < options.lossProbability)
            continue;
        AxisSample sample;
        sample.motionTimestamp = timestampAt(t);
        sample.arrivalSeconds = t + (options.realisticSensors ? 0.0005 + 0.002 * uniform() : 0.0);
        sample.accel = r.accel;
        sample.gyro = r.gyro;
        sample.model = options.model;
        sample.mac = options.mac;
        return sample;
    }
}

std::vector<AxisSample> GuidedSessionGenerator::generate(double seconds) {
    std::vector<AxisSample> samples;
    samples.reserve(static_cast<std::size_t>(seconds * options.reportRate) + 1);
    // The span is counted in report slots, not samples: 2 s at 250 Hz from the start gives at most
    // 500 samples, fewer with losses. A later call goes on where this one stopped.
    const double end = static_cast<double>(reportIndex) / options.reportRate + seconds;
    while (static_cast<double>(reportIndex) / options.reportRate < end)
        samples.push_back(next());
    return samples;
}

} // namespace nem
