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
    }
    EXPECT_EQ(texts.size(), 48u);
    EXPECT_TRUE(SignedPermutation::fromIndex(0).isIdentity());
}

TEST(SignedPermutation, TextReadsAsWhatEachReportedAxisCarries) {
    // "reported pitch carries pitch, reported yaw carries minus roll, reported roll carries yaw"
    const auto p = SignedPermutation::parse("pitch,-roll,yaw", AxisKind::Gyro);
    ASSERT_TRUE(p);
    const auto reported = p->apply({1.0, 2.0, 3.0});
    EXPECT_EQ(reported, (std::array<double, 3>{1.0, -3.0, 2.0}));
    EXPECT_EQ(p->reportedOf(2), (SignedAxis{1, -1}));

    const auto a = SignedPermutation::parse(" x, -Z ,+y", AxisKind::Accel);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->toText(AxisKind::Accel), "x,-z,y");
}

TEST(SignedPermutation, TextThatIsNotAPermutationIsRefused) {
    for (const char* bad : {"", "pitch,yaw", "pitch,yaw,roll,pitch", "pitch,pitch,roll", "x,y,z",
                            "pitch,,roll", "--pitch,yaw,roll", "pitch;yaw;roll"})
        EXPECT_FALSE(SignedPermutation::parse(bad, AxisKind::Gyro)) << bad;
    EXPECT_FALSE(SignedPermutation::parse("pitch,yaw,roll", AxisKind::Accel));
}

TEST(FaultText, TimestampUnitsAreTheSimulatorsShortNames) {
    EXPECT_EQ(parseTimestampUnit("ms"), TimestampUnit::Milliseconds);
    EXPECT_EQ(parseTimestampUnit("ns"), TimestampUnit::Nanoseconds);
    EXPECT_EQ(parseTimestampUnit("us"), TimestampUnit::Microseconds);
    EXPECT_FALSE(parseTimestampUnit("s"));
    EXPECT_FALSE(parseTimestampUnit("MS"));
}

} // namespace
} // namespace nem
