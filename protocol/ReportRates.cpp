/*
 * Takes the upper bound from the model alone, the lower from the connection alone.
 */
#include "ReportRates.h"

namespace nem {

ReportRateRange plausibleReportRate(DeviceModel model, ConnectionType connection) {
    const double high = model == DeviceModel::DS3 ? 500.0 : 1100.0;
    const double low = connection == ConnectionType::Bluetooth ? 10.0 : 20.0;
    return {low, high};
}

} // namespace nem
