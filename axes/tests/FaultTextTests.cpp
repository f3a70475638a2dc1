#include "AxisWording.h"
#include "GuidedSessionGenerator.h"
#include "SignedPermutation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nem {
namespace {

TEST(SignedPermutation, TheFortyEightAreDistinctAndEachSurvivesItsText) {
    std::set<std::string> texts;
    for (int i = 0; i < SignedPermutation::kCount; ++i) {
        const SignedPermutation p = SignedPermutation::fromIndex(i);
        for (const AxisKind kind : {AxisKind::Gyro, AxisKind::Accel}) {
            const std::string text = p.toText(kind);
            const auto parsed = SignedPermutation::parse(text, kind);
            ASSERT_TRUE(parsed) << text;
            EXPECT_EQ(*parsed, p) << text;
        }
        texts.insert(p.toText(AxisKind::Gyro));
        EXPECT_EQ(p.physicalOf(p.apply({1.0, -2.0, 3.0})), (std::array<double, 3>{1.0, -2.0, 3.0}))
            << p.toText(AxisKind::Gyro);
    }
    EXPECT_EQ(texts.size(), 48u);
    EXPECT_TRUE(SignedPermutation::fromIndex(0).isIdentity());
}

TEST(SignedPermutation, TextReadsAsWhatEachReportedAxisCarries) {
    // "reported pitch carries pitch, reported yaw carries minus roll, reported roll carries yaw"
    const auto p = SignedPermutation::parse("pitch,-roll,yaw", AxisKind::Gyro);
    ASSERT_TRUE(p);
    // Physical pitch is 1, yaw 2 and roll 3. Reported yaw carries minus roll and so reads -3, and
    // reported roll carries yaw and reads 2.
    const auto reported = p->apply({1.0, 2.0, 3.0});
    EXPECT_EQ(reported, (std::array<double, 3>{1.0, -3.0, 2.0}));
    // This is the opposite direction: physical roll (2) is found on reported yaw (1), with a minus
    // sign.
    EXPECT_EQ(p->reportedOf(2), (SignedAxis{1, -1}));

    // Spaces, capitals and a leading plus are accepted on input, and toText drops them all again.
    const auto a = SignedPermutation::parse(" x, -Z ,+y", AxisKind::Accel);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->toText(AxisKind::Accel), "x,-z,y");
}

TEST(SignedPermutation, TextThatIsNotAPermutationIsRefused) {
    for (const char* bad : {"", "pitch,yaw", "pitch,yaw,roll,pitch", "pitch,pitch,roll", "x,y,z",
                            "pitch,,roll", "--pitch,yaw,roll", "pitch;yaw;roll"})
        EXPECT_FALSE(SignedPermutation::parse(bad, AxisKind::Gyro)) << bad;
    // Names belong to one kind, so text that is valid for the gyro is refused for the
    // accelerometer.
    EXPECT_FALSE(SignedPermutation::parse("pitch,yaw,roll", AxisKind::Accel));
}

TEST(AxisWording, EachMistakeOfAMappingIsNamedOnce) {
    // What each reported axis carries (the simulator's fault text), and what a server author reads.
    const struct {
        const char* mapping;
        AxisKind kind;
        std::vector<std::string> findings;
    } rows[] = {
        {"pitch,yaw,roll", AxisKind::Gyro, {}},
        {"pitch,roll,yaw", AxisKind::Gyro, {"gyro yaw and roll are swapped"}},
        {"-yaw,-pitch,-roll",
         AxisKind::Gyro,
         {"gyro pitch and yaw are swapped, each with the wrong sign",
          "gyro roll has the wrong sign"}},
        {"pitch,-roll,yaw",
         AxisKind::Gyro,
         {"gyro yaw and roll are swapped, gyro yaw with the wrong sign"}},
        {"x,y,-z", AxisKind::Accel, {"accel Z has the wrong sign"}},
        {"y,z,x",
         AxisKind::Accel,
         {"accel axes are rotated: accel X carries Y, accel Y carries Z, accel Z carries X"}},
    };
    for (const auto& row : rows) {
        const auto permutation = SignedPermutation::parse(row.mapping, row.kind);
        ASSERT_TRUE(permutation) << row.mapping;
        std::array<std::optional<SignedAxis>, 3> carried;
        for (int reported = 0; reported < 3; ++reported) {
            // apply() puts physical axis p on reported axis r: find which p lands on each r.
            for (int physical = 0; physical < 3; ++physical) {
                // For "y,z,x", physical y (1) lands on reported x (0), so carried[0] becomes axis
                // 1 with sign +1, which is worded "accel X carries Y". A permutation reaches each
                // reported axis once, so all three entries get filled.
                const SignedAxis lands = permutation->reportedOf(physical);
                if (lands.axis == reported)
                    carried[static_cast<std::size_t>(reported)] = SignedAxis{physical, lands.sign};
            }
        }
        EXPECT_EQ(describeMapping(row.kind, carried), row.findings) << row.mapping;
    }
}

TEST(FaultText, TimestampUnitsAreTheSimulatorsShortNames) {
    EXPECT_EQ(parseTimestampUnit("ms"), TimestampUnit::Milliseconds);
    EXPECT_EQ(parseTimestampUnit("ns"), TimestampUnit::Nanoseconds);
    EXPECT_EQ(parseTimestampUnit("us"), TimestampUnit::Microseconds);
    // Seconds are not an accepted unit, and the names are case-sensitive.
    EXPECT_FALSE(parseTimestampUnit("s"));
    EXPECT_FALSE(parseTimestampUnit("MS"));
}

} // namespace
} // namespace nem
