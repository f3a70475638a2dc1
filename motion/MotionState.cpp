#include "MotionState.h"

#include "MatrixMath.h"
#include "MotionConstants.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace nem {

// The printed digits depend on every intermediate being rounded to its own type.
static_assert(FLT_EVAL_METHOD == 0, "float and double arithmetic must not use wider registers");

namespace {

constexpr std::uint8_t kModelTiltYaw = 1; // DS3: accelerometer and a yaw gyro
constexpr std::uint8_t kModelFilter = 2;  // DS4: full three-axis gyro

// pi and 2 pi as the float values widened, as the angle differences are wrapped with them.
constexpr double kPiWide = static_cast<double>(kPiF);
constexpr double kTwoPiWide = static_cast<double>(kTwoPiF);

constexpr float kAccelCountsPerG = 113.0f;
constexpr float kGyroCountsPerDegreePerSecond = 1.3666667f; // 123 counts per 90 deg/s

// A raw-style 10-bit reading (512 for zero) of a value in the report's units: the count rounded
// to nearest, halves away from zero. Readings beyond the sensor's range saturate; a value that
// is no number reads as zero.
std::uint16_t rawReading(float value, float countsPerUnit) {
    const float counts = value * countsPerUnit;
    if (std::isnan(counts))
        return 512;
    if (counts >= 510.5f)
        return 1023;
    if (counts <= -511.5f)
        return 0;
    // Within the range the truncation and the remainder are exact, so this is round().
    int rounded = static_cast<int>(counts);
    const float remainder = counts - static_cast<float>(rounded);
    if (remainder >= 0.5f)
        ++rounded;
    else if (remainder <= -0.5f)
        --rounded;
    return static_cast<std::uint16_t>(rounded + 512);
}

double wrapDifference(double difference) {
    if (difference >= kPiWide)
        return difference - kTwoPiWide;
    if (difference <= -kPiWide)
        return difference + kTwoPiWide;
    return difference;
}

// Integrated angles stay within 2^24 radians (2.67 million turns): beyond that a float sum no
// longer moves by one sample's turn. Only a corrupt report (a huge, infinite or NaN rate) can get
// there, and its increment is dropped so the sum keeps working.
constexpr double kAngleSumLimit = 16777216.0; // radians

bool withinAngleLimit(double sum) {
    return std::fabs(sum) <= kAngleSumLimit;
} // false for NaN

// Adds in double and rounds once.
void addAngle(float& sum, double increment) {
    const double next = static_cast<double>(sum) + increment;
    if (withinAngleLimit(next))
        sum = static_cast<float>(next);
}

// Adds in float.
void addAngle(float& sum, float increment) {
    const float next = sum + increment;
    if (withinAngleLimit(static_cast<double>(next)))
        sum = next;
}

} // namespace

MotionState::MotionState() : estimator(std::make_unique<TiltYawEstimator>()) {}

MotionState::~MotionState() = default;

void MotionState::update(const PadReportData& report) {
    const auto reportModel = static_cast<std::uint8_t>(report.deviceModel);
    bool sameMac = true;
    for (std::size_t i = 0; i < lastMac.size(); ++i)
        sameMac = sameMac && lastMac[i] == report.macAddress[i];
    if (reportModel != model || !sameMac) {
        resetAll();
        std::copy(std::begin(report.macAddress), std::end(report.macAddress), lastMac.begin());
        model = reportModel;
    }

    const SamplePeriod period = measureSamplePeriod(report);
    Rates rates;
    if (model == kModelTiltYaw)
        rates = updateTiltYaw(report, period);
    else if (model == kModelFilter)
        rates = updateFilter(report, period);

    accumulate(report, rates, period.gap);

    lastTimestamp = report.motionTimestamp;
    lastSample = {report.accelX,    report.accelY,  report.accelZ,
                  report.gyroPitch, report.gyroYaw, report.gyroRoll};
}

MotionState::Rates MotionState::updateTiltYaw(const PadReportData& report,
                                              const SamplePeriod& period) {
    double before[3];
    estimator->angles(before[0], before[1], before[2]);

    const std::uint16_t rawX = rawReading(report.accelX, kAccelCountsPerG);
    const std::uint16_t rawY = rawReading(report.accelY, kAccelCountsPerG);
    const std::uint16_t rawZ = rawReading(report.accelZ, kAccelCountsPerG);
    // The gyro sample belonging to this accelerometer sample arrived with the previous report.
    const std::uint16_t rawGyro = rawReading(lastSample[4], kGyroCountsPerDegreePerSecond);

    double dt = period.dt;
    // Bluetooth delivery jitters; the ring's mean is the steadier clock there.
    if (!period.gap && report.connectionType == ConnectionType::Bluetooth)
        dt = periodMean();

    estimator->addSample(dt, rawX, rawY, rawZ, rawGyro);
    if (period.gap)
        resetOrientation();

    double after[3];
    estimator->angles(after[0], after[1], after[2]);

    Rates rates;
    double* const rate[3] = {&rates.pitch, &rates.yaw, &rates.roll};
    for (int axis = 0; axis < 3; ++axis) {
        const double difference = wrapDifference(after[axis] - before[axis]);
        addAngle(angleSum[static_cast<std::size_t>(axis)], static_cast<float>(difference));
        // Two reports with the same timestamp carry no rate information.
        *rate[axis] = dt > 0.0 ? difference / dt : 0.0;
    }
    return rates;
}

