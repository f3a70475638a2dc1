// The guide as a person meets it: steps complete on what the controller shows, a step that is not
// done says what it sees, a step can be repeated, and input that cannot be trusted gets a clear
// message instead of a verdict.

#include "AxisGuide.h"
#include "GuidedSessionGenerator.h"
#include "Rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace nem {
namespace {

constexpr double kRate = 100.0; // reports per second
constexpr double kRadian = std::numbers::pi / 180.0;

// Exact reports of a controller moved by hand in scripted turns about its own axes.
class ScriptedController {
public:
    // Holds the present pose for the given seconds.
    void hold(double seconds) { move(1, 0.0, seconds); }
    // Turns about body axis (0 pitch, 1 yaw, 2 roll) by degrees at a steady rate.
    void turn(int axis, double degrees, double seconds) { move(axis, degrees, seconds); }

    // Grows across calls, so the time and pose of a new movement carry on from the last one. Tests
    // note its size beforehand to feed just the new reports.
    std::vector<AxisSample> samples;

private:
    void move(int axis, double degrees, double seconds) {
        // A turn of 45 degrees in 1.0 s becomes 100 reports of 0.45 degrees each. A duration that
        // rounds to zero reports adds nothing, and its turn is lost.
        const auto count = static_cast<int>(std::lround(seconds * kRate));
        const double step = degrees * kRadian / count;
        for (int i = 0; i < count; ++i) {
            Vector3d turn{0.0, 0.0, 0.0};
            turn[static_cast<std::size_t>(axis)] = step;
            // The conjugate brings the world's up direction into the controller's own frame. When
            // up lies along the body y axis, the sign changes below make accel read (0, -1, 0).
            const Vector3d up = attitude.conjugate().rotate({0.0, 1.0, 0.0});
            AxisSample s;
            // Both clocks come from the number of reports already stored, so they must be set
            // before push_back. Reports are 10'000 microseconds apart: the third one has timestamp
            // 1'020'000 and arrives at 0.02 s.
            s.motionTimestamp = 1'000'000 + static_cast<std::uint64_t>(samples.size()) * 10'000;
            s.arrivalSeconds = static_cast<double>(samples.size()) / kRate;
            s.accel = {static_cast<float>(up[0]), static_cast<float>(-up[1]),
                       static_cast<float>(-up[2])};
            // The step is in radians per report. Times 100 reports per second and divided by
            // kRadian, it becomes degrees per second, so 0.45 degrees per report reads as 45.
            for (std::size_t a = 0; a < 3; ++a)
                s.gyro[a] = static_cast<float>(turn[a] * kRate / kRadian);
            samples.push_back(s);
            // Multiplying on the right makes the turn happen about the controller's own axes
            // instead of the world's. Normalizing stops rounding errors from building up over
            // thousands of steps. The report stored above shows the pose before this step.
            attitude = (attitude * Rotation::fromVector(turn)).normalized();
        }
    }
    Rotation attitude;
};

// Feeds reports and returns the last status the guide showed.
std::string feed(AxisGuide& guide, const std::vector<AxisSample>& samples, std::size_t from = 0) {
    // Starting at from keeps reports the guide has already seen from being fed twice, which would
    // send its clock backwards.
    for (std::size_t i = from; i < samples.size(); ++i)
        guide.add(samples[i]);
    return guide.status();
}

bool contains(const std::string& text, const std::string& words) {
    return text.find(words) != std::string::npos;
}

TEST(Guide, WalksThroughEveryStepInOrderAtThePersonsPace) {
    GuidedSessionOptions options;
    options.seed = 3;
    GuidedSessionGenerator generator(options);
    AxisGuide guide;
    // The list starts with the step shown before any report and gains a name at each change, so a
    // skipped, repeated or reordered step makes it differ from the expected list.
    std::vector<std::string> names{std::string(guide.stepName())};
    double lastProgress = 0.0;
    double finishedAt = 0.0;
    while (!guide.done()) {
        const AxisSample sample = generator.next();
        guide.add(sample);
        if (names.back() != guide.stepName()) {
            names.emplace_back(guide.stepName());
            // Progress must grow strictly at each step change, not merely avoid falling.
            EXPECT_GT(guide.progress(), lastProgress);
            lastProgress = guide.progress();
        }
        finishedAt = sample.arrivalSeconds;
        // The generator can go on making reports, so without this limit a guide that never
        // finishes would hang the test instead of failing it.
        ASSERT_LT(finishedAt, 90.0) << "stuck at " << guide.stepName() << ": " << guide.status();
    }
    const std::vector<std::string> expected{
        "flat",           "front-up",  "flat-from-front", "left-side",
        "flat-from-side", "turn-left", "turn-right",      "done"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(guide.progress(), 1.0);
    // A person's pace: under a minute, and not a hurried one either.
    EXPECT_LT(finishedAt, 60.0);
    EXPECT_GT(finishedAt, 20.0);
    EXPECT_EQ(guide.verdict().outcome, AxisOutcome::AllRight);
}

TEST(Guide, LiveAndRecordedGiveTheSameVerdict) {
    GuidedSessionOptions options;
    options.seed = 9;
    // A wrong mapping gives the verdict real findings to compare; two clean verdicts could agree
    // without showing much.
    options.gyroAxes = *SignedPermutation::parse("pitch,-roll,yaw", AxisKind::Gyro);
    GuidedSessionGenerator generator(options);
    const std::vector<AxisSample> recording = generator.generate(50.0);
    AxisGuide live;
    feed(live, recording);
    const AxisVerdict fromRecording = analyseRecording(recording);
    // Comparing the rendered text covers everything a reader would see. The live guide gets the
    // whole recording, including whatever follows its last step.
    EXPECT_EQ(renderVerdictText(live.verdict()), renderVerdictText(fromRecording));
    EXPECT_EQ(fromRecording.outcome, AxisOutcome::Findings);
}

TEST(Guide, AStepNotDoneSaysWhatItSees) {
    ScriptedController person;
    person.hold(2.0);
    AxisGuide guide;
    feed(guide, person.samples);
    // Two seconds of lying still complete the first step, so the rest of the test works on
    // front-up.
    ASSERT_EQ(guide.stepName(), "front-up");

    // A nudge, and back where it was.
    std::size_t seen = person.samples.size();
    // Twelve degrees in 0.2 s is 60 degrees per second, and the second turn undoes the first
    // exactly. The last report fed is still a moving one, hence the status "still moving".
    person.turn(0, 12.0, 0.2);
    person.turn(0, -12.0, 0.2);
    EXPECT_EQ(feed(guide, person.samples, seen), "still moving");
    seen = person.samples.size();
    person.hold(2.0);
    EXPECT_TRUE(contains(feed(guide, person.samples, seen), "already in this pose"))
        << guide.status();
    EXPECT_EQ(guide.stepName(), "front-up");

    // Only half way up.
    seen = person.samples.size();
    // The pose is still but only 45 of the 90 degrees are done, so the step must stay open and say
    // how far the tilt got.
    person.turn(0, 45.0, 1.0);
    person.hold(2.0);
    EXPECT_TRUE(contains(feed(guide, person.samples, seen), "tilted by 45°, about 90° expected"))
        << guide.status();
    EXPECT_EQ(guide.stepName(), "front-up");

    // The rest of the way.
    seen = person.samples.size();
    // This movement adds just 45 degrees, yet the step is expected to complete: the tilt counts
    // from the flat pose, not from the pause half way.
    person.turn(0, 45.0, 1.0);
    person.hold(2.0);
    feed(guide, person.samples, seen);
    EXPECT_EQ(guide.stepName(), "flat-from-front") << guide.status();
}

TEST(Guide, AStepCanBeRepeated) {
    ScriptedController person;
    person.hold(2.0);
    person.turn(0, 90.0, 1.2);
    person.hold(2.0);
    AxisGuide guide;
    feed(guide, person.samples);
    ASSERT_EQ(guide.stepName(), "flat-from-front");

    // Repeating goes back to the step just completed. The controller is still standing up from it,
    // so the status first asks for the flat starting pose.
    guide.repeatStep();
    EXPECT_EQ(guide.stepName(), "front-up");
    EXPECT_TRUE(contains(guide.status(), "put it back lying flat, face up")) << guide.status();

    std::size_t seen = person.samples.size();
    // Lying flat again restores the starting pose but does not complete front-up; only the new
    // turn below does.
    person.turn(0, -90.0, 1.2);
    person.hold(2.0);
    EXPECT_TRUE(contains(feed(guide, person.samples, seen), "already in this pose"));
    seen = person.samples.size();
    person.turn(0, 90.0, 1.2);
    person.hold(2.0);
    feed(guide, person.samples, seen);
    EXPECT_EQ(guide.stepName(), "flat-from-front") << guide.status();
}

struct Move {
    int axis;       // 0 pitch, 1 yaw, 2 roll
    double degrees; // then held still for two seconds
};

// The guide's six turns, made the way it asks.
const std::vector<Move> kAsAsked{{0, 90.0},  {0, -90.0}, {2, 90.0},
                                 {2, -90.0}, {1, 90.0},  {1, -90.0}};

std::vector<Move> joined(std::initializer_list<std::vector<Move>> parts) {
    std::vector<Move> moves;
    for (const auto& part : parts)
        moves.insert(moves.end(), part.begin(), part.end());
    return moves;
}

struct WayRow {
    const char* name;
    std::vector<Move> moves;
    const char* gyroAxes; // the server's mappings
    const char* accelAxes;
    const char* told; // a status the guide shows on the way; nullptr: none of "other way"
    AxisOutcome outcome;
    std::vector<std::string> findings; // each in some finding
    friend void PrintTo(const WayRow& row, std::ostream* out) { *out << row.name; }
};

class TurnsTheOtherWay : public ::testing::TestWithParam<WayRow> {};

TEST_P(TurnsTheOtherWay, AreToldApartFromAServersSigns) {
    const WayRow& row = GetParam();
    ScriptedController person;
    person.hold(2.0);
    for (const Move& move : row.moves) {
        person.turn(move.axis, move.degrees, 1.2);
        person.hold(2.0);
    }
    const auto gyroAxes = *SignedPermutation::parse(row.gyroAxes, AxisKind::Gyro);
    const auto accelAxes = *SignedPermutation::parse(row.accelAxes, AxisKind::Accel);
    AxisGuide guide;
    std::vector<std::string> statuses;
    for (AxisSample sample : person.samples) {
        const auto toDouble = [](const std::array<float, 3>& v) {
            return std::array<double, 3>{v[0], v[1], v[2]};
        };
        const auto gyro = gyroAxes.apply(toDouble(sample.gyro));
        const auto accel = accelAxes.apply(toDouble(sample.accel));
        for (std::size_t a = 0; a < 3; ++a) {
            sample.gyro[a] = static_cast<float>(gyro[a]);
            sample.accel[a] = static_cast<float>(accel[a]);
        }
        guide.add(sample);
        if (statuses.empty() || statuses.back() != guide.status())
            statuses.push_back(guide.status());
    }
    std::string shown;
    for (const std::string& status : statuses)
        shown += status + "\n";
    SCOPED_TRACE(shown);
    const AxisVerdict verdict = guide.verdict();
    SCOPED_TRACE(renderVerdictText(verdict));
    if (row.told) {
        EXPECT_TRUE(contains(shown, row.told));
    } else {
        EXPECT_FALSE(contains(shown, "other way"));
    }
    ASSERT_TRUE(guide.done());
    EXPECT_EQ(verdict.outcome, row.outcome);
    for (const std::string& words : row.findings)
        EXPECT_TRUE(contains(renderVerdictText(verdict), words)) << words;
    if (row.outcome == AxisOutcome::AllRight) {
        EXPECT_FALSE(contains(renderVerdictText(verdict), "other way"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hands, TurnsTheOtherWay,
    ::testing::Values(
        WayRow{"AsAsked", kAsAsked, "pitch,yaw,roll", "x,y,z", nullptr, AxisOutcome::AllRight, {}},
        WayRow{"FrontTiltedDownFirst",
               joined({{{0, -90.0}, {0, 90.0}}, kAsAsked}),
               "pitch,yaw,roll",
               "x,y,z",
               "the other way: the front went down, not up, as gyro pitch and accel Z both read "
               "it: put it back lying flat, face up, then tilt the front up",
               AxisOutcome::AllRight,
               {}},
        WayRow{"RolledRightFirst",
               joined({{{0, 90.0}, {0, -90.0}, {2, -90.0}, {2, 90.0}},
                       {kAsAsked.begin() + 2, kAsAsked.end()}}),
               "pitch,yaw,roll",
               "x,y,z",
               "the other way: it rolled right, not left, as gyro roll and accel X both read it: "
               "put it back lying flat, face up, then roll it onto its left side",
               AxisOutcome::AllRight,
               {}},
        // No server's mapping reads a turn left and a turn right alike: both are done again.
        WayRow{"TurnedRightTwice",
               joined({{kAsAsked.begin(), kAsAsked.begin() + 4},
                       {{1, -90.0}, {1, -90.0}},
                       {kAsAsked.begin() + 4, kAsAsked.end()}}),
               "pitch,yaw,roll",
               "x,y,z",
               "turning right read like turning left, lowering gyro yaw: one of the two went the "
               "other way; again: keep it flat and turn it a quarter turn to the left",
               AxisOutcome::AllRight,
               {}},
        // Refused once and done the same way again: taken, and the verdict says it.
        WayRow{"TurnedRightFourTimes",
               joined({{kAsAsked.begin(), kAsAsked.begin() + 4},
                       {{1, -90.0}, {1, -90.0}, {1, -90.0}, {1, -90.0}}}),
               "pitch,yaw,roll",
               "x,y,z",
               "taken as done: turn-right, though turning right read like turning left, lowering "
               "gyro yaw again",
               AxisOutcome::Findings,
               {"turning right read like turning left, lowering gyro yaw: one of the two went the "
                "other way, as no server's mapping reads opposite turns alike; do the guide again "
                "as step 6 (turn-left) and step 7 (turn-right) ask"}},
        // The gyro disagrees with the accelerometer: the server's sign, told as before.
        WayRow{"ServerGyroPitchInverted",
               kAsAsked,
               "-pitch,yaw,roll",
               "x,y,z",
               nullptr,
               AxisOutcome::Findings,
               {"gyro pitch has the wrong sign"}},
        WayRow{"ServerAccelXInverted",
               kAsAsked,
               "pitch,yaw,roll",
               "-x,y,z",
               nullptr,
               AxisOutcome::Findings,
               {"accel X has the wrong sign"}},
        // Both signs of a tilt wrong read as the other way; done so again, it is taken, and the
        // verdict says both.
        WayRow{
            "ServerGyroPitchAndAccelZInverted",
            joined({{{0, 90.0}, {0, -90.0}}, kAsAsked}),
            "-pitch,yaw,roll",
            "x,y,-z",
            "taken as done: front-up, though the front went down, not up, as gyro pitch and "
            "accel Z both read it again",
            AxisOutcome::Findings,
            {"tilting the front up read the other way: the front went down, not up",
             "do the guide again as step 2 (front-up) asks; if it turned as asked, gyro pitch and "
             "accel Z both have the wrong sign"}},
        // A turn about the vertical the accelerometer cannot check: both readings are named.
        WayRow{"TurnedRightThenBackLeft",
               joined({{kAsAsked.begin(), kAsAsked.begin() + 4}, {{1, -90.0}, {1, 90.0}}}),
               "pitch,yaw,roll",
               "x,y,z",
               nullptr,
               AxisOutcome::Findings,
               {"gyro yaw has the wrong sign",
                "turning left and turning right both read the other way on gyro yaw, which the "
                "accelerometer cannot check: if it turned right, not left at step 6 (turn-left), "
                "do the guide again"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BadInput, NoReportsIsNoVerdict) {
    const AxisVerdict verdict = analyseRecording({});
    EXPECT_EQ(verdict.outcome, AxisOutcome::NoVerdict);
    // The whole list is compared, so any second finding would fail the test.
    EXPECT_EQ(verdict.findings, std::vector<std::string>{"no reports from this controller"});
    AxisGuide guide;
    EXPECT_EQ(guide.status(), "waiting for reports");
}

TEST(BadInput, AControllerThatNeverHoldsStillGetsNoVerdict) {
    ScriptedController person;
    // Each pass lasts 2 s and turns at 60 degrees per second throughout, which gives 40 s of
    // reports without a single still one.
    for (int i = 0; i < 20; ++i) {
        person.turn(0, 30.0, 0.5);
        person.turn(2, -30.0, 0.5);
        person.turn(0, -30.0, 0.5);
        person.turn(2, 30.0, 0.5);
    }
    AxisGuide guide;
    EXPECT_EQ(feed(guide, person.samples), "still moving");
    EXPECT_EQ(guide.stepName(), "flat");
    const AxisVerdict verdict = analyseRecording(person.samples);
    EXPECT_EQ(verdict.outcome, AxisOutcome::NoVerdict);
    // The size has to be asserted first, because the next line reads findings[0].
    ASSERT_EQ(verdict.findings.size(), 1u);
    EXPECT_TRUE(contains(verdict.findings[0], "never held still")) << verdict.findings[0];
    EXPECT_TRUE(verdict.rows.empty());
}

TEST(BadInput, AnotherControllerInTheMiddleStopsTheGuide) {
    GuidedSessionOptions options;
    options.seed = 11;
    GuidedSessionGenerator generator(options);
    std::vector<AxisSample> samples = generator.generate(50.0);
    // The first half is an ordinary session. From the middle on, the reports carry a different MAC
    // address, while their motion data stays as it was.
    for (std::size_t i = samples.size() / 2; i < samples.size(); ++i)
        samples[i].mac = std::array<std::uint8_t, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x99};
    AxisGuide guide;
    feed(guide, samples);
    // Here done means that the guide has stopped, not that every step was performed; the status
    // gives the reason.
    EXPECT_TRUE(guide.done());
    EXPECT_TRUE(contains(guide.status(), "another controller")) << guide.status();
    const AxisVerdict verdict = analyseRecording(samples);
    EXPECT_EQ(verdict.outcome, AxisOutcome::NoVerdict);
    EXPECT_TRUE(verdict.rows.empty());
    // A mapping worked out from the first half must not survive in the verdict.
    EXPECT_FALSE(verdict.gyroMapping);
}

TEST(BadInput, NonFiniteValuesAreCountedPerFieldAndNeverJudged) {
    GuidedSessionOptions options;
    options.seed = 12;
    GuidedSessionGenerator generator(options);
    std::vector<AxisSample> samples = generator.generate(50.0);
    // This makes 30 bad roll readings, at indexes 100 to 129. The ranges here do not overlap, so
    // the number of bad reports equals the sum of the counts per field.
    for (std::size_t i = 100; i < 130; ++i)
        samples[i].gyro[2] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = 200; i < 205; ++i)
        samples[i].accel[0] = -std::numeric_limits<float>::infinity();
    // An infinity in the same field counts together with the NaNs, giving 31 for gyroRoll. With
    // the 5 for accelX, that makes the 36 expected below.
    samples[300].gyro[2] = std::numeric_limits<float>::infinity();
    const AxisVerdict verdict = analyseRecording(samples);
    EXPECT_EQ(verdict.outcome, AxisOutcome::NoVerdict);
    ASSERT_EQ(verdict.findings.size(), 1u);
    EXPECT_TRUE(contains(verdict.findings[0], "36 of "));
    EXPECT_TRUE(contains(verdict.findings[0], "accelX in 5, gyroRoll in 31"))
        << verdict.findings[0];
    EXPECT_TRUE(verdict.rows.empty());
}

} // namespace
} // namespace nem
