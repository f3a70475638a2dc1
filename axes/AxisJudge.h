#pragma once
// Reads the verdict out of what the guide gathered: the accelerometer's mapping from the rest
// poses, the gyroscope's from the turns, their scales, and the timestamps' unit.

#include "AxisVerdict.h"
#include "GuideEvidence.h"

namespace nem {

AxisVerdict judgeAxes(const GuideEvidence& evidence);

} // namespace nem
