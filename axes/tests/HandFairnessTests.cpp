// The guide fair to a person's hands: turns about axes that lean out of the horizontal, as a
// person's do, leave a right server right and still name a server's real scale and mapping
// mistakes.

#include "GuidedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

namespace nem {
namespace {

constexpr std::uint64_t kSeedsPerRow = 6;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

AxisVerdict analyse(const GuidedSessionOptions& options) {
    return analyseGuidedSession(options);
}

// The controller's axis `axis` leaned by `degrees` toward axis `toward`.
Vector3d leaned(int axis, int toward, double degrees) {
    Vector3d v{0.0, 0.0, 0.0};
    v[static_cast<std::size_t>(axis)] = std::cos(degrees * kRadiansPerDegree);
    v[static_cast<std::size_t>(toward)] = std::sin(degrees * kRadiansPerDegree);
    return v;
}

constexpr int kPitch = 0, kYaw = 1, kRoll = 2;

struct Lean {
    int axis = kPitch; // the guide's turn the hand makes about a leaning axis
    int toward = kYaw;
    double degrees = 0.0;
};

struct TiltRow {
    const char* name;
    std::vector<Lean> leans;
    double gyroScale = 1.0; // the server's scale mistake; 1 for a right server
    const char* gyroAxes = "pitch,yaw,roll";
    const char* accelAxes = "x,y,z";
    const char* scaleWords = nullptr; // the finding that names the scale; none: scale right
    friend void PrintTo(const TiltRow& row, std::ostream* out) { *out << row.name; }
};

class LeaningTurns : public ::testing::TestWithParam<TiltRow> {};

TEST_P(LeaningTurns, JudgeTheServerNotTheHand) {
    const TiltRow& row = GetParam();
    for (std::uint64_t seed = 1; seed <= kSeedsPerRow; ++seed) {
        GuidedSessionOptions options;
        options.seed = 700 + seed;
        options.reportRate = seed % 2 == 0 ? 100.0 : 250.0;
        for (const Lean& lean : row.leans)
            options.turnAxes[static_cast<std::size_t>(lean.axis)] =
                leaned(lean.axis, lean.toward, lean.degrees);
        options.gyroScale = row.gyroScale;
        options.gyroAxes = *SignedPermutation::parse(row.gyroAxes, AxisKind::Gyro);
        options.accelAxes = *SignedPermutation::parse(row.accelAxes, AxisKind::Accel);
        const AxisVerdict verdict = analyse(options);
        SCOPED_TRACE("seed " + std::to_string(options.seed) + "\n" + renderVerdictText(verdict));
        ASSERT_TRUE(verdict.gyroScale);
        EXPECT_NEAR(*verdict.gyroScale / row.gyroScale, 1.0, 0.04);
        ASSERT_TRUE(verdict.gyroMapping);
        EXPECT_EQ(verdict.gyroMapping->toText(AxisKind::Gyro),
                  options.gyroAxes.toText(AxisKind::Gyro));
        ASSERT_TRUE(verdict.accelMapping);
        EXPECT_EQ(verdict.accelMapping->toText(AxisKind::Accel),
                  options.accelAxes.toText(AxisKind::Accel));
        if (row.scaleWords)
            EXPECT_TRUE(anyFindingContains(verdict, row.scaleWords));
        else
            EXPECT_FALSE(anyFindingContains(verdict, "gyro reads"));
        const bool rightServer =
            row.gyroScale == 1.0 && options.gyroAxes.isIdentity() && options.accelAxes.isIdentity();
        EXPECT_EQ(verdict.outcome, rightServer ? AxisOutcome::AllRight : AxisOutcome::Findings);
    }
}

INSTANTIATE_TEST_SUITE_P(
    RightServer, LeaningTurns,
    ::testing::Values(
        TiltRow{"Level", {}}, TiltRow{"FrontUpLeans15TowardYaw", {{kPitch, kYaw, 15.0}}},
        TiltRow{"FrontUpLeans24TowardYaw", {{kPitch, kYaw, 24.0}}},
        TiltRow{"FrontUpLeans24AwayFromYaw", {{kPitch, kYaw, -24.0}}},
        TiltRow{"RollLeans15TowardYaw", {{kRoll, kYaw, 15.0}}},
        TiltRow{"RollLeans24TowardYaw", {{kRoll, kYaw, 24.0}}},
        // Leaning within the horizontal: gravity sees the whole turn, so nothing to make up.
        TiltRow{"FrontUpLeans24TowardRoll", {{kPitch, kRoll, 24.0}}},
        TiltRow{"RollLeans24TowardPitch", {{kRoll, kPitch, -24.0}}},
        TiltRow{"BothTiltsLean24", {{kPitch, kYaw, 24.0}, {kRoll, kYaw, 24.0}}},
        // A turn about the vertical leaning further would end outside flat's 25°.
        TiltRow{"TurnLeans12TowardPitch", {{kYaw, kPitch, 12.0}}},
        TiltRow{"TurnLeans12TowardRoll", {{kYaw, kRoll, -12.0}}},
        TiltRow{"EveryTurnLeans",
                {{kPitch, kYaw, 20.0}, {kYaw, kRoll, 10.0}, {kRoll, kYaw, 20.0}}}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ServerMistakes, LeaningTurns,
    ::testing::Values(
        TiltRow{"TwentyPercentTooMuch",
                {{kPitch, kYaw, 24.0}, {kRoll, kYaw, 24.0}},
                1.2,
                "pitch,yaw,roll",
                "x,y,z",
                "times too much"},
        TiltRow{"TwentyPercentTooLittle",
                {{kPitch, kYaw, -24.0}},
                0.8,
                "pitch,yaw,roll",
                "x,y,z",
                "times too little"},
        TiltRow{"RadiansSentAsDegrees",
                {{kPitch, kYaw, 24.0}},
                1.0 / 57.29578,
                "pitch,yaw,roll",
                "x,y,z",
                "times too little: radians per second sent as degrees"},
        TiltRow{"DegreesTakenForRadians",
                {{kRoll, kYaw, 24.0}},
                57.29578,
                "pitch,yaw,roll",
                "x,y,z",
                "times too much: degrees per second converted"},
        // The lean is made up for through the mappings the guide found, whatever they are.
        TiltRow{"GyroYawAndRollSwapped", {{kPitch, kYaw, 24.0}}, 1.0, "pitch,roll,yaw"},
        TiltRow{
            "GyroYawInverted", {{kPitch, kYaw, 24.0}, {kRoll, kYaw, 24.0}}, 1.0, "pitch,-yaw,roll"},
        TiltRow{"GyroAxesRotated", {{kPitch, kYaw, 24.0}}, 1.0, "-yaw,roll,pitch"},
        TiltRow{"AccelYInverted", {{kRoll, kYaw, 24.0}}, 1.0, "pitch,yaw,roll", "x,-y,z"},
        TiltRow{"AccelXAndZSwapped", {{kPitch, kYaw, 24.0}}, 1.0, "pitch,yaw,roll", "z,y,x"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace nem