MotionState::Rates MotionState::updateFilter(const PadReportData& report,
                                             const SamplePeriod& period) {
    Rates rates;
    rates.pitch = static_cast<double>(report.gyroPitch * kDegreesToRadians);
    rates.yaw = static_cast<double>(report.gyroYaw * kDegreesToRadians);
    rates.roll = static_cast<double>(report.gyroRoll * kDegreesToRadians);

    // The gyro sample belonging to this accelerometer sample arrived with the previous report.
    float gx = lastSample[3] * kDegreesToRadians;
    float gy = lastSample[4] * kDegreesToRadians;
    float gz = lastSample[5] * kDegreesToRadians;
    if (std::fabs(gy) <= kGyroDeadband)
        gy = 0.0f;

    if (period.gap) {
        resetOrientation();
    } else {
        filter.step(gx, gy, gz, report.accelX, -report.accelY, -report.accelZ, period.dt);
        filter.decayGain(period.dt);
    }

    // The filter keeps the small pitch and roll rates; the displayed integration drops them.
    if (std::fabs(gx) <= kGyroDeadband)
        gx = 0.0f;
    if (std::fabs(gz) <= kGyroDeadband)
        gz = 0.0f;
    addAngle(angleSum[0], static_cast<double>(gx) * period.dt);
    addAngle(angleSum[2], static_cast<double>(gz) * period.dt);
    addAngle(angleSum[1], static_cast<double>(gy) * period.dt);
    return rates;
}

void MotionState::resetOrientation() {
    if (model == kModelTiltYaw) {
        estimator->setYaw(std::numbers::pi);
    } else if (model == kModelFilter) {
        filter.q = ReferenceQuaternion;
        filter.beta = 10.0f;
    }
}

void MotionState::resetAll() {
    estimator->reset();
    filter.q = ReferenceQuaternion;
    filter.beta = 10.0f;
    accelSum = {};
    rateSum = {};
    sampleCount = 0;
    accelMagnitude = 0.0f;
    accelMagnitudeChange = 0.0f;
    tiltHorizontal = 0.0f;
    tiltVertical = 0.0f;
    angleSum = {};
    periodRing = {};
    periodPrefixValid = 0;
    periodIndex = 0;
    periodCount = 0;
    lastTimestamp = 0;
    lastSample = {};
}

Quaternion MotionState::reportedQuaternion() const {
    // The conjugate of the reference attitude, applied first: the start pose reads as identity.
    const float kw = kSqrtHalf, kx = -kSqrtHalf, ky = 0.0f, kz = 0.0f;
    const Quaternion& q = filter.q;
    Quaternion r{};
    r.w = kw * q.w - kx * q.x - ky * q.y - kz * q.z;
    r.x = kw * q.x + kx * q.w + ky * q.z - kz * q.y;
    r.y = kw * q.y - kx * q.z + ky * q.w + kz * q.x;
    r.z = kw * q.z + kx * q.y - ky * q.x + kz * q.w;
    return r;
}

bool MotionState::filterQuaternion(float& x, float& y, float& z, float& w, float& beta) const {
    if (model != kModelFilter)
        return false;
    const Quaternion r = reportedQuaternion();
    x = r.x;
    y = r.y;
    z = r.z;
    w = r.w;
    beta = filter.beta;
    return true;
}

bool MotionState::estimatorAngles(double& pitch, double& yaw, double& roll) const {
    if (model != kModelTiltYaw)
        return false;
    estimator->angles(pitch, yaw, roll);
    return true;
}

D3DMATRIX MotionState::orientationMatrix() const {
    if (model == kModelTiltYaw) {
        double pitch = 0.0, yaw = 0.0, roll = 0.0;
        estimator->angles(pitch, yaw, roll);
        return rollPitchYawMatrix(static_cast<float>(pitch), static_cast<float>(yaw),
                                  static_cast<float>(roll));
    }
    if (model == kModelFilter) {
        const Quaternion r = reportedQuaternion();
        return quaternionMatrix(r.x, r.y, r.z, r.w);
    }
    return identityMatrix();
}

D3DMATRIX MotionState::displayMatrix() const {
    const EulerAngles angles = matrixToEulerXYZ(orientationMatrix());
    return eulerXYZToMatrix(-angles.x, -angles.y, angles.z);
}

D3DMATRIX MotionState::previewMatrix() const {
    const EulerAngles angles = matrixToEulerXYZ(displayMatrix());
    return eulerXYZToMatrix(-angles.x, -angles.y, angles.z);
}

bool crossHoldsStartOrientation(const PadReportData& report) {
    return static_cast<double>(static_cast<float>(report.analogCross) / 255.0f) >= 0.4;
}

} // namespace nem
