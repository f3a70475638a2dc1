#pragma once
// The report rates a controller plausibly sends at, by model and connection: what a rate is
// judged against wherever one is shown or checked.

#include "PadRecords.h"

namespace nem {

struct ReportRateRange {
    double low;  // Hz
    double high; // Hz
};

// A DS3 reports at most 500 times a second, others up to 1100; over Bluetooth from 10 a second,
// otherwise from 20.
ReportRateRange plausibleReportRate(DeviceModel model, ConnectionType connection);

inline bool isPlausibleReportRate(double perSecond, const ReportRateRange& range) {
    return perSecond >= range.low && perSecond <= range.high;
}

} // namespace nem
