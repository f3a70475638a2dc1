#pragma once
// The poses the motion-axes guide and its documentation picture, and what the slot preview shows
// for each: the orientation the window's motion analysis arrives at when a server that maps every
// axis right streams a controller turned from lying flat into the pose. That is the picture a
// person compares with while holding the controller.

#include "D3DMatrix.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace nem {

enum class PreviewPose { Flat, FrontUp, FrontDown, LeftSide, RightSide, FaceDown, TurnedLeft };

struct PreviewPoseInfo {
    PreviewPose pose;
    std::string_view name;        // "front-up": stable, for file names
    std::string_view description; // "standing on its grips, face toward you"
};

inline constexpr std::size_t kPreviewPoseCount = 7;
const std::array<PreviewPoseInfo, kPreviewPoseCount>& previewPoses();
const PreviewPoseInfo& previewPoseInfo(PreviewPose pose);

// The pose that step `step` of the guide (0-based) asks for; lying flat once the guide is done.
PreviewPose guideStepPose(std::size_t step);

// The preview's rotation for a controller held in the pose: exact reports of a controller lying
// flat, turned into the pose and held there, fed through the slot's motion analysis.
D3DMATRIX previewMatrixInPose(PreviewPose pose);

} // namespace nem
