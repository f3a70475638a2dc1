#include "PadReportText.h"

#include "MacAddressText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace nem {

namespace {

#if defined(__MINGW32__)
// mingw-w64's own C99 printf (__USE_MINGW_ANSI_STDIO), not the system's, which lacks %zu.
#define NEM_PRINTF_FORMAT(formatIndex, firstArgument)                                              \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define NEM_PRINTF_FORMAT(formatIndex, firstArgument)                                              \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define NEM_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Appends one printf-style line. Report floats come off the network, and a float near 3.4e38
// prints with about forty digits, so a line that does not fit the stack buffer is formatted a
// second time straight into the string at its full length.
NEM_PRINTF_FORMAT(2, 3) void appendFormat(std::string& text, const char* format, ...) {
    char buffer[256];
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The first vsnprintf uses up its argument list, so a second pass needs a copy made
    // beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // A negative length means a formatting error; nothing is appended then.
    if (length > 0) {
        const auto size = static_cast<std::size_t>(length);
        // The length leaves out the terminating zero, so 255 characters still fit the buffer and
        // 256 take the other branch.
        if (size < sizeof buffer) {
            text.append(buffer, size);
        } else {
            // With 100 characters present and a line of 300, the string grows to 401, the zero
            // lands at index 400, and the last resize cuts it off to leave 400.
            const std::size_t start = text.size();
            text.resize(start + size + 1); // room for the terminating zero vsnprintf writes
            std::vsnprintf(text.data() + start, size + 1, format, again);
            text.resize(start + size);
        }
    }
    va_end(again);
}

#undef NEM_PRINTF_FORMAT

// Maps 0..255 to 0..1, dividing in single precision before widening: 128 gives about 0.502,
// printed as 0.50.
double pressure(std::uint8_t value) {
    return static_cast<double>(static_cast<float>(value) / 255.0f);
}

// Gives a digital button the same 0.00 or 1.00 look as the analog ones. A buttons1 of 0x0A has
// bits 1 and 3 set, so the left stick button and START print 1.00.
double bit(std::uint8_t value, int index) {
    return ((value >> index) & 1) != 0 ? 1.0 : 0.0;
}

double wide(float value) {
    return static_cast<double>(value);
}

// The leading newline of the format ends the heading line that padReportText leaves open.
// Timestamps go from microseconds to seconds and periods from seconds to milliseconds: a mean of
// 0.004 prints as UPD 250.000 and Avg 4.000.
void appendTiming(std::string& t, const PadReportData& r, const MotionState& m) {
    const PeriodStatistics periods = m.periodStatistics();
    appendFormat(t, "\nTS: %.6f UPD: %7.3f DT: Min %6.3f Max %6.3f Avg %6.3f\n",
                 static_cast<double>(r.motionTimestamp) * 0.000001, wide(1.0f / periods.mean),
                 wide(periods.minimum * 1000.0f), wide(periods.maximum * 1000.0f),
                 wide(periods.mean * 1000.0f));
}

void appendButtons(std::string& t, const PadReportData& r) {
    appendFormat(t, "LS: X %+.2f Y %+.2f B %.2f \t RS: X %+.2f Y %+.2f B %.2f\n",
                 wide(stickDeflection(r.leftStickX)), wide(stickDeflection(r.leftStickY)),
                 bit(r.buttons1, 1), wide(stickDeflection(r.rightStickX)),
                 wide(stickDeflection(r.rightStickY)), bit(r.buttons1, 2));
    appendFormat(t, "DPAD: U %.2f D %.2f L %.2f R %.2f \t SELECT: %.2f START: %.2f PS: %.2f\n",
                 pressure(r.analogDpadUp), pressure(r.analogDpadDown), pressure(r.analogDpadLeft),
                 pressure(r.analogDpadRight), bit(r.buttons1, 0), bit(r.buttons1, 3),
                 bit(r.homeButton, 0));
    appendFormat(t, "X: %.2f O: %.2f S: %.2f T: %.2f \t L1: %.2f L2: %.2f \t R1: %.2f R2: %.2f\n",
                 pressure(r.analogCross), pressure(r.analogCircle), pressure(r.analogSquare),
                 pressure(r.analogTriangle), pressure(r.analogL1), pressure(r.analogL2),
                 pressure(r.analogR1), pressure(r.analogR2));
}

// Needs a non-const motion state, because taking the averages restarts their window. They are
// therefore taken once, and the same count n labels both the Acc and the Gyr line.
void appendMotionStatistics(std::string& t, MotionState& m) {
    MotionAverages a{};
    const std::uint32_t n = m.takeAverages(a);
    appendFormat(t, "Acc(%u): %+5.3f %+5.3f %+5.3f (val: %+5.3f spd: %+5.3f vert: %+5.3f %+5.3f)\n",
                 n, wide(a.accelX), wide(a.accelY), wide(a.accelZ), wide(a.magnitude),
                 wide(a.magnitudeChange), wide(a.tiltHorizontal), wide(a.tiltVertical));

    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    m.integratedAngles(pitch, yaw, roll, true);
    // Turns to degrees, multiplied in single precision.
    appendFormat(t, "Gyr(%u): %+9.3f %+9.3f %+9.3f (angle: %+9.3f %+9.3f %+9.3f)\n", n,
                 wide(a.pitchRate * 360.0f), wide(a.yawRate * 360.0f), wide(a.rollRate * 360.0f),
                 wide(pitch * 360.0f), wide(yaw * 360.0f), wide(roll * 360.0f));

    // Only the upper left three by three part is printed, one matrix row per line.
    const D3DMATRIX d = m.displayMatrix();
    appendFormat(t, "%+5.3f %+5.3f %+5.3f \n%+5.3f %+5.3f %+5.3f \n%+5.3f %+5.3f %+5.3f\n",
                 wide(d.m[0][0]), wide(d.m[0][1]), wide(d.m[0][2]), wide(d.m[1][0]),
                 wide(d.m[1][1]), wide(d.m[1][2]), wide(d.m[2][0]), wide(d.m[2][1]),
                 wide(d.m[2][2]));
}

// Adds one line that depends on the model: estimator angles for a DS3, the filter quaternion for a
// DS4, and nothing for other models.
void appendRawMotion(std::string& t, const PadReportData& r, const MotionState& m) {
    appendFormat(t, "Accel: X %+5.3f Y %+5.3f Z %+5.3f Gyro: P %+9.3f Y %+9.3f R %+9.3f\n",
                 wide(r.accelX), wide(r.accelY), wide(r.accelZ), wide(r.gyroPitch), wide(r.gyroYaw),
                 wide(r.gyroRoll));
    if (r.deviceModel == DeviceModel::DS3) {
        double pitch = 0.0, yaw = 0.0, roll = 0.0;
        m.estimatorAngles(pitch, yaw, roll);
        // The estimator's angles are in radians, so 1.5708 prints as about 90 degrees.
        constexpr double degreesPerRadian = 57.29577951308232;
        appendFormat(t, "Orientation: Pitch %+6.3f Yaw %+9.3f Roll %+9.3f\n",
                     pitch * degreesPerRadian, yaw * degreesPerRadian, roll * degreesPerRadian);
    } else if (r.deviceModel == DeviceModel::DS4) {
        float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f, beta = 1.0f;
        m.filterQuaternion(x, y, z, w, beta);
        appendFormat(t, "Quaternion: %+5.3f %+5.3f %+5.3f %+5.3f Beta: %+5.3f\n", wide(x), wide(y),
                     wide(z), wide(w), wide(beta));
    }
}

// Prints the two contacts as the report has them, then the tracker's two entries with their
// movement. The braces widen the small integers to what %u, %X and %d expect, and refuse to
// compile if a field's type no longer fits.
void appendTouches(std::string& t, const PadReportData& r, const TrackedTouches& tracked) {
    for (int j = 0; j < 2; ++j) {
        const TouchContact& contact = r.touches[j];
        appendFormat(t, "T%d (%d): 0x%02X %5u %5u\n", j, contact.active != 0 ? 1 : 0,
                     unsigned{contact.id}, unsigned{contact.x}, unsigned{contact.y});
    }
    for (std::size_t k = 0; k < 2; ++k) {
        appendFormat(t, "Tracked %d: 0x%02X %5u %5u (%+5d %+5d)\n", static_cast<int>(k),
                     unsigned{tracked.ids[k]}, unsigned{tracked.lastX[k]},
                     unsigned{tracked.lastY[k]}, int{tracked.deltaX[k]}, int{tracked.deltaY[k]});
    }
}

} // namespace

