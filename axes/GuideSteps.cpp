#include "GuideSteps.h"

namespace nem {

const std::array<GuideStep, kGuideStepCount>& guideSteps() {
    static constexpr std::array<GuideStep, kGuideStepCount> kSteps = {{
        {"flat", "Lay the controller flat, face up, and hold it still", GuidePose::Flat,
         GuidePose::Flat, std::nullopt},
        {"front-up",
         "Tilt the front up until it stands on its grips, face toward you, and hold it still",
         GuidePose::Flat, GuidePose::FrontUp,
         GuideTurn{0, +1, "tilting the front up", true, "the front went down, not up"}},
        {"flat-from-front", "Tilt it back down flat, face up, and hold it still",
         GuidePose::FrontUp, GuidePose::Flat,
         GuideTurn{0, -1, "tilting the front down", true, "the front went up, not down"}},
        {"left-side", "Roll it onto its left side, right side up, and hold it still",
         GuidePose::Flat, GuidePose::LeftSide,
         GuideTurn{2, +1, "rolling left", true, "it rolled right, not left"}},
        {"flat-from-side", "Roll it back flat, face up, and hold it still", GuidePose::LeftSide,
         GuidePose::Flat, GuideTurn{2, -1, "rolling right", true, "it rolled left, not right"}},
        {"turn-left", "Keep it flat and turn it a quarter turn to the left, then hold it still",
         GuidePose::Flat, GuidePose::Flat,
         GuideTurn{1, +1, "turning left", false, "it turned right, not left"}},
        {"turn-right",
         "Keep it flat and turn it a quarter turn back to the right, then hold it still",
         GuidePose::Flat, GuidePose::Flat,
         GuideTurn{1, -1, "turning right", false, "it turned left, not right"}},
    }};
    return kSteps;
}

std::array<double, 3> expectedAccel(GuidePose pose) {
    switch (pose) {
    case GuidePose::Flat:
        return {0.0, -1.0, 0.0};
    case GuidePose::FrontUp:
        // With the front up, the up direction is -z in the body; the reading negates y and z,
        // which gives +1 here.
        return {0.0, 0.0, 1.0};
    case GuidePose::LeftSide:
        return {1.0, 0.0, 0.0};
    }
    return {};
}

std::string_view poseDescription(GuidePose pose) {
    switch (pose) {
    case GuidePose::Flat:
        return "lying flat, face up";
    case GuidePose::FrontUp:
        return "standing on its grips, face toward you";
    case GuidePose::LeftSide:
        return "on its left side, right side up";
    }
    return {};
}

} // namespace nem
