#pragma once
// The fixed sequence of the motion-axes guide: rest poses and quarter turns chosen so that every
// axis of the accelerometer and the gyroscope is seen once on its own, with its sign and scale.
//
// Physical axes of the controller (those the window's preview is drawn with): x points to the
// controller's right, y out of its face (up while it lies flat), z along its length toward the
// player. Turns are right-handed about these axes: pitch about x (front up is +), yaw about y
// (turning left is +), roll about z (rolling left, right side up, is +).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nem {

enum class GuidePose { Flat, FrontUp, LeftSide };

struct GuideTurn {
    int axis;                  // 0 pitch, 1 yaw, 2 roll
    int sign;                  // +1 or -1
    std::string_view action;   // "turning left": how findings name the turn
    bool tiltsGravity;         // false for turns about the vertical
    std::string_view otherWay; // "the front went down, not up": the turn made the other way
};

struct GuideStep {
    std::string_view name;        // short, stable: "front-up"
    std::string_view instruction; // one line for the person holding the controller
    GuidePose startPose;
    GuidePose endPose;
    std::optional<GuideTurn> turn; // none for the first step
};

inline constexpr std::size_t kGuideStepCount = 7;
const std::array<GuideStep, kGuideStepCount>& guideSteps();

// The accelerometer a correct server reports at rest in the pose, in g.
std::array<double, 3> expectedAccel(GuidePose pose);
// "lying flat, face up"
std::string_view poseDescription(GuidePose pose);

// A person's quarter turn about the vertical, as the guide asks for it.
inline constexpr double kNominalTurnDegrees = 90.0;

} // namespace nem