// The byte 127 is the centre, which leaves one more step above it than below: 255 works out as
// 256/254, about 1.008, and the clamp brings it back to 1.
float stickDeflection(std::uint8_t value) {
    const float deflection = (2.0f * static_cast<float>(value) - 254.0f) / 254.0f;
    return std::clamp(deflection, -1.0f, 1.0f);
}

std::string padReportText(std::size_t slot, const PadReportData& report, MotionState& motion,
                          bool showMotionStats, const TrackedTouches& tracked) {
    const PadReportData& r = report;
    std::string t;
    // A DS4 raw report with ordinary values runs to about 700 characters.
    t.reserve(1024);

    appendFormat(t, "Pad %zu\n", slot);
    t += "Type: ";
    t += reportTextName(r.deviceModel);
    t += " State: ";
    t += reportTextName(r.slotState);
    appendFormat(t, " PacketNum: %u", unsigned{r.packetNumber});
    t += " Addr: ";
    t += nem::macAddressChars(r.macAddress).data();
    t += reportTextName(r.connectionType);
    t += " Battery: ";
    t += reportTextName(r.batteryStatus);

    appendTiming(t, r, motion);
    appendButtons(t, r);

    if (showMotionStats)
        appendMotionStatistics(t, motion);
    else
        appendRawMotion(t, r, motion);

    if (r.deviceModel == DeviceModel::DS4 && !showMotionStats)
        appendTouches(t, r, tracked);

    t += '\n';
    return t;
}

} // namespace nem
