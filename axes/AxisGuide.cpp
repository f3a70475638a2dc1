#include "AxisGuide.h"

#include "AxisJudge.h"
#include "TurnWay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nem {

namespace {

constexpr double kSamePoseDegrees = 25.0;   // a person lays it down within this of the pose
// An angle between the 25° above and this 60° is neither the old pose nor a quarter turn; the
// person is told the angle and tries again.
constexpr double kQuarterLowDegrees = 60.0; // a tilt the guide takes for a quarter turn
constexpr double kQuarterHighDegrees = 120.0;
constexpr double kSignificantTurnDegrees = 30.0; // a turn about the vertical, not a wobble

std::string degreesText(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f°", degrees);
    return text;
}

std::string lowerFirst(std::string_view text) {
    std::string result(text);
    if (!result.empty() && result[0] >= 'A' && result[0] <= 'Z')
        result[0] = static_cast<char>(result[0] - 'A' + 'a');
    return result;
}

} // namespace

std::string_view AxisGuide::stepName() const {
    return step < kGuideStepCount ? guideSteps()[step].name : std::string_view("done");
}

std::string_view AxisGuide::instruction() const {
    if (stopped)
        return "Start the guide again";
    return step < kGuideStepCount ? guideSteps()[step].instruction
                                  : std::string_view("Done: the verdict is ready");
}

// A hold in progress earns up to half of the current step's share, and the other half comes with
// its completion: at step 2 and half the hold time the result is 2.25 / kGuideStepCount. A stopped
// guide also reports 1.
double AxisGuide::progress() const {
    if (done())
        return 1.0;
    const double holding = detector.stillSeconds() / RestDetector::kHoldSeconds;
    return (static_cast<double>(step) + 0.5 * std::clamp(holding, 0.0, 1.0)) /
           static_cast<double>(kGuideStepCount);
}

bool AxisGuide::done() const {
    return stopped || step >= kGuideStepCount;
}

void AxisGuide::add(const AxisSample& sample) {
    if (stopped)
        return;
    ++gathered.reportCount;

    // A sample without a MAC is no change, and neither is the first MAC seen. Model 0 stands for
    // none known yet, so the first non-zero model is adopted.
    const bool macChanged = identity && sample.mac && *identity != *sample.mac;
    const bool modelChanged = gathered.model != 0 && sample.model != gathered.model;
    if (macChanged || modelChanged) {
        stopped = true;
        gathered.stopReason =
            macChanged ? "another controller (a new MAC) appeared in the middle of the guide: "
                         "start the guide again"
                       : "the controller model changed in the middle of the guide: start the "
                         "guide again";
        statusText = gathered.stopReason;
        return;
    }
    if (!identity && sample.mac)
        identity = sample.mac;
    if (gathered.model == 0)
        gathered.model = sample.model;

    // The loop does not stop at the first bad field, so nonFinite counts each field separately: 0
    // to 2 are the accelerometer, 3 to 5 the gyro.
    bool finite = true;
    for (std::size_t f = 0; f < 6; ++f) {
        const float value = f < 3 ? sample.accel[f] : sample.gyro[f - 3];
        if (!std::isfinite(value)) {
            ++gathered.nonFinite[f];
            finite = false;
        }
    }
    if (!finite) {
        ++gathered.nonFiniteReports;
        statusText = std::to_string(gathered.nonFiniteReports) +
                     " reports with NaN or infinite motion values left out";
        return;
    }
    if (step >= kGuideStepCount)
        return;

    const std::size_t index = gathered.samples.size();
    gathered.samples.push_back(sample);
    switch (detector.add(sample, index)) {
    case RestDetector::Event::Moving:
        if (detector.restJustEnded())
            gathered.rests.back() = detector.currentRest();
        statusText = "still moving";
        lastJudgement.clear();
        break;
    case RestDetector::Event::Settling:
        statusText = "hold it still";
        break;
    case RestDetector::Event::RestConfirmed:
        gathered.rests.push_back(detector.currentRest());
        onRestConfirmed(gathered.rests.size() - 1);
        break;
    case RestDetector::Event::RestContinues:
        // A continuing rest replaces its own entry, so the indices held in startRest and endRest
        // stay valid while its statistics grow. Restoring lastJudgement brings the advice back
        // after a passing status text.
        gathered.rests.back() = detector.currentRest();
        if (!lastJudgement.empty())
            statusText = lastJudgement;
        break;
    }
}

