#include "GravityTurn.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace nem {

namespace {

constexpr double kLongestGap = 0.1; // seconds; longer gaps hide too much turning
constexpr double kRadian = std::numbers::pi / 180.0;

Vector3d gravityOf(const PadReportData& r) {
    const Vector3d v{r.accelX, -double{r.accelY}, -double{r.accelZ}};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (n < 1e-6)
        return {0.0, 0.0, 0.0};
    return {v[0] / n, v[1] / n, v[2] / n};
}

double angleBetween(const Vector3d& a, const Vector3d& b) {
    const Vector3d c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                     a[0] * b[1] - a[1] * b[0]};
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), d);
}

// The mean of the first (or last) few directions: noise averages out, the turn stays.
Vector3d endMean(const std::vector<Vector3d>& directions, bool last) {
    const std::size_t count = std::max<std::size_t>(1, directions.size() / 10);
    Vector3d sum{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3d& v = directions[last ? directions.size() - 1 - i : i];
        for (std::size_t a = 0; a < 3; ++a)
            sum[a] += v[a];
    }
    return sum;
}

constexpr std::array<const char*, 6> kFieldNames = {"accelX",    "accelY",  "accelZ",
                                                    "gyroPitch", "gyroYaw", "gyroRoll"};

std::array<float, 6> motionFields(const PadReportData& r) {
    return {r.accelX, r.accelY, r.accelZ, r.gyroPitch, r.gyroYaw, r.gyroRoll};
}

} // namespace

GravityTurn::GravityTurn(const SignedPermutation& gyroAxes_, double gyroScale_,
                         double ticksPerSecond_)
    : gyroAxes(gyroAxes_), gyroScale(gyroScale_), ticksPerSecond(ticksPerSecond_) {}

void GravityTurn::endRun() {
    closeWindow();
    previous.reset();
}

void GravityTurn::add(const PadReportData& report) {
    if (!motionFinite(report)) {
        endRun();
        return;
    }
    const std::optional<PadReportData> before = previous;
    previous = report;
    // The time a pair of reports spans: their timestamps, or where those cannot be right (going
    // back, or far longer than the packets between them explain) the packets times the report
    // period. Wrong timestamps are judged by reports.timestamps; a few lost reports leave a gap
    // that is integrated across, so the windows stay long enough for the turn to dominate noise.
    double step = -1.0; // seconds; negative: the pair is not integrated
    if (before) {
        const auto packets = static_cast<std::int32_t>(report.packetNumber - before->packetNumber);
        const double stamped =
            report.motionTimestamp > before->motionTimestamp
                ? static_cast<double>(report.motionTimestamp - before->motionTimestamp) /
                      ticksPerSecond
                : -1.0;
        if (packets == 1 && stamped > 0.0 && (reportStep == 0.0 || stamped < reportStep))
            reportStep = stamped;
        // Timestamps count whole units: a step may be one unit longer than the period.
        const bool explained =
            stamped > 0.0 && stamped <= kLongestGap &&
            (reportStep == 0.0 || stamped <= (packets + 0.5) * reportStep + 1.0 / ticksPerSecond);
        if (explained)
            step = stamped;
        else if (reportStep > 0.0 && packets >= 1 && packets * reportStep <= kLongestGap)
            step = packets * reportStep;
    }
    const bool follows = step > 0.0;
    if (!follows ||
        static_cast<double>(report.motionTimestamp - windowStartTimestamp) / ticksPerSecond >
            kWindowSeconds) {
        // A window ends at a gap, and after half a second; the report that closes a full window
        // also opens the next one, so no turn falls between windows.
        const bool carriesOn = follows;
        if (carriesOn) {
            ++pairCount;
            integrate(*before, report, step);
        }
        closeWindow();
        windowStartTimestamp = report.motionTimestamp;
        sinceWindowStart = Rotation{};
        seenGravity.push_back(gravityOf(report));
        backGravity.push_back(gravityOf(report));
        return;
    }
    ++pairCount;
    integrate(*before, report, step);
}

void GravityTurn::integrate(const PadReportData& before, const PadReportData& report, double dt) {
    // The body rates the reported fields stand for, if the server mapped them as gyroAxes says.
    const std::array<double, 3> reported{before.gyroPitch, before.gyroYaw, before.gyroRoll};
    Vector3d turn{0.0, 0.0, 0.0};
    for (int r = 0; r < 3; ++r) {
        const SignedAxis& carried = gyroAxes.carried(r);
        turn[static_cast<std::size_t>(carried.axis)] =
            carried.sign * reported[static_cast<std::size_t>(r)] * gyroScale * kRadian * dt;
    }
    // A world-fixed direction turns against the body; turned back by the body's turn so far it
    // stays put when the gyroscope is right.
    sinceWindowStart = (sinceWindowStart * Rotation::fromVector(turn)).normalized();
    const Vector3d seen = gravityOf(report);
    seenGravity.push_back(seen);
    backGravity.push_back(sinceWindowStart.rotate(seen));
}

GravityTurn::Turn GravityTurn::windowTurn() const {
    if (seenGravity.size() < 2)
        return {};
    return {angleBetween(endMean(seenGravity, false), endMean(seenGravity, true)),
            angleBetween(endMean(backGravity, false), endMean(backGravity, true))};
}

void GravityTurn::closeWindow() {
    const Turn turn = windowTurn();
    closed.measured += turn.measured;
    closed.unexplained += turn.unexplained;
    seenGravity.clear();
    backGravity.clear();
}

double GravityTurn::measuredTurn() const {
    return closed.measured + windowTurn().measured;
}

double GravityTurn::unexplainedTurn() const {
    return closed.unexplained + windowTurn().unexplained;
}

double GravityTurn::unexplainedShare() const {
    const double measured = measuredTurn();
    return measured > 0.0 ? unexplainedTurn() / measured : 0.0;
}

bool motionFinite(const PadReportData& report) {
    const auto fields = motionFields(report);
    return std::all_of(fields.begin(), fields.end(), [](float v) { return std::isfinite(v); });
}

void NonFiniteCount::add(const PadReportData& report) {
    const auto fields = motionFields(report);
    bool any = false;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (!std::isfinite(fields[f])) {
            ++perField[f];
            any = true;
        }
    reports += any;
}

std::string NonFiniteCount::fieldsText() const {
    std::string fields;
    for (std::size_t f = 0; f < perField.size(); ++f)
        if (perField[f] > 0)
            fields += (fields.empty() ? "" : ", ") + std::string(kFieldNames[f]) + ' ' +
                      std::to_string(perField[f]);
    return fields;
}

std::string NonFiniteCount::text() const {
    if (reports == 0)
        return {};
    return std::to_string(reports) + (reports == 1 ? " report" : " reports") +
           " carried NaN or infinite motion values (" + fieldsText() + ")";
}

} // namespace nem
