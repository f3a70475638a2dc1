#pragma once
// Between the protocol's report and the motion-axes check's view of it: the motion fields as sent,
// the controller's identity, and the arrival time the caller measured. The window and the monitor
// both take their samples from here, so a session gets the same verdict from either.

#include "AxisSample.h"
#include "PadRecords.h"

#include <cstdint>

namespace nem {

// arrivalSeconds: when the report reached the caller, any fixed origin. The sample's model is
// the gyroscopes the controller has: 1 for a DS3 (yaw only), 2 (all three) for any other byte,
// no model and generic included, as the motion state reads them too.
AxisSample axisSampleOf(const PadReportData& report, double arrivalSeconds);

// A connected controller's report for the slot carrying the sample's motion fields and identity;
// every other field is zero. The model maps 1 to DS3 and anything else to DS4.
PadReportData reportOf(const AxisSample& sample, std::uint8_t slot, std::uint32_t packetNumber);

} // namespace nem