void AxisGuide::setGyroReference(const RestStatistics& rest) {
    // Before the tilts have shown the gyro's scale, degrees per second are taken as sent.
    const double scale = gyroScale && *gyroScale > 1e-4 ? *gyroScale : 1.0;
    // The limits grow with the sensor's unit and its noise. With a scale of 16 and a spread of 20
    // they are max(48, 80) = 80 and max(64, 60) = 64.
    const double spread = rest.gyroSpread();
    detector.setGyroReference(rest.gyroMean(), std::max(3.0 * scale, 4.0 * spread),
                              std::max(4.0 * scale, 3.0 * spread));
}

double AxisGuide::ticksPerSecond() const {
    return timestampTicksPerSecond(gathered.samples).value_or(1e6);
}

double AxisGuide::turnDegrees(std::size_t fromRest, std::size_t toRest) const {
    const double scale = gyroScale && *gyroScale > 1e-4 ? *gyroScale : 1.0;
    return magnitude(integratedTurn(gathered, fromRest, toRest, ticksPerSecond())) / scale;
}

void AxisGuide::onRestConfirmed(std::size_t restIndex) {
    const RestStatistics& rest = gathered.rests[restIndex];
    setGyroReference(rest);
    if (step == 0) {
        completeStep(restIndex);
        return;
    }
    const GuideStep& current = guideSteps()[step];
    const std::size_t startIndex = *gathered.startRest[step];
    const auto gravity = rest.accelMean();
    const double fromStart = angleBetweenDegrees(gravity, gathered.rests[startIndex].accelMean());
    const auto flat = gathered.rests[*gathered.endRest[0]].accelMean();
    const double fromFlat = angleBetweenDegrees(gravity, flat);
    const std::string again = lowerFirst(current.instruction);

    std::string judgement;
    if (current.endPose == GuidePose::Flat) {
        const bool turnsFlat = current.startPose == GuidePose::Flat;
        if (fromFlat < kSamePoseDegrees) {
            if (!turnsFlat) {
                completeStep(restIndex);
                return;
            }
            const double turned = turnDegrees(startIndex, restIndex);
            if (turned >= kSignificantTurnDegrees) {
                const auto same =
                    sameWayAsTheTurnBefore(gathered, step, startIndex, restIndex, ticksPerSecond());
                if (!same) {
                    completeStep(restIndex);
                    return;
                }
                if (refusedStep != step) {
                    // One of the two went the other way: both are done again.
                    refusedStep = step;
                    const std::size_t refused = step;
                    repeatStep();
                    judgement = sameWayText(refused, *same) +
                                ": one of the two went the other way; again: " +
                                lowerFirst(guideSteps()[step].instruction);
                    lastJudgement = judgement;
                    statusText = judgement;
                    return;
                }
                completeStep(restIndex, "though " + sameWayText(step, *same) + " again");
                return;
            }
            gathered.startRest[step] = restIndex;
            judgement = "already in this pose: " + again;
        } else if (fromStart < kSamePoseDegrees) {
            gathered.startRest[step] = restIndex;
            judgement = "already in this pose: " + again;
        } else {
            judgement = degreesText(fromFlat) +
                        " away from flat: " + (turnsFlat ? "keep it flat while turning" : again);
        }
    } else {
        const bool quarter = fromStart >= kQuarterLowDegrees && fromStart <= kQuarterHighDegrees;
        bool otherAxis = true;
        if (current.endPose == GuidePose::LeftSide) {
            const auto frontUp = gathered.rests[*gathered.endRest[1]].accelMean();
            const double fromFrontUp = angleBetweenDegrees(gravity, frontUp);
            otherAxis = fromFrontUp >= 45.0 && fromFrontUp <= 135.0;
        }
        if (quarter && otherAxis) {
            const auto way = readTiltWay(gathered, step, startIndex, restIndex, ticksPerSecond());
            if (!way || !way->otherWay()) {
                completeStep(restIndex);
                return;
            }
            if (refusedStep != step) {
                refusedStep = step;
                judgement = "the other way: " + otherWayText(*current.turn, *way) +
                            ": put it back " + std::string(poseDescription(current.startPose)) +
                            ", then " + again;
                lastJudgement = judgement;
                statusText = judgement;
                return;
            }
            completeStep(restIndex, "though " + otherWayText(*current.turn, *way) + " again");
            return;
        }
        if (fromStart < kSamePoseDegrees) {
            gathered.startRest[step] = restIndex;
            judgement = "already in this pose: " + again;
        } else if (!otherAxis) {
            judgement = "that tilts the front up or down: " + again;
        } else {
            judgement = "tilted by " + degreesText(fromStart) + ", about 90° expected: " + again;
        }
    }
    lastJudgement = judgement;
    statusText = judgement;
}

