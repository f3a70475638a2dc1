#include "MotionPlotSample.h"

#include <cmath>
#include <limits>

namespace nem {

const std::array<PlotSeriesName, kPlotSeriesCount> kPlotSeriesNames = {{
    {"Accelerometer X", "g", "accel_x (g)"},
    {"Accelerometer Y", "g", "accel_y (g)"},
    {"Accelerometer Z", "g", "accel_z (g)"},
    {"Accelerometer |a|", "g", "accel_magnitude (g)"},
    {"Gyroscope pitch", "deg/s", "gyro_pitch (deg/s)"},
    {"Gyroscope yaw", "deg/s", "gyro_yaw (deg/s)"},
    {"Gyroscope roll", "deg/s", "gyro_roll (deg/s)"},
    {"Time between reports", "ms", "report_interval (ms)"},
}};

PlotSample plotSample(const PadReportData& report, std::int64_t arrival,
                      std::int64_t previousArrival) {
    PlotSample sample{};
    sample.arrival = arrival;
    sample.motionTimestamp = report.motionTimestamp;
    sample.packetNumber = report.packetNumber;
    const float x = report.accelX;
    const float y = report.accelY;
    const float z = report.accelZ;
    sample.values = {
        x,
        y,
        z,
        std::sqrt(x * x + y * y + z * z),
        report.gyroPitch,
        report.gyroYaw,
        report.gyroRoll,
        previousArrival < 0
            ? std::numeric_limits<float>::quiet_NaN()
            : static_cast<float>(static_cast<double>(arrival - previousArrival) * 1e-3)};
    return sample;
}

} // namespace nem
