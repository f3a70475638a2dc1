// Touch tracking without any widget: a table of report sequences, each row checked for the dots
// of its last report and both entries afterwards (ids, last positions, movements).

#include "TouchTracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace nem;

namespace {

// The id an entry is expected to hold while it follows no finger. The rows use it as the sign of a
// free entry, because a freed entry keeps its old position and movement.
constexpr std::uint8_t kFree = TouchTracker::kNoTouch;

// The report's two contacts, index 0 then 1.
struct Contacts {
    TouchContact first;
    TouchContact second;
};

// Id 0 here is no finger's id: with the active flag at 0, the contact must be passed over whatever
// its id says.
constexpr TouchContact up{0, 0, 0, 0}; // no finger in this place
constexpr TouchContact down(std::uint8_t id, std::uint16_t x, std::uint16_t y) {
    return {1, id, x, y};
}
// Same id and position as a touching finger with the flag cleared, so a row can show that the flag
// alone ends the tracking.
constexpr TouchContact lifted(std::uint8_t id, std::uint16_t x, std::uint16_t y) {
    return {0, id, x, y};
}

// Everything not set here is zero from the value-initialisation, so the rows differ in their
// contacts and nothing else.
PadReportData reportWith(const Contacts& contacts) {
    PadReportData r{};
    r.slotState = SlotState::Connected;
    r.deviceModel = DeviceModel::DS4;
    r.touches[0] = contacts.first;
    r.touches[1] = contacts.second;
    return r;
}

// Repeats the scaling in float on purpose, since the dots are compared exactly. The largest
// position used, 1919 by 941, gives about 0.9995 by 0.9989, just below 1.
TouchTracker::Dot dotAt(std::uint16_t x, std::uint16_t y) {
    return {static_cast<float>(x) / 1920.0f, static_cast<float>(y) / 942.0f};
}

// `after` is filled in the order ids, last x, last y, x movement, y movement, each with entry 0
// before entry 1. A finger going from (100, 200) to (130, 190) thus leaves {130, 0}, {190, 0},
// {30, 0}, {-10, 0}.
struct TrackingCase {
    std::string name;
    std::vector<Contacts> reports; // fed in order; the dots checked are the last report's
    std::array<std::optional<TouchTracker::Dot>, 2> dots;
    TrackedTouches after;
};

// An empty `{}` for the dots means none for either entry. A finger gets a dot from its second
// report on: the first one stores id and position with zero movement. Entries follow ids, not
// places in the report, so fingers 7 and 9 keep entries 0 and 1 when the report swaps them.
const std::vector<TrackingCase> trackingCases = {
    {"NothingTouched", {{up, up}}, {}, {{kFree, kFree}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {"ContactAppearsWithoutDot",
     {{down(7, 100, 200), up}},
     {},
     {{7, kFree}, {100, 0}, {200, 0}, {0, 0}, {0, 0}}},
    {"ContactMovesWithDotAndDelta",
     {{down(7, 100, 200), up}, {down(7, 130, 190), up}},
     {dotAt(130, 190), std::nullopt},
     {{7, kFree}, {130, 0}, {190, 0}, {30, 0}, {-10, 0}}},
    {"ContactFoundInTheOtherPlace",
     {{down(7, 100, 200), up}, {up, down(7, 1919, 941)}},
     {dotAt(1919, 941), std::nullopt},
     {{7, kFree}, {1919, 0}, {941, 0}, {1819, 0}, {741, 0}}},
    {"LiftFreesTheEntryWithoutDot",
     {{down(7, 100, 200), up}, {down(7, 110, 210), up}, {lifted(7, 120, 220), up}},
     {},
     {{kFree, kFree}, {110, 0}, {210, 0}, {10, 0}, {10, 0}}},
    {"ContactGoneFreesTheEntry",
     {{down(7, 100, 200), up}, {up, up}},
     {},
     {{kFree, kFree}, {100, 0}, {200, 0}, {0, 0}, {0, 0}}},
    {"IdChangePicksUpTheNewContactWithoutDot",
     {{down(7, 100, 200), up}, {down(8, 300, 400), up}},
     {},
     {{8, kFree}, {300, 0}, {400, 0}, {0, 0}, {0, 0}}},
    {"BothContactsTwoEntries",
     {{down(7, 100, 200), down(9, 500, 600)}},
     {},
     {{7, 9}, {100, 500}, {200, 600}, {0, 0}, {0, 0}}},
    {"BothContactsMoveTwoDots",
     {{down(7, 100, 200), down(9, 500, 600)}, {down(9, 505, 590), down(7, 90, 210)}},
     {dotAt(90, 210), dotAt(505, 590)},
     {{7, 9}, {90, 505}, {210, 590}, {-10, 5}, {10, -10}}},
    {"InactiveContactNotPickedUp",
     {{lifted(7, 100, 200), up}},
     {},
     {{kFree, kFree}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {"InactiveFirstActiveSecond",
     {{lifted(7, 100, 200), down(9, 500, 600)}},
     {},
     {{9, kFree}, {500, 0}, {600, 0}, {0, 0}, {0, 0}}},
    {"SameIdTwiceOnlyEntryZero",
     {{down(7, 100, 200), down(7, 500, 600)}},
     {},
     {{7, kFree}, {100, 0}, {200, 0}, {0, 0}, {0, 0}}},
    {"FreedEntryZeroTakesANewContactBesideEntryOne",
     {{down(7, 100, 200), down(9, 500, 600)}, {down(4, 50, 60), down(9, 510, 600)}},
     {std::nullopt, dotAt(510, 600)},
     {{4, 9}, {50, 510}, {60, 600}, {0, 10}, {0, 0}}},
    {"LiftAndNewContactInOneReport",
     {{down(7, 100, 200), up}, {lifted(7, 100, 200), down(9, 700, 800)}},
     {},
     {{9, kFree}, {700, 0}, {800, 0}, {0, 0}, {0, 0}}},
};

class Tracking : public ::testing::TestWithParam<TrackingCase> {};

TEST_P(Tracking, DotsAndEntries) {
    const TrackingCase& c = GetParam();
    // A new tracker for each row, so no entry is left over from another one.
    TouchTracker tracker;
    TouchTracker::Dots dots;
    for (const Contacts& contacts : c.reports)
        dots = tracker.follow(reportWith(contacts));

    for (std::size_t k = 0; k < dots.size(); ++k) {
        // Must be an ASSERT: the lines below dereference both optionals, and stopping here keeps
        // them from reading an empty one.
        ASSERT_EQ(dots[k].has_value(), c.dots[k].has_value()) << "entry " << k;
        if (dots[k]) {
            EXPECT_EQ(dots[k]->x, c.dots[k]->x) << "entry " << k;
            EXPECT_EQ(dots[k]->y, c.dots[k]->y) << "entry " << k;
        }
    }
    const TrackedTouches& got = tracker.tracked();
    EXPECT_EQ(got.ids, c.after.ids);
    EXPECT_EQ(got.lastX, c.after.lastX);
    EXPECT_EQ(got.lastY, c.after.lastY);
    EXPECT_EQ(got.deltaX, c.after.deltaX);
    EXPECT_EQ(got.deltaY, c.after.deltaY);
}

// GoogleTest builds the test name from this, so row names must be unique and hold only letters,
// digits and underscores.
std::string rowName(const ::testing::TestParamInfo<TrackingCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Tracking, ::testing::ValuesIn(trackingCases), rowName);

} // namespace