void AxisGuide::completeStep(std::size_t restIndex, const std::string& doubt) {
    if (doubt.empty() && refusedStep == step)
        refusedStep.reset();
    gathered.endRest[step] = restIndex;
    const GuideStep& finished = guideSteps()[step];
    if (finished.turn && finished.turn->tiltsGravity && gathered.model != 1) {
        std::vector<double> scales;
        for (std::size_t k = 1; k <= step; ++k) {
            const GuideStep& s = guideSteps()[k];
            if (!s.turn || !s.turn->tiltsGravity || !gathered.endRest[k])
                continue;
            const auto& from = gathered.rests[*gathered.startRest[k]];
            const auto& to = gathered.rests[*gathered.endRest[k]];
            const double tilt = angleBetweenDegrees(from.accelMean(), to.accelMean());
            const double turned = magnitude(integratedTurn(gathered, *gathered.startRest[k],
                                                           *gathered.endRest[k], ticksPerSecond()));
            if (tilt > 0.0)
                scales.push_back(turned / tilt);
        }
        if (!scales.empty()) {
            std::sort(scales.begin(), scales.end());
            gyroScale = scales[scales.size() / 2];
        }
    }
    setGyroReference(gathered.rests[restIndex]);
    ++step;
    gathered.completedSteps = step;
    if (step < kGuideStepCount)
        gathered.startRest[step] = restIndex;
    // A doubt is said as a judgement of its own, which plain output does not leave out.
    const std::string done = doubt.empty()
                                 ? "done: " + std::string(finished.name)
                                 : "taken as done: " + std::string(finished.name) + ", " + doubt;
    lastJudgement = step < kGuideStepCount
                        ? done + "; next: " + lowerFirst(guideSteps()[step].instruction)
                    : doubt.empty() ? "done: every step seen"
                                    : done + "; every step seen";
    statusText = lastJudgement;
}

void AxisGuide::repeatStep() {
    if (stopped || step == 0)
        return;
    --step;
    gathered.completedSteps = step;
    gathered.endRest[step].reset();
    if (step + 1 < kGuideStepCount)
        gathered.startRest[step + 1].reset();
    // For a turn about the vertical the start moves to the latest rest, as gravity cannot tell
    // when the old heading is reached again. A tilting step keeps its old start rest, which
    // gravity can recognise.
    const GuideStep& again = guideSteps()[step];
    if (again.turn && !again.turn->tiltsGravity && !gathered.rests.empty())
        gathered.startRest[step] = gathered.rests.size() - 1;
    lastJudgement = step == 0
                        ? lowerFirst(again.instruction)
                        : "again: put it back " + std::string(poseDescription(again.startPose)) +
                              ", then " + lowerFirst(again.instruction);
    statusText = lastJudgement;
}

AxisVerdict AxisGuide::verdict() const {
    return judgeAxes(gathered);
}

AxisVerdict analyseRecording(std::span<const AxisSample> samples) {
    AxisGuide guide;
    for (const AxisSample& sample : samples) {
        guide.add(sample);
        if (guide.done())
            break;
    }
    return guide.verdict();
}

} // namespace nem
