/*
 * Keeps a sliding window of up to a second of reports with running sums, and judges stillness from
 * their means and variances. add() pushes a report, tests the window, and either shrinks it after
 * a disturbance or trims it to the hold time and advances the rest. Two sums are kept per rest:
 * one up to the newest report, and one that trails behind it, so that the beginning of the next
 * turn can be left out once the rest ends. Reports must be fed in order of rising index and
 * arrival time.
 */
#include "RestDetector.h"

#include <algorithm>
#include <cmath>

namespace nem {

namespace {

// Running sums of a sliding window lose a little each time; these bounds keep a rounding
// remnant from reading as movement or stillness.
double variance(double sum, double squareSum, std::size_t n) {
    const double mean = sum / static_cast<double>(n);
    // The mean of the squares less the square of the mean; rounding can push it just below zero,
    // which would make the square root in gyroSpread NaN. n must not be zero.
    return std::max(0.0, squareSum / static_cast<double>(n) - mean * mean);
}

} // namespace

void RestStatistics::add(const AxisSample& sample, std::size_t index) {
    if (count == 0)
        firstSample = index;
    lastSample = index;
    ++count;
    for (std::size_t a = 0; a < 3; ++a) {
        accelSum[a] += sample.accel[a];
        const double g = sample.gyro[a];
        gyroSum[a] += g;
        gyroSquareSum[a] += g * g;
    }
}

std::array<double, 3> RestStatistics::accelMean() const {
    std::array<double, 3> mean{};
    for (std::size_t a = 0; a < 3; ++a)
        mean[a] = count > 0 ? accelSum[a] / static_cast<double>(count) : 0.0;
    return mean;
}

std::array<double, 3> RestStatistics::gyroMean() const {
    std::array<double, 3> mean{};
    for (std::size_t a = 0; a < 3; ++a)
        mean[a] = count > 0 ? gyroSum[a] / static_cast<double>(count) : 0.0;
    return mean;
}

double RestStatistics::gyroSpread() const {
    double spread = 0.0;
    if (count < 2)
        return spread;
    for (std::size_t a = 0; a < 3; ++a)
        spread = std::max(spread, std::sqrt(variance(gyroSum[a], gyroSquareSum[a], count)));
    return spread;
}

void RestDetector::setGyroReference(const std::array<double, 3>& bias, double meanTolerance,
                                    double spreadTolerance) {
    gyroReferenceSet = true;
    gyroBias = bias;
    gyroMeanTolerance = meanTolerance;
    gyroSpreadTolerance = spreadTolerance;
}

void RestDetector::push(const Entry& entry) {
    // Updates the entries and sums only; add() appends to windowSamples right after. Both deques
    // must keep the same length and order, since positions in one are used to index the other.
    window.push_back(entry);
    for (std::size_t a = 0; a < 3; ++a) {
        accelSum[a] += entry.accel[a];
        accelSquareSum[a] += entry.accel[a] * entry.accel[a];
        gyroSum[a] += entry.gyro[a];
        gyroSquareSum[a] += entry.gyro[a] * entry.gyro[a];
    }
}

void RestDetector::popFront() {
    // A reference into the deque, so the subtraction has to come before pop_front.
    const Entry& entry = window.front();
    for (std::size_t a = 0; a < 3; ++a) {
        accelSum[a] -= entry.accel[a];
        accelSquareSum[a] -= entry.accel[a] * entry.accel[a];
        gyroSum[a] -= entry.gyro[a];
        gyroSquareSum[a] -= entry.gyro[a] * entry.gyro[a];
    }
    window.pop_front();
    windowSamples.pop_front();
    if (window.empty()) {
        // Start the sums afresh so that rounding remnants do not pile up.
        accelSum = accelSquareSum = gyroSum = gyroSquareSum = {};
    }
}

bool RestDetector::windowQuiet() const {
    const std::size_t n = window.size();
    // A single report counts as still, even one far from the gyro reference, so a window cut down
    // to its newest report can grow again.
    if (n < 2)
        return true;
    const double count = static_cast<double>(n);
    double magnitudeSquared = 0.0;
    for (std::size_t a = 0; a < 3; ++a)
        magnitudeSquared += (accelSum[a] / count) * (accelSum[a] / count);
    // Compared with variances, hence the squares: at a mean of 1 g the limit is 0.0004, a standard
    // deviation of 0.02 g on each axis.
    const double accelLimit = kAccelSpread * kAccelSpread * magnitudeSquared;
    for (std::size_t a = 0; a < 3; ++a) {
        if (variance(accelSum[a], accelSquareSum[a], n) > accelLimit)
            return false;
        if (gyroReferenceSet) {
            // Both tests are needed: a slow steady turn has little spread but a shifted mean,
            // while shaking can average out to the bias.
            if (std::fabs(gyroSum[a] / count - gyroBias[a]) > gyroMeanTolerance)
                return false;
            if (variance(gyroSum[a], gyroSquareSum[a], n) >
                gyroSpreadTolerance * gyroSpreadTolerance)
                return false;
        }
    }
    return true;
}

RestDetector::Event RestDetector::add(const AxisSample& sample, std::size_t index) {
    Entry entry{sample.arrivalSeconds, index, {}, {}};
    for (std::size_t a = 0; a < 3; ++a) {
        entry.accel[a] = sample.accel[a];
        entry.gyro[a] = sample.gyro[a];
    }
    push(entry);
    windowSamples.push_back(sample);
    restEnded = false;

    if (!windowQuiet()) {
        if (resting) {
            resting = false;
            restEnded = true;
            // The trailing sums replace the full ones only with at least 3 reports behind them; a
            // shorter rest keeps its edge rather than end with next to no data.
            if (restWithoutEdge.count >= 3)
                rest = restWithoutEdge;
        }
        // The stillness starts again after the disturbance: keep the newest reports that
        // still look quiet together.
        while (window.size() > 1 && !windowQuiet())
            popFront();
        return Event::Moving;
    }
    // Trimming comes after the quiet test, so the new report is also judged against those about to
    // drop out.
    while (window.size() > 1 && window.front().arrival < entry.arrival - kHoldSeconds)
        popFront();

    if (resting) {
        rest.add(sample, index);
        catchUpWithoutEdge();
        return Event::RestContinues;
    }
    // The trimmed window often spans a little less than the hold time: reports 30 ms apart reach
    // 0.99 s at most, so asking for the full second would never confirm a rest.
    if (window.size() >= 5 && stillSeconds() >= kHoldSeconds * 0.95) {
        resting = true;
        rest = RestStatistics{};
        restWithoutEdge = RestStatistics{};
        // For a window from 10.0 to 11.0 s, rest starts with the reports from 10.4 s on, and the
        // trailing sums take those from 10.4 to 10.6 s.
        const double from = window.front().arrival + kEdgeSeconds;
        for (std::size_t i = 0; i < window.size(); ++i)
            if (window[i].arrival >= from)
                rest.add(windowSamples[i], window[i].index);
        if (rest.count == 0)
            rest.add(windowSamples.back(), window.back().index);
        edgeCursor = rest.firstSample;
        catchUpWithoutEdge();
        return Event::RestConfirmed;
    }
    return Event::Settling;
}

void RestDetector::catchUpWithoutEdge() {
    const double until = window.back().arrival - kEdgeSeconds;
    const auto byIndex = [](const Entry& e, std::size_t i) { return e.index < i; };
    // Looks the cursor up by index because trimming shifts positions in the window. A report waits
    // 0.4 s to be added but stays in the window for about 1 s, so it is still there when its turn
    // comes.
    auto at = std::lower_bound(window.begin(), window.end(), edgeCursor, byIndex);
    for (; at != window.end() && at->arrival <= until; ++at) {
        const auto offset = static_cast<std::size_t>(at - window.begin());
        restWithoutEdge.add(windowSamples[offset], at->index);
        edgeCursor = at->index + 1;
    }
}

double RestDetector::stillSeconds() const {
    if (window.empty())
        return 0.0;
    return std::min(kHoldSeconds, window.back().arrival - window.front().arrival);
}

} // namespace nem
