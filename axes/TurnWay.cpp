#include "TurnWay.h"

#include "AxisWording.h"

namespace nem {

namespace {

std::optional<SignedAxis> carriedTurn(const std::array<double, 3>& turn, int expectedSign) {
    const AxisReading seen = dominantAxis(turn);
    if (seen.share < kAxisShare)
        return std::nullopt;
    return SignedAxis{seen.axis, seen.sign * expectedSign};
}

} // namespace

std::optional<SignedAxis> readTurn(const GuideEvidence& evidence, std::size_t k,
                                   std::size_t fromRest, std::size_t toRest,
                                   double ticksPerSecond) {
    const GuideStep& step = guideSteps()[k];
    if (!step.turn)
        return std::nullopt;
    return carriedTurn(integratedTurn(evidence, fromRest, toRest, ticksPerSecond), step.turn->sign);
}

std::optional<TiltWay> readTiltWay(const GuideEvidence& evidence, std::size_t k,
                                   std::size_t fromRest, std::size_t toRest,
                                   double ticksPerSecond) {
    const GuideStep& step = guideSteps()[k];
    if (!step.turn || !step.turn->tiltsGravity || step.endPose == GuidePose::Flat)
        return std::nullopt;
    const auto gyro = readTurn(evidence, k, fromRest, toRest, ticksPerSecond);
    const AxisReading pose = dominantAxis(expectedAccel(step.endPose));
    const auto accel = carriedTurn(evidence.rests[toRest].accelMean(), pose.sign);
    if (!gyro || !accel)
        return std::nullopt;
    return TiltWay{*gyro, *accel};
}

std::optional<SignedAxis> sameWayAsTheTurnBefore(const GuideEvidence& evidence, std::size_t k,
                                                 std::size_t fromRest, std::size_t toRest,
                                                 double ticksPerSecond) {
    const GuideStep& step = guideSteps()[k];
    if (k == 0 || !step.turn || step.turn->tiltsGravity)
        return std::nullopt;
    const GuideStep& before = guideSteps()[k - 1];
    if (!before.turn || before.turn->tiltsGravity || !evidence.startRest[k - 1] ||
        !evidence.endRest[k - 1])
        return std::nullopt;
    // Read against one sign, so that two turns the same way compare equal.
    const auto first = carriedTurn(integratedTurn(evidence, *evidence.startRest[k - 1],
                                                  *evidence.endRest[k - 1], ticksPerSecond),
                                   1);
    const auto second = carriedTurn(integratedTurn(evidence, fromRest, toRest, ticksPerSecond), 1);
    if (!first || !second || *first != *second)
        return std::nullopt;
    return second;
}

std::string otherWayText(const GuideTurn& turn, const TiltWay& way) {
    return std::string(turn.otherWay) + ", as " + fieldLabel(AxisKind::Gyro, way.gyro.axis) +
           " and " + fieldLabel(AxisKind::Accel, way.accel.axis) + " both read it";
}

std::string sameWayText(std::size_t k, const SignedAxis& gyro) {
    return std::string(guideSteps()[k].turn->action) + " read like " +
           std::string(guideSteps()[k - 1].turn->action) +
           (gyro.sign > 0 ? ", raising " : ", lowering ") + fieldLabel(AxisKind::Gyro, gyro.axis);
}

std::string stepLabel(std::size_t k) {
    return "step " + std::to_string(k + 1) + " (" + std::string(guideSteps()[k].name) + ")";
}

} // namespace nem
