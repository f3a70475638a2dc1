/*
 * Checks the plausible report-rate range of each listed model and connection, and that both ends
 * of a range count as inside it.
 */
#include "ReportRates.h"

#include <gtest/gtest.h>

using namespace nem;

namespace {

TEST(PlausibleReportRate, DependsOnModelAndConnection) {
    struct Row {
        DeviceModel model;
        ConnectionType connection;
        double low;  // Hz
        double high; // Hz
    };
    for (const Row& row : {Row{DeviceModel::DS4, ConnectionType::Usb, 20, 1100},
                           Row{DeviceModel::DS4, ConnectionType::Bluetooth, 10, 1100},
                           Row{DeviceModel::DS3, ConnectionType::Usb, 20, 500},
                           Row{DeviceModel::DS3, ConnectionType::Bluetooth, 10, 500}}) {
        const ReportRateRange range = plausibleReportRate(row.model, row.connection);
        // Exact comparison works because these limits are whole numbers, which a double holds
        // exactly.
        EXPECT_EQ(range.low, row.low);
        EXPECT_EQ(range.high, row.high);
        EXPECT_TRUE(isPlausibleReportRate(row.low, range));
        EXPECT_TRUE(isPlausibleReportRate(row.high, range));
        // Just outside: for 20 to 1100 Hz, 19.9 and 1100.1 must fail.
        EXPECT_FALSE(isPlausibleReportRate(row.low - 0.1, range));
        EXPECT_FALSE(isPlausibleReportRate(row.high + 0.1, range));
    }
}

} // namespace
