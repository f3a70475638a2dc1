#include "AxisJudge.h"

#include "AxisWording.h"
#include "TurnAngle.h"
#include "TurnWay.h"

#include <algorithm>
#include <cmath>

namespace nem {

namespace {

constexpr double kAccelTolerance = 0.1;     // g at rest
constexpr double kGyroScaleTolerance = 0.1; // measured against the accelerometer's tilt
constexpr double kNominalTolerance = 0.45;  // a person's quarter turn: about 50° to 130°

struct PhysicalAxis {
    int axis = 0;
    int sign = 1;
};

PhysicalAxis physicalAxisOf(const std::array<double, 3>& expected) {
    const AxisReading r = dominantAxis(expected);
    return {r.axis, r.sign};
}

std::string signedDegrees(double degrees) {
    return formatted("%+.0f°", degrees);
}

using Carried = std::array<std::optional<SignedAxis>, 3>;

// Fills the rows of one sensor from what is known of its mapping.
void addMappingRows(AxisVerdict& verdict, AxisKind kind, const Carried& carried,
                    const std::array<bool, 3>& judgeable) {
    // The index r is the reported field and carried[r] the physical axis found in it. A field that
    // is not judgeable or has nothing known gets a row with judged false and an empty actual text,
    // which judgeAxes() does not count as wrong.
    for (int r = 0; r < 3; ++r) {
        AxisRow row;
        row.field = fieldLabel(kind, r);
        row.expected = signedAxisLabel(kind, {r, 1});
        const auto& c = carried[static_cast<std::size_t>(r)];
        row.judged = judgeable[static_cast<std::size_t>(r)] && c.has_value();
        if (row.judged) {
            row.actual = signedAxisLabel(kind, *c);
            row.ok = c->axis == r && c->sign == 1;
        }
        verdict.rows.push_back(row);
    }
}

// A permutation needs each physical axis exactly once. A missing entry, or two fields carrying the
// same axis such as 0, 0, 2, therefore gives no mapping at all instead of a partial one.
std::optional<SignedPermutation> completeMapping(const Carried& carried) {
    std::array<SignedAxis, 3> entries{};
    std::array<bool, 3> used{};
    for (std::size_t r = 0; r < 3; ++r) {
        if (!carried[r] || used[static_cast<std::size_t>(carried[r]->axis)])
            return std::nullopt;
        used[static_cast<std::size_t>(carried[r]->axis)] = true;
        entries[r] = *carried[r];
    }
    return SignedPermutation(entries);
}

void judgeTimestamps(const GuideEvidence& evidence, AxisVerdict& verdict) {
    const auto& samples = evidence.samples;
    AxisRow row{"timestamps", "microseconds", "", false, false};
    const auto ticks = timestampTicksPerSecond(samples);
    if (samples.size() >= 2) {
        const double span = samples.back().arrivalSeconds - samples.front().arrivalSeconds;
        if (span > 0.0)
            verdict.reportRate = static_cast<double>(samples.size() - 1) / span;
    }
    if (ticks) {
        verdict.timestampTicksPerSecond = *ticks;
        row.judged = true;
        verdict.timestampUnit = *ticks == 1e6   ? TimestampUnit::Microseconds
                                : *ticks == 1e3 ? TimestampUnit::Milliseconds
                                : *ticks == 1e9 ? TimestampUnit::Nanoseconds
                                                : TimestampUnit::Other;
        if (const std::string text = describeTimestampTicks(*ticks); !text.empty())
            verdict.findings.push_back(text);
        verdict.evidence.push_back(
            formatted("timestamps advance %.6g per second", *ticks) +
            (verdict.reportRate ? formatted(" at %.0f reports per second", *verdict.reportRate)
                                : std::string()));
        row.ok = verdict.timestampUnit == TimestampUnit::Microseconds;
        row.actual = verdict.timestampUnit == TimestampUnit::Other
                         ? formatted("%.6g per second", *ticks)
                         : std::string(timestampUnitName(verdict.timestampUnit));
    }
    verdict.rows.push_back(row);
}

void judgeAccel(const GuideEvidence& evidence, AxisVerdict& verdict) {
    Carried carried;
    std::vector<double> magnitudes;
    for (std::size_t k = 0; k < evidence.completedSteps; ++k) {
        const GuideStep& step = guideSteps()[k];
        // Each pose is read once: flat at step 0 and the others when first entered. Returns to
        // flat and turns that keep the pose are skipped, since a second reading of the same pose
        // would look like one field carrying two axes.
        const bool firstOfPose =
            k == 0 || (step.endPose != GuidePose::Flat && step.endPose != step.startPose);
        if (!firstOfPose || !evidence.endRest[k])
            continue;
        const auto reading = evidence.rests[*evidence.endRest[k]].accelMean();
        // The length is kept before the axis check, so a pose held askew still counts towards the
        // accelerometer's magnitude.
        magnitudes.push_back(magnitude(reading));
        const auto expected = expectedAccel(step.endPose);
        const PhysicalAxis physical = physicalAxisOf(expected);
        const AxisReading seen = dominantAxis(reading);
        const std::string sentence = std::string(poseDescription(step.endPose)) + ": accel read " +
                                     vectorText(reading) + " g; " + vectorText(expected) +
                                     " expected";
        verdict.evidence.push_back(sentence);
        if (seen.share < kAxisShare) {
            verdict.findings.push_back(sentence + ": gravity lies along no single axis");
            continue;
        }
        auto& slot = carried[static_cast<std::size_t>(seen.axis)];
        // Two different poses on the same reported field contradict each other, so the entry is
        // emptied rather than letting the later pose win.
        if (slot) {
            verdict.findings.push_back(sentence + ": " + fieldLabel(AxisKind::Accel, seen.axis) +
                                       " already carried another axis");
            slot.reset();
            continue;
        }
        // The product of the signs tells whether the field runs backwards. If +1 g is expected on
        // axis 2 and -0.98 is read there, the entry is axis 2 with sign -1.
        slot = SignedAxis{physical.axis, seen.sign * physical.sign};
        if (seen.axis != physical.axis || seen.sign != physical.sign)
            verdict.findings.push_back(sentence);
    }
    addMappingRows(verdict, AxisKind::Accel, carried, {true, true, true});
    const auto wrong = describeMapping(AxisKind::Accel, carried);
    // The summary of the mapping goes in front of the single observations. judgeGyro() does the
    // same later, so its summary ends up ahead of this one.
    verdict.findings.insert(verdict.findings.begin(), wrong.begin(), wrong.end());
    verdict.accelMapping = completeMapping(carried);

    AxisRow row{"accel at rest", "1.00 g", "", false, false};
    if (!magnitudes.empty()) {
        std::sort(magnitudes.begin(), magnitudes.end());
        // The median keeps one pose that was read while moving from deciding the magnitude; with
        // an even count it is the upper of the two middle values.
        const double middle = magnitudes[magnitudes.size() / 2];
        verdict.accelMagnitude = middle;
        row.judged = true;
        row.actual = formatted("%.3f g", middle);
        const std::string text = describeAccelMagnitude(middle, kAccelTolerance);
        row.ok = text.empty();
        if (!text.empty())
            verdict.findings.push_back(text);
    }
    verdict.rows.push_back(row);
}

struct TurnReading {
    const GuideStep* step = nullptr;
    std::size_t fromRest = 0, toRest = 0; // indices into the evidence's rests
    std::array<double, 3> turn{};         // reported units times seconds
    double turned = 0.0;                  // degrees: the tilt seen by the accelerometer, or nominal
};

std::vector<TurnReading> turnReadings(const GuideEvidence& evidence, double ticksPerSecond) {
    std::vector<TurnReading> turns;
    for (std::size_t k = 1; k < evidence.completedSteps; ++k) {
        const GuideStep& step = guideSteps()[k];
        if (!step.turn || !evidence.startRest[k] || !evidence.endRest[k])
            continue;
        TurnReading reading;
        reading.step = &step;
        reading.fromRest = *evidence.startRest[k];
        reading.toRest = *evidence.endRest[k];
        reading.turn = integratedTurn(evidence, reading.fromRest, reading.toRest, ticksPerSecond);
        reading.turned = step.turn->tiltsGravity
                             ? angleBetweenDegrees(evidence.rests[reading.fromRest].accelMean(),
                                                   evidence.rests[reading.toRest].accelMean())
                             : kNominalTurnDegrees;
        turns.push_back(reading);
    }
    return turns;
}

struct ScaleReading {
    std::optional<double> scale; // reported over turned
    bool exact = false;          // from the tilts, not from a person's quarter turn
};

// The tilts measure the turn exactly; a turn about the vertical only roughly.
ScaleReading gyroScaleOf(const std::vector<TurnReading>& turns, bool yawOnly) {
    std::vector<double> exactScales, roughScales;
    for (const TurnReading& t : turns) {
        const double scale = t.turned > 0.0 ? magnitude(t.turn) / t.turned : 0.0;
        if (yawOnly && t.step->turn->tiltsGravity)
            continue;
        (t.step->turn->tiltsGravity ? exactScales : roughScales).push_back(scale);
    }
    ScaleReading reading;
    reading.exact = !exactScales.empty();
    std::vector<double>& scales = reading.exact ? exactScales : roughScales;
    if (!scales.empty()) {
        std::sort(scales.begin(), scales.end());
        reading.scale = scales[scales.size() / 2];
    }
    return reading;
}

// The reported axis that carried each physical turn, with its sign. With `verdict`, what each
// turn showed is said in its evidence and findings.
Carried readGyroMapping(const std::vector<TurnReading>& turns, double scaleUsed, bool yawOnly,
                        AxisVerdict* verdict) {
    const auto say = [verdict](std::vector<std::string> AxisVerdict::*list, std::string text) {
        if (verdict)
            (verdict->*list).push_back(std::move(text));
    };
    Carried carried;
    std::array<bool, 3> conflicting{};
    for (const TurnReading& t : turns) {
        const GuideTurn& expected = *t.step->turn;
        if (yawOnly && expected.axis != 1)
            continue;
        const AxisReading seen = dominantAxis(t.turn);
        const double seenDegrees = t.turn[static_cast<std::size_t>(seen.axis)];
        const std::string expectation = fieldLabel(AxisKind::Gyro, expected.axis) + " expected " +
                                        signedDegrees(expected.sign * t.turned);
        const std::string sentence = std::string(expected.action) +
                                     (seenDegrees >= 0.0 ? " raised " : " lowered ") +
                                     fieldLabel(AxisKind::Gyro, seen.axis) + " by " +
                                     signedDegrees(seenDegrees) + "; " + expectation;
        say(&AxisVerdict::evidence, sentence);
        if (magnitude(t.turn) < 0.05 * t.turned * scaleUsed || magnitude(t.turn) == 0.0) {
            say(&AxisVerdict::findings,
                std::string(expected.action) + " showed no turn on the gyro; " + expectation);
            continue;
        }
        if (seen.share < kAxisShare) {
            say(&AxisVerdict::findings, std::string(expected.action) + " spread over gyro " +
                                            vectorText(t.turn) + "° (pitch, yaw, roll); " +
                                            expectation);
            continue;
        }
        const SignedAxis found{expected.axis, seen.sign * expected.sign};
        auto& slot = carried[static_cast<std::size_t>(seen.axis)];
        if (slot && *slot != found) {
            conflicting[static_cast<std::size_t>(seen.axis)] = true;
            say(&AxisVerdict::findings, sentence + ": it also carried another turn");
        }
        slot = found;
        if (seen.axis != expected.axis || found.sign != 1)
            say(&AxisVerdict::findings, sentence);
    }
    for (std::size_t r = 0; r < 3; ++r)
        if (conflicting[r])
            carried[r].reset();
    if (yawOnly) {
        // Only the yaw gyro exists: what reads its turn is all there is to say.
        Carried yawOnlyCarried;
        yawOnlyCarried[1] = carried[1];
        for (std::size_t r : {0u, 2u})
            if (carried[r] && carried[r]->axis == 1)
                yawOnlyCarried[r] = carried[r];
        carried = yawOnlyCarried;
    }
    return carried;
}

// Each tilt measured about the axis the gyro turned about, once the mappings put the gyro and the
// accelerometer in one frame: a hand's axis leaning out of the horizontal then costs nothing.
void measureTiltsAboutTheirAxes(std::vector<TurnReading>& turns, const GuideEvidence& evidence,
                                const SignedPermutation& accelMapping,
                                const SignedPermutation& gyroMapping) {
    for (TurnReading& t : turns) {
        if (!t.step->turn->tiltsGravity)
            continue;
        const auto angle =
            angleAboutAxisDegrees(physicalUp(evidence.rests[t.fromRest].accelMean(), accelMapping),
                                  physicalUp(evidence.rests[t.toRest].accelMean(), accelMapping),
                                  gyroMapping.physicalOf(t.turn));
        if (angle)
            t.turned = *angle;
    }
}

void judgeGyro(const GuideEvidence& evidence, AxisVerdict& verdict, double ticksPerSecond) {
    const bool yawOnly = evidence.model == 1;
    std::vector<TurnReading> turns = turnReadings(evidence, ticksPerSecond);
    if (!yawOnly && verdict.accelMapping) {
        const double roughScale = gyroScaleOf(turns, yawOnly).scale.value_or(1.0);
        const auto gyroMapping = completeMapping(
            readGyroMapping(turns, roughScale > 1e-6 ? roughScale : 1.0, yawOnly, nullptr));
        if (gyroMapping)
            measureTiltsAboutTheirAxes(turns, evidence, *verdict.accelMapping, *gyroMapping);
    }

    const ScaleReading scale = gyroScaleOf(turns, yawOnly);
    AxisRow scaleRow{"gyro scale", "1.00", "", false, false};
    double scaleUsed = 1.0;
    if (scale.scale) {
        verdict.gyroScale = scale.scale;
        scaleUsed = *scale.scale > 1e-6 ? *scale.scale : 1.0;
        scaleRow.judged = true;
        scaleRow.actual = formatted(scale.exact ? "%.3f" : "about %.2f", *scale.scale);
        const std::string text =
            describeGyroScale(*scale.scale, scale.exact ? kGyroScaleTolerance : kNominalTolerance);
        scaleRow.ok = text.empty();
        if (!text.empty())
            verdict.findings.push_back(scale.exact ? text
                                                   : text + " (judged from a person's quarter "
                                                            "turn only)");
    }

    const Carried carried = readGyroMapping(turns, scaleUsed, yawOnly, &verdict);
    const std::array<bool, 3> judgeable =
        yawOnly ? std::array<bool, 3>{false, true, false} : std::array<bool, 3>{true, true, true};
    addMappingRows(verdict, AxisKind::Gyro, carried, judgeable);
    const auto wrong = describeMapping(AxisKind::Gyro, carried);
    verdict.findings.insert(verdict.findings.begin(), wrong.begin(), wrong.end());
    if (!yawOnly)
        verdict.gyroMapping = completeMapping(carried);
    verdict.rows.push_back(scaleRow);
}

// Turns that read the other way on every sensor that could see them: a person's hand, as likely
// as a server's signs, so the finding says both and the step to do again.
void judgeTurnWays(const GuideEvidence& evidence, AxisVerdict& verdict, double ticksPerSecond) {
    std::vector<std::string> told;
    std::optional<SignedAxis> firstFlatTurn;
    for (std::size_t k = 1; k < evidence.completedSteps; ++k) {
        const GuideStep& step = guideSteps()[k];
        if (!step.turn || !evidence.startRest[k] || !evidence.endRest[k])
            continue;
        const std::size_t from = *evidence.startRest[k], to = *evidence.endRest[k];
        if (const auto way = readTiltWay(evidence, k, from, to, ticksPerSecond);
            way && way->otherWay()) {
            told.push_back(std::string(step.turn->action) +
                           " read the other way: " + otherWayText(*step.turn, *way) +
                           ". If the controller did that, do the guide again as " + stepLabel(k) +
                           " asks; if it turned as asked, " +
                           fieldLabel(AxisKind::Gyro, way->gyro.axis) + " and " +
                           fieldLabel(AxisKind::Accel, way->accel.axis) +
                           " both have the wrong sign");
        }
        if (const auto same = sameWayAsTheTurnBefore(evidence, k, from, to, ticksPerSecond)) {
            told.push_back(sameWayText(k, *same) + ": one of the two went the other way, as no " +
                           "server's mapping reads opposite turns alike; do the guide again as " +
                           stepLabel(k - 1) + " and " + stepLabel(k) + " ask");
        } else if (!step.turn->tiltsGravity) {
            // The accelerometer cannot see a turn about the vertical: a person who turned right
            // and back left reads just as a gyro with the wrong sign does.
            const auto turn = readTurn(evidence, k, from, to, ticksPerSecond);
            if (firstFlatTurn && turn && *turn == *firstFlatTurn && turn->sign < 0)
                told.push_back(std::string(guideSteps()[k - 1].turn->action) + " and " +
                               std::string(step.turn->action) + " both read the other way on " +
                               fieldLabel(AxisKind::Gyro, turn->axis) +
                               ", which the accelerometer cannot check: if " +
                               std::string(guideSteps()[k - 1].turn->otherWay) + " at " +
                               stepLabel(k - 1) + ", do the guide again; if it turned as asked, " +
                               fieldLabel(AxisKind::Gyro, turn->axis) + " has the wrong sign");
            firstFlatTurn = turn;
        }
    }
    verdict.findings.insert(verdict.findings.begin(), told.begin(), told.end());
}

std::string nonFiniteText(const GuideEvidence& evidence) {
    std::string text = std::to_string(evidence.nonFiniteReports) + " of " +
                       std::to_string(evidence.reportCount) +
                       " reports carried NaN or infinite motion values (";
    bool first = true;
    // Only fields with at least one bad value are named, separated by commas; one report can count
    // under several fields, so these numbers can add up to more than the reports.
    for (std::size_t f = 0; f < 6; ++f) {
        if (evidence.nonFinite[f] == 0)
            continue;
        text += (first ? "" : ", ") + std::string(motionFieldName(f)) + " in " +
                std::to_string(evidence.nonFinite[f]);
        first = false;
    }
    return text + "): a server must send finite numbers";
}

} // namespace

AxisVerdict judgeAxes(const GuideEvidence& evidence) {
    AxisVerdict verdict;
    if (evidence.reportCount == 0) {
        verdict.findings.push_back("no reports from this controller");
        return verdict;
    }
    if (!evidence.stopReason.empty()) {
        verdict.findings.push_back(evidence.stopReason);
        return verdict;
    }
    if (evidence.nonFiniteReports > 0) {
        verdict.findings.push_back(nonFiniteText(evidence));
        return verdict;
    }
    if (evidence.completedSteps == 0) {
        verdict.findings.push_back("the controller never held still for a second: step 1 of " +
                                   std::to_string(kGuideStepCount) + " (" +
                                   std::string(guideSteps()[0].name) + ") not done");
        return verdict;
    }

    judgeTimestamps(evidence, verdict);
    const double ticks = verdict.timestampTicksPerSecond.value_or(1e6);
    judgeAccel(evidence, verdict);
    judgeGyro(evidence, verdict, ticks);
    judgeTurnWays(evidence, verdict, ticks);

    bool anyWrong = !verdict.findings.empty();
    for (const AxisRow& row : verdict.rows)
        anyWrong = anyWrong || (row.judged && !row.ok);
    const bool complete = evidence.completedSteps == kGuideStepCount;
    if (!complete) {
        const GuideStep& missing = guideSteps()[evidence.completedSteps];
        verdict.findings.push_back("not judged beyond step " +
                                   std::to_string(evidence.completedSteps + 1) + " of " +
                                   std::to_string(kGuideStepCount) + " (" +
                                   std::string(missing.name) + "), which was not done");
        verdict.outcome = anyWrong ? AxisOutcome::Findings : AxisOutcome::NoVerdict;
        return verdict;
    }
    if (anyWrong) {
        verdict.outcome = AxisOutcome::Findings;
    } else {
        verdict.outcome = AxisOutcome::AllRight;
        verdict.findings.push_back(
            evidence.model == 1 ? "all axes right that a model 1 controller can show; gyro pitch "
                                  "and roll not judged: it has one yaw gyroscope only"
                                : "all axes right");
    }
    return verdict;
}

} // namespace nem
