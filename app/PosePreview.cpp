#include "PosePreview.h"

#include "GuideSteps.h"
#include "MotionState.h"
#include "PadRecords.h"
#include "Rotation.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace nem {

namespace {

constexpr double kReportPeriod = 0.004;              // seconds: a DS4's 250 reports a second
constexpr double kRadian = std::numbers::pi / 180.0; // radians per degree

struct BodyTurn {
    int axis; // 0 pitch (front up +), 1 yaw (turning left +), 2 roll (rolling left +)
    double degrees;
};

std::vector<BodyTurn> turnsInto(PreviewPose pose) {
    switch (pose) {
    case PreviewPose::Flat:
        return {};
    case PreviewPose::FrontUp:
        return {{0, 90.0}};
    case PreviewPose::FrontDown:
        return {{0, -90.0}};
    case PreviewPose::LeftSide:
        return {{2, 90.0}};
    case PreviewPose::RightSide:
        return {{2, -90.0}};
    case PreviewPose::FaceDown:
        return {{2, 90.0}, {2, 90.0}};
    case PreviewPose::TurnedLeft:
        return {{1, 90.0}};
    }
    return {};
}

// A controller with exact sensors, moved in steady turns about its own axes, reporting to the
// motion analysis as a server with every axis right would.
class ExactController {
public:
    explicit ExactController(MotionState& motion_) : motion(motion_) {}

    void hold(double seconds) { move({1, 0.0}, seconds); }
    void turn(const BodyTurn& turn, double seconds) { move(turn, seconds); }

private:
    void move(const BodyTurn& turn, double seconds) {
        const auto count = static_cast<int>(std::lround(seconds / kReportPeriod));
        const double step = turn.degrees * kRadian / count; // radians per report
        for (int i = 0; i < count; ++i) {
            Vector3d rotation{0.0, 0.0, 0.0};
            rotation[static_cast<std::size_t>(turn.axis)] = step;
            // The accelerometer reads the up direction seen from the controller as (x, -y, -z).
            const Vector3d up = attitude.conjugate().rotate({0.0, 1.0, 0.0});
            PadReportData report{};
            report.slotState = SlotState::Connected;
            report.deviceModel = DeviceModel::DS4;
            report.connectionType = ConnectionType::Usb;
            report.packetNumber = ++packetNumber;
            report.motionTimestamp = timestamp;
            report.accelX = static_cast<float>(up[0]);
            report.accelY = static_cast<float>(-up[1]);
            report.accelZ = static_cast<float>(-up[2]);
            const float rate = static_cast<float>(step / kReportPeriod / kRadian);
            report.gyroPitch = turn.axis == 0 ? rate : 0.0f;
            report.gyroYaw = turn.axis == 1 ? rate : 0.0f;
            report.gyroRoll = turn.axis == 2 ? rate : 0.0f;
            motion.update(report);
            attitude = (attitude * Rotation::fromVector(rotation)).normalized();
            timestamp += static_cast<std::uint64_t>(kReportPeriod * 1e6);
        }
    }

    MotionState& motion;
    Rotation attitude;                   // body to world, world y up
    std::uint64_t timestamp = 1'000'000; // microseconds
    std::uint32_t packetNumber = 0;
};

} // namespace

const std::array<PreviewPoseInfo, kPreviewPoseCount>& previewPoses() {
    static constexpr std::array<PreviewPoseInfo, kPreviewPoseCount> kPoses = {{
        {PreviewPose::Flat, "flat", "lying flat, face up"},
        {PreviewPose::FrontUp, "front-up", "standing on its grips, face toward you (front up)"},
        {PreviewPose::FrontDown, "front-down", "standing on its front edge (front down)"},
        {PreviewPose::LeftSide, "left-side", "on its left side, right side up"},
        {PreviewPose::RightSide, "right-side", "on its right side, left side up"},
        {PreviewPose::FaceDown, "face-down", "lying face down"},
        {PreviewPose::TurnedLeft, "turned-left", "lying flat, turned a quarter turn left"},
    }};
    return kPoses;
}

const PreviewPoseInfo& previewPoseInfo(PreviewPose pose) {
    return previewPoses()[static_cast<std::size_t>(pose)];
}

PreviewPose guideStepPose(std::size_t step) {
    if (step >= kGuideStepCount)
        return PreviewPose::Flat;
    const GuideStep& guideStep = guideSteps()[step];
    switch (guideStep.endPose) {
    case GuidePose::FrontUp:
        return PreviewPose::FrontUp;
    case GuidePose::LeftSide:
        return PreviewPose::LeftSide;
    case GuidePose::Flat:
        break;
    }
    // Lying flat after the turn to the left, the controller points where that turn left it.
    const bool turnedLeft =
        guideStep.turn && !guideStep.turn->tiltsGravity && guideStep.turn->sign > 0;
    return turnedLeft ? PreviewPose::TurnedLeft : PreviewPose::Flat;
}

D3DMATRIX previewMatrixInPose(PreviewPose pose) {
    MotionState motion;
    ExactController controller(motion);
    // Long enough for the orientation filter to settle before and after each turn.
    controller.hold(2.0);
    for (const BodyTurn& turn : turnsInto(pose)) {
        controller.turn(turn, 1.0);
        controller.hold(2.0);
    }
    return motion.previewMatrix();
}

} // namespace nem
