// The analysis on whole guided sessions from the generator, with realistic sensors: every mapping
// a server can get wrong is named exactly, and a right one is never blamed.

#include "GuidedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace nem {
namespace {

AxisVerdict analyse(const GuidedSessionOptions& options) {
    return analyseGuidedSession(options);
}

std::string rowName(const SignedPermutation& p, AxisKind kind) {
    std::string name;
    // GoogleTest allows no minus signs or commas in parameter names, so "pitch,-roll,yaw" becomes
    // "pitch_minusroll_yaw". Distinct mappings keep distinct names, which the suite also requires.
    for (char c : p.toText(kind))
        name += c == '-' ? std::string("minus") : c == ',' ? std::string("_") : std::string(1, c);
    return name;
}

// The parameter is the index given to SignedPermutation::fromIndex.
class GyroMapping : public ::testing::TestWithParam<int> {};

TEST_P(GyroMapping, IsIdentifiedExactly) {
    GuidedSessionOptions options;
    // Each mapping gets its own seed, here 100 to 147, so a failing case can be replayed exactly.
    options.seed = 100 + static_cast<std::uint64_t>(GetParam());
    options.reportRate = 100.0;
    options.gyroAxes = SignedPermutation::fromIndex(GetParam());
    const AxisVerdict verdict = analyse(options);
    SCOPED_TRACE(renderVerdictText(verdict));
    // This has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(verdict.gyroMapping);
    EXPECT_EQ(verdict.gyroMapping->toText(AxisKind::Gyro), options.gyroAxes.toText(AxisKind::Gyro));
    ASSERT_TRUE(verdict.accelMapping);
    // The accelerometer was left alone, so a gyro mistake must not be blamed on it.
    EXPECT_TRUE(verdict.accelMapping->isIdentity());
    // Index 0 is the identity and must come out AllRight; the other 47 must produce findings.
    EXPECT_EQ(verdict.outcome,
              options.gyroAxes.isIdentity() ? AxisOutcome::AllRight : AxisOutcome::Findings);
}

INSTANTIATE_TEST_SUITE_P(All48, GyroMapping, ::testing::Range(0, SignedPermutation::kCount),
                         [](const auto& row) {
                             return rowName(SignedPermutation::fromIndex(row.param),
                                            AxisKind::Gyro);
                         });

class AccelMapping : public ::testing::TestWithParam<int> {};

TEST_P(AccelMapping, IsIdentifiedExactly) {
    GuidedSessionOptions options;
    options.seed = 200 + static_cast<std::uint64_t>(GetParam());
    options.reportRate = 100.0;
    // The mirror image of the gyro suite: just the accelerometer is remapped, and the gyro must
    // still be identified as the identity.
    options.accelAxes = SignedPermutation::fromIndex(GetParam());
    const AxisVerdict verdict = analyse(options);
    SCOPED_TRACE(renderVerdictText(verdict));
    ASSERT_TRUE(verdict.accelMapping);
    EXPECT_EQ(verdict.accelMapping->toText(AxisKind::Accel),
              options.accelAxes.toText(AxisKind::Accel));
    ASSERT_TRUE(verdict.gyroMapping);
    EXPECT_TRUE(verdict.gyroMapping->isIdentity());
    EXPECT_EQ(verdict.outcome,
              options.accelAxes.isIdentity() ? AxisOutcome::AllRight : AxisOutcome::Findings);
}

INSTANTIATE_TEST_SUITE_P(All48, AccelMapping, ::testing::Range(0, SignedPermutation::kCount),
                         [](const auto& row) {
                             return rowName(SignedPermutation::fromIndex(row.param),
                                            AxisKind::Accel);
                         });

// Both sensors are wrong at once, and each mistake must get its own finding in the same verdict.
TEST(MappingWords, NameTheMistakeTheWayAServerAuthorSaysIt) {
    GuidedSessionOptions options;
    options.seed = 7;
    options.reportRate = 100.0;
    options.gyroAxes = *SignedPermutation::parse("pitch,roll,yaw", AxisKind::Gyro);
    options.accelAxes = *SignedPermutation::parse("x,y,-z", AxisKind::Accel);
    const AxisVerdict verdict = analyse(options);
    SCOPED_TRACE(renderVerdictText(verdict));
    EXPECT_TRUE(anyFindingContains(verdict, "gyro yaw and roll are swapped"));
    EXPECT_TRUE(anyFindingContains(verdict, "accel Z has the wrong sign"));
    // Reported roll carries physical yaw in this mapping, so a left turn shows up on roll while
    // yaw misses its expected +90 degrees. The finding must state both halves.
    EXPECT_TRUE(anyFindingContains(verdict, "turning left raised gyro roll by +"));
    EXPECT_TRUE(anyFindingContains(verdict, "; gyro yaw expected +90°"));
}

struct ScaleRow {
    const char* name;
    double scale;
    const char* words;
    // GoogleTest finds this function through the argument's namespace and prints the row's name in
    // messages instead of its raw bytes.
    friend void PrintTo(const ScaleRow& row, std::ostream* out) { *out << row.name; }
};

class GyroScale : public ::testing::TestWithParam<ScaleRow> {};

TEST_P(GyroScale, IsNamedWithinTwoPercent) {
    GuidedSessionOptions options;
    options.seed = 31;
    options.reportRate = 100.0;
    options.gyroScale = GetParam().scale;
    const AxisVerdict verdict = analyse(options);
    SCOPED_TRACE(renderVerdictText(verdict));
    ASSERT_TRUE(verdict.gyroScale);
    // Dividing by the true scale makes the tolerance relative: a scale of 0.5 accepts 0.49 to
    // 0.51. A fixed margin of 0.02 would be wider than the smallest scale in the table, about
    // 0.01745.
    EXPECT_NEAR(*verdict.gyroScale / GetParam().scale, 1.0, 0.02);
    EXPECT_EQ(verdict.outcome, AxisOutcome::Findings);
    EXPECT_TRUE(anyFindingContains(verdict, GetParam().words));
    ASSERT_TRUE(verdict.gyroMapping);
    EXPECT_TRUE(verdict.gyroMapping->isIdentity()) << "a scale mistake is not a mapping one";
}

// 57.29578 is the number of degrees in a radian. For that factor and its inverse the finding must
// also name the unit mix-up, while 0.5 and 2.0 are only described as too little or too much.
INSTANTIATE_TEST_SUITE_P(
    Factors, GyroScale,
    ::testing::Values(ScaleRow{"Half", 0.5, "times too little"},
                      ScaleRow{"Double", 2.0, "times too much"},
                      ScaleRow{"DegreesTakenForRadians", 57.29578, "times too much: degrees"},
                      ScaleRow{"RadiansSentAsDegrees", 1.0 / 57.29578,
                               "times too little: radians per second sent as degrees"}),
    [](const auto& row) { return std::string(row.param.name); });

struct UnitRow {
    const char* name;
    TimestampUnit unit;
    const char* words;
    friend void PrintTo(const UnitRow& row, std::ostream* out) { *out << row.name; }
};

class TimestampUnitCheck : public ::testing::TestWithParam<UnitRow> {};

TEST_P(TimestampUnitCheck, IsNamedAndDoesNotSpoilTheGyroScale) {
    GuidedSessionOptions options;
    options.seed = 41;
    options.reportRate = 100.0;
    options.timestampUnit = GetParam().unit;
    const AxisVerdict verdict = analyse(options);
    SCOPED_TRACE(renderVerdictText(verdict));
    EXPECT_EQ(verdict.timestampUnit, GetParam().unit);
    EXPECT_TRUE(anyFindingContains(verdict, GetParam().words));
    ASSERT_TRUE(verdict.gyroScale);
    // Turning rates into angles needs elapsed time. Timestamps taken in the wrong unit would put
    // the scale off by a factor of a thousand, so a value near 1 shows that the unit was allowed
    // for.
    EXPECT_NEAR(*verdict.gyroScale, 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Units, TimestampUnitCheck,
    ::testing::Values(UnitRow{"Milliseconds", TimestampUnit::Milliseconds,
                              "timestamps count milliseconds; microseconds expected"},
                      UnitRow{"Nanoseconds", TimestampUnit::Nanoseconds,
                              "timestamps count nanoseconds; microseconds expected"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CleanServer, IsAllRightOverFiftySeedsWithRealisticSensors) {
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        GuidedSessionOptions options;
        options.seed = seed;
        // Even seeds run at 100 reports per second and odd ones at 250, so each rate gets 25
        // sessions.
        options.reportRate = seed % 2 == 0 ? 100.0 : 250.0;
        const AxisVerdict verdict = analyse(options);
        // ASSERT ends the test at the first bad seed, and the message holds the seed needed to
        // replay it.
        ASSERT_EQ(verdict.outcome, AxisOutcome::AllRight) << "seed " << seed << "\n"
                                                          << renderVerdictText(verdict);
        // A good result still carries one finding, so an empty list is not the sign of success.
        EXPECT_EQ(verdict.findings, std::vector<std::string>{"all axes right"});
        EXPECT_EQ(verdict.timestampUnit, TimestampUnit::Microseconds);
    }
}

TEST(CleanServer, ExactReadingsAreAllRightToo) {
    GuidedSessionOptions options;
    options.realisticSensors = false;
    options.reportRate = 1000.0;
    const AxisVerdict verdict = analyse(options);
    EXPECT_EQ(verdict.outcome, AxisOutcome::AllRight) << renderVerdictText(verdict);
    ASSERT_TRUE(verdict.gyroScale);
    // Without sensor errors and at 1000 reports per second, the margin can be ten times tighter
    // than the 0.05 in the timestamp tests.
    EXPECT_NEAR(*verdict.gyroScale, 1.0, 0.005);
}

TEST(ModelOne, JudgesAccelAndYawAndSaysWhatItCannotJudge) {
    GuidedSessionOptions options;
    options.seed = 5;
    options.reportRate = 100.0;
    options.model = 1;
    AxisVerdict verdict = analyse(options);
    SCOPED_TRACE(renderVerdictText(verdict));
    // Axes that cannot be judged do not spoil the outcome; they are mentioned in a finding, and
    // their rows are marked as not judged.
    EXPECT_EQ(verdict.outcome, AxisOutcome::AllRight);
    EXPECT_TRUE(anyFindingContains(verdict, "gyro pitch and roll not judged"));
    for (const AxisRow& row : verdict.rows) {
        if (row.field == "gyro pitch" || row.field == "gyro roll") {
            EXPECT_FALSE(row.judged) << row.field;
        }
    }

    // A server that puts the one gyro on the roll field.
    options.gyroAxes = *SignedPermutation::parse("pitch,roll,yaw", AxisKind::Gyro);
    // The options still say model 1. The trace above was built from the first verdict, so the
    // checks below print the new verdict themselves.
    verdict = analyse(options);
    EXPECT_EQ(verdict.outcome, AxisOutcome::Findings) << renderVerdictText(verdict);
    EXPECT_TRUE(anyFindingContains(verdict, "turning left raised gyro roll by +"))
        << renderVerdictText(verdict);
}

} // namespace
} // namespace nem
