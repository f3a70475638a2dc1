#include "GuideEvidence.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nem {

std::string_view motionFieldName(std::size_t field) {
    // The order matches the nonFinite counters; field must be below 6, as nothing checks it.
    static constexpr std::array<std::string_view, 6> kNames = {"accelX",    "accelY",  "accelZ",
                                                               "gyroPitch", "gyroYaw", "gyroRoll"};
    return kNames[field];
}

std::optional<double> timestampTicksPerSecond(const std::vector<AxisSample>& samples) {
    if (samples.size() < 10)
        return std::nullopt;
    const double arrivalSpan = samples.back().arrivalSeconds - samples.front().arrivalSeconds;
    if (!(arrivalSpan >= 2.0))
        return std::nullopt;
    // Signed, so a clock running backwards shows as such.
    const double tickSpan = static_cast<double>(samples.back().motionTimestamp) -
                            static_cast<double>(samples.front().motionTimestamp);
    return snappedTicksPerSecond(tickSpan / arrivalSpan);
}

double snappedTicksPerSecond(double ticksPerSecond) {
    for (const double unit : {1e3, 1e6, 1e9})
        if (std::fabs(ticksPerSecond / unit - 1.0) < 0.05)
            return unit;
    return ticksPerSecond;
}

std::array<double, 3> restingGyroBias(const GuideEvidence& evidence) {
    std::array<double, 3> sum{};
    std::size_t count = 0;
    for (const RestStatistics& rest : evidence.rests) {
        for (std::size_t a = 0; a < 3; ++a)
            sum[a] += rest.gyroSum[a];
        // Longer rests weigh more: sums of 50 over 100 reports and 30 over 300 give 80 / 400 =
        // 0.2, not the 0.3 a mean of the two means would give.
        count += rest.count;
    }
    for (double& s : sum)
        s = count > 0 ? s / static_cast<double>(count) : 0.0;
    return sum;
}

std::array<double, 3> integratedTurn(const GuideEvidence& evidence, std::size_t fromRest,
                                     std::size_t toRest, double ticksPerSecond) {
    const RestStatistics& from = evidence.rests[fromRest];
    const RestStatistics& to = evidence.rests[toRest];
    std::array<double, 3> turn{};
    if (to.lastSample <= from.firstSample || from.count == 0 || to.count == 0)
        return turn;
    const std::array<double, 3> bias = restingGyroBias(evidence);
    std::array<double, 3> angle{}, fromSum{}, toSum{};
    // The angle starts at zero on the first report of the earlier rest; that arbitrary origin
    // cancels in the final subtraction. Both ends are inclusive, so each rest's count has to equal
    // its number of samples here.
    for (std::size_t i = from.firstSample; i <= to.lastSample; ++i) {
        const bool inFrom = i <= from.lastSample;
        const bool inTo = i >= to.firstSample;
        for (std::size_t a = 0; a < 3; ++a) {
            if (inFrom)
                fromSum[a] += angle[a];
            if (inTo)
                toSum[a] += angle[a];
        }
        // The last report's angle is already summed, and stepping on would read a sample beyond
        // the rest, perhaps beyond the vector.
        if (i == to.lastSample)
            break;
        const AxisSample& now = evidence.samples[i];
        const AxisSample& next = evidence.samples[i + 1];
        double dt =
            (static_cast<double>(next.motionTimestamp) - static_cast<double>(now.motionTimestamp)) /
            ticksPerSecond;
        // A timestamp that stands still, runs back or jumps says nothing; the arrival does.
        if (!(dt > 0.0 && dt < 0.5))
            dt = std::clamp(next.arrivalSeconds - now.arrivalSeconds, 0.0, 0.5);
        // Bias left in would grow with time: 0.5 over 4 seconds adds 2 to the turn.
        for (std::size_t a = 0; a < 3; ++a)
            angle[a] += (static_cast<double>(now.gyro[a]) - bias[a]) * dt;
    }
    for (std::size_t a = 0; a < 3; ++a)
        turn[a] =
            toSum[a] / static_cast<double>(to.count) - fromSum[a] / static_cast<double>(from.count);
    return turn;
}

AxisReading dominantAxis(const std::array<double, 3>& v) {
    AxisReading reading;
    double best = -1.0;
    for (int a = 0; a < 3; ++a) {
        const double value = std::fabs(v[static_cast<std::size_t>(a)]);
        if (value > best) {
            best = value;
            reading.axis = a;
            reading.sign = v[static_cast<std::size_t>(a)] < 0.0 ? -1 : 1;
        }
    }
    const double length = magnitude(v);
    reading.share = length > 0.0 ? best / length : 0.0;
    return reading;
}

double magnitude(const std::array<double, 3>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double angleBetweenDegrees(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double na = magnitude(a), nb = magnitude(b);
    if (na == 0.0 || nb == 0.0)
        return 0.0;
    const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb);
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN; the
    // clamp prevents it.
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

} // namespace nem
