// The slot report text without any widget: the exact lines of both views, the value scaling of
// sticks, pressures, buttons and timing, and reports carrying extreme floats.

#include "PadReportText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace nem;

namespace {

// Both slots hold the id 0xFF with zero positions and movements, which the DS4 raw view prints as
// "0xFF     0     0 (   +0    +0)". Tests that look at other parts of the text pass this in.
constexpr TrackedTouches noneTracked{{0xFF, 0xFF}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

// Starts from a zeroed report and fills in what a live pad would have, so a test changes just the
// fields it is about. The sticks need 127 because a zero byte would show as -1.00. Buttons,
// pressures and touches stay zero and print as 0.00.
PadReportData connectedReport(DeviceModel model, std::uint64_t timestamp) {
    PadReportData r{};
    r.slotState = SlotState::Connected;
    r.deviceModel = model;
    r.connectionType = ConnectionType::Usb;
    const std::uint8_t mac[6] = {0xAC, 0x12, 0x34, 0x56, 0x78, 0x9A};
    std::memcpy(r.macAddress, mac, sizeof mac);
    r.batteryStatus = BatteryStatus::High;
    r.motionTimestamp = timestamp;
    r.leftStickX = r.leftStickY = r.rightStickX = r.rightStickY = 127;
    return r;
}

// Stores the values as the report carries them: acceleration first, then pitch, yaw and roll
// rates. The raw view prints them unchanged, while the statistics view flips some signs.
void setMotion(PadReportData& r, float ax, float ay, float az, float gp, float gy, float gr) {
    r.accelX = ax;
    r.accelY = ay;
    r.accelZ = az;
    r.gyroPitch = gp;
    r.gyroYaw = gy;
    r.gyroRoll = gr;
}

// Splits at line breaks and keeps blank lines as empty strings, so "a\n\n" gives "a", "" and "".
// The result holds one string more than the text has line breaks, and the line counts asserted
// below include that extra one.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start)); // after the last line break: empty for a whole report
    return lines;
}

// A value in fixed notation through std::to_chars rather than printf, padded on the left to
// `width`, with a '+' in front of non-negative values when `plus` is set.
std::string fixed(double value, int precision, std::size_t width = 0, bool plus = true) {
    // The largest double has 309 digits before the point, so with a sign, the point and the few
    // decimals used here any finite value fits in 400 characters.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    // The plus sign is tested on the converted text, not on the number, so a small negative value
    // that rounds to "-0.000" keeps its minus and gets no second sign.
    const std::size_t sign = plus && buffer[0] != '-' ? 1 : 0;
    const std::size_t length = static_cast<std::size_t>(result.ptr - buffer) + sign;
    // The sign counts towards the width and the padding goes in front of it, as printf does: 12.5
    // with precision 3 and width 9 gives "  +12.500". Text longer than the width is kept whole,
    // and the comparison also stops the unsigned subtraction from wrapping.
    std::string text(length < width ? width - length : 0, ' ');
    if (sign != 0)
        text += '+';
    text.append(buffer, result.ptr);
    return text;
}

// Widening a float to double is exact and is also what happens to a float passed to printf, so
// both routes format the same number.
std::string fixed(float value, int precision, std::size_t width = 0, bool plus = true) {
    return fixed(static_cast<double>(value), precision, width, plus);
}

// --- exact texts ---------------------------------------------------------------------------

TEST(PadReportText, BeforeAnyReportTheZeroedReportShowsAsNoController) {
    // This motion state never receives an update, so the text has to come from its starting
    // values.
    MotionState motion;
    // Zero stick bytes give -1.00, not 0.00, since the centre is 127. With no period measured, the
    // average is 1/60 of a second, which gives 16.667 ms and a rate of 60.000, while minimum and
    // maximum stay 0. The model shown as NON gets no orientation or touch lines, so the blank line
    // follows the Accel line.
    EXPECT_EQ(padReportText(0, PadReportData{}, motion, false, noneTracked),
              "Pad 0\n"
              "Type: NON State: DISCONNECTED PacketNum: 0 Addr: 00:00:00:00:00:00 NONE Battery: "
              "NONE\n"
              "TS: 0.000000 UPD:  60.000 DT: Min  0.000 Max  0.000 Avg 16.667\n"
              "LS: X -1.00 Y -1.00 B 0.00 \t RS: X -1.00 Y -1.00 B 0.00\n"
              "DPAD: U 0.00 D 0.00 L 0.00 R 0.00 \t SELECT: 0.00 START: 0.00 PS: 0.00\n"
              "X: 0.00 O: 0.00 S: 0.00 T: 0.00 \t L1: 0.00 L2: 0.00 \t R1: 0.00 R2: 0.00\n"
              "Accel: X +0.000 Y +0.000 Z +0.000 Gyro: P    +0.000 Y    +0.000 R    +0.000\n"
              "\n");
    // The number in the first line follows the argument: the same default report gives "Pad 0"
    // above and "Pad 3" here.
    EXPECT_EQ(linesOf(padReportText(3, PadReportData{}, motion, false, noneTracked))[0], "Pad 3");
}

// One DS4 report with every button, pressure and touch field distinct from its neighbours.
PadReportData busyDs4Report() {
    // The timestamp is in microseconds and shows as 1.234567 seconds.
    PadReportData r = connectedReport(DeviceModel::DS4, 1234567);
    r.slot = 1;
    r.connectionType = ConnectionType::Bluetooth;
    r.batteryStatus = BatteryStatus::Charging;
    // The largest 32-bit value, which would show as -1 if it were printed as signed.
    r.packetNumber = 4294967295u;
    r.buttons1 = 0x0A; // L3 and Start
    r.buttons2 = 0xFF; // not shown anywhere
    r.homeButton = 0x01;
    r.leftStickX = 0;
    r.leftStickY = 255;
    r.rightStickX = 127;
    // An off-centre value that needs rounding: (64 - 127) / 127 is -0.496 and shows as -0.50.
    r.rightStickY = 64;
    // Pressures are shown divided by 255 with two decimals: 51 gives 0.20, 26 gives 0.102 and so
    // 0.10, and 242 gives 0.949 and so 0.95.
    r.analogDpadUp = 255;
    r.analogDpadDown = 51;
    r.analogDpadLeft = 102;
    r.analogDpadRight = 204;
    r.analogCross = 26;
    r.analogCircle = 77;
    r.analogSquare = 128;
    r.analogTriangle = 179;
    r.analogL1 = 13;
    r.analogL2 = 230;
    r.analogR1 = 38;
    r.analogR2 = 242;
    r.touches[0] = {1, 0x2A, 1919, 941};
    // A touch whose first field is 0 but whose id and position are not, to show that the raw view
    // prints the stored values of such a touch too.
    r.touches[1] = {0, 0x07, 12, 345};
    setMotion(r, 0.25f, -0.5f, 1.0f, 90.0f, -45.0f, 30.0f);
    return r;
}

// The first six lines of the busy report, which are the same in both views; the statistics flag
// changes what comes after them. Timing still shows the starting 60.000 and 16.667, since one
// report gives no period.
constexpr const char* busyDs4Head =
    "Pad 1\n"
    "Type: DS4 State: CONNECTED PacketNum: 4294967295 Addr: AC:12:34:56:78:9A BTD Battery: "
    "CHARGING\n"
    "TS: 1.234567 UPD:  60.000 DT: Min  0.000 Max  0.000 Avg 16.667\n"
    "LS: X -1.00 Y +1.00 B 1.00 \t RS: X +0.00 Y -0.50 B 0.00\n"
    "DPAD: U 1.00 D 0.20 L 0.40 R 0.80 \t SELECT: 0.00 START: 1.00 PS: 1.00\n"
    "X: 0.10 O: 0.30 S: 0.50 T: 0.70 \t L1: 0.05 L2: 0.90 \t R1: 0.15 R2: 0.95\n";

// After a single update the filter still holds the identity quaternion, 0 0 0 1, although the
// report carries tilt and rotation.
TEST(PadReportText, Ds4RawViewShowsTheReportTheStartPoseAndTheTouches) {
    MotionState motion;
    const PadReportData r = busyDs4Report();
    motion.update(r);
    // The tracked lines print this argument and not the report's touches. Slot 0 moved by +19 and
    // -11, which appear in the brackets, and slot 1 is empty with id 0xFF.
    const TrackedTouches tracked{{0x2A, 0xFF}, {1919, 0}, {941, 0}, {19, 0}, {-11, 0}};
    EXPECT_EQ(padReportText(1, r, motion, false, tracked),
              std::string(busyDs4Head) +
                  "Accel: X +0.250 Y -0.500 Z +1.000 Gyro: P   +90.000 Y   -45.000 R   +30.000\n"
                  "Quaternion: +0.000 +0.000 +0.000 +1.000 Beta: +10.000\n"
                  "T0 (1): 0x2A  1919   941\n"
                  "T1 (0): 0x07    12   345\n"
                  "Tracked 0: 0x2A  1919   941 (  +19   -11)\n"
                  "Tracked 1: 0xFF     0     0 (   +0    +0)\n"
                  "\n");
}

TEST(PadReportText, Ds4StatisticsViewAveragesAndThenRepeatsTheLastAveragingWithNoNewReport) {
    MotionState motion;
    const PadReportData r = busyDs4Report();
    motion.update(r);
    // Means of one report: x and z negated, the length and tilt of (0.25, -0.5, 1); rates in
    // degrees per second with pitch and yaw negated. The touches stay out of this view. A tick
    // without reports counts 0 and repeats the whole last averaging, change included.
    const std::string matrix = "+1.000 +0.000 +0.000 \n"
                               "+0.000 +1.000 +0.000 \n"
                               "+0.000 +0.000 +1.000\n";
    // The length is sqrt(0.0625 + 0.25 + 1) = 1.146, and the two tilt values come to 0.559 / 1.146
    // = 0.488 and 1 / 1.146 = 0.873, where 0.559 is the length of the x and y part. The angles are
    // still zero and the matrix is the identity. Making this text takes the averages out of the
    // motion state, so a call changes what the next one prints.
    EXPECT_EQ(padReportText(1, r, motion, true, noneTracked),
              std::string(busyDs4Head) +
                  "Acc(1): -0.250 -0.500 -1.000 (val: +1.146 spd: +1.146 vert: +0.488 +0.873)\n"
                  "Gyr(1):   -90.000   +45.000   +30.000 (angle:    +0.000    +0.000    +0.000)\n" +
                  matrix + "\n");
    // The same call with no update in between: the two counts drop from 1 to 0 and nothing else in
    // the text changes.
    EXPECT_EQ(padReportText(1, r, motion, true, noneTracked),
              std::string(busyDs4Head) +
                  "Acc(0): -0.250 -0.500 -1.000 (val: +1.146 spd: +1.146 vert: +0.488 +0.873)\n"
                  "Gyr(0):   -90.000   +45.000   +30.000 (angle:    +0.000    +0.000    +0.000)\n" +
                  matrix + "\n");
}

TEST(PadReportText, Ds3RawViewShowsTheEstimatorAnglesInDegreesAndNoTouches) {
    MotionState motion;
    PadReportData r = connectedReport(DeviceModel::DS3, 5000000);
    r.slot = 2;
    // The touch data is filled in on purpose: the expected text has no touch lines, so the model
    // decides whether they appear and not the data.
    r.touchButton = 1;
    r.touches[0] = {1, 0x10, 100, 200};
    setMotion(r, 0.125f, -0.75f, 0.5f, -3.0f, 12.5f, 0.0f);
    motion.update(r);
    double pitch = 0, yaw = 0, roll = 0;
    // The expected angles come from the same motion state, so the test checks their units, order
    // and widths, not the estimator's arithmetic.
    ASSERT_TRUE(motion.estimatorAngles(pitch, yaw, roll));
    // 180 divided by pi, as the estimator angles are in radians.
    const double toDegrees = 57.29577951308232;
    // Pitch is padded to 6 characters, but yaw and roll to 9, so an angle of 1.5 degrees would
    // read "+1.500" as pitch and "   +1.500" as yaw.
    EXPECT_EQ(padReportText(2, r, motion, false, noneTracked),
              "Pad 2\n"
              "Type: DS3 State: CONNECTED PacketNum: 0 Addr: AC:12:34:56:78:9A USB Battery: HIGH\n"
              "TS: 5.000000 UPD:  60.000 DT: Min  0.000 Max  0.000 Avg 16.667\n"
              "LS: X +0.00 Y +0.00 B 0.00 \t RS: X +0.00 Y +0.00 B 0.00\n"
              "DPAD: U 0.00 D 0.00 L 0.00 R 0.00 \t SELECT: 0.00 START: 0.00 PS: 0.00\n"
              "X: 0.00 O: 0.00 S: 0.00 T: 0.00 \t L1: 0.00 L2: 0.00 \t R1: 0.00 R2: 0.00\n"
              "Accel: X +0.125 Y -0.750 Z +0.500 Gyro: P    -3.000 Y   +12.500 R    +0.000\n"
              "Orientation: Pitch " +
                  fixed(pitch * toDegrees, 3, 6) + " Yaw " + fixed(yaw * toDegrees, 3, 9) +
                  " Roll " + fixed(roll * toDegrees, 3, 9) + "\n\n");
}

TEST(PadReportText, OtherModelsShowNeitherOrientationNorTouches) {
    // Model bytes other than DS3 and DS4: 0 prints as NON, 3 as GEN, and 7 lies beyond the named
    // ones.
    for (const int model : {0, 3, 7}) {
        MotionState motion;
        PadReportData r = connectedReport(static_cast<DeviceModel>(model), 1000);
        r.touches[0] = {1, 0x10, 100, 200};
        motion.update(r);
        const std::vector<std::string> lines =
            linesOf(padReportText(0, r, motion, false, noneTracked));
        // Seven lines up to Accel, the closing blank line, and the empty string after the last
        // line break.
        ASSERT_EQ(lines.size(), 9u) << model;
        EXPECT_EQ(lines[6].rfind("Accel: ", 0), 0u) << model;
        EXPECT_EQ(lines[7], "") << model;
    }
}

// --- motion lines against the motion state -----------------------------------------------

struct MotionCase {
    const char* name;
    // Model and view together choose the layout: the statistics view has the same lines for both
    // models, while the raw view ends in an orientation line for DS3 and in a quaternion and touch
    // lines for DS4.
    DeviceModel model;
    bool statistics;
};

class MotionLines : public ::testing::TestWithParam<MotionCase> {};

// A controller turning and shaking, with jittered sample periods, so every printed motion value
// differs from the others and a value in the wrong place shows.
PadReportData movingReport(DeviceModel model, int i) {
    // Microseconds. The added 0, 700 or 1400 repeats every three reports, so DS4 periods run 4700,
    // 4700, 2600 and DS3 periods 10700, 10700, 8600. Minimum, maximum and mean therefore differ,
    // and since 1400 is below either base period the timestamps always rise.
    const std::uint64_t period = model == DeviceModel::DS3 ? 10000 : 4000;
    const auto n = static_cast<std::uint64_t>(i);
    PadReportData r = connectedReport(model, 2000000 + n * period + (n % 3) * 700);
    const float t = static_cast<float>(i) * 0.07f;
    setMotion(r, 0.3f + 0.01f * t, -0.8f - 0.02f * t, 0.4f - 0.03f * t, 40.0f + 3.0f * t,
              -25.0f + 2.0f * t, 70.0f - 5.0f * t);
    return r;
}

TEST_P(MotionLines, CarryTheMotionStateValuesInOrder) {
    const MotionCase& c = GetParam();
    // Two motion states get the same reports. Text from the first must match values read from the
    // second, because the statistics view takes the averages and reading them from the same object
    // afterwards would find a count of 0.
    MotionState motion, twin;
    PadReportData r{};
    for (int i = 0; i < 40; ++i) {
        r = movingReport(c.model, i);
        motion.update(r);
        twin.update(r);
    }
    const std::vector<std::string> lines =
        linesOf(padReportText(0, r, motion, c.statistics, noneTracked));

    const PeriodStatistics periods = twin.periodStatistics();
    // With a count of 0 the mean would be the starting 1/60 second and the timing line would not
    // be tested against measured periods.
    ASSERT_GT(periods.count, 0u);
    // The periods are in seconds: the inverse of the mean is the rate per second, and times 1000
    // gives milliseconds. The timestamp goes from microseconds to seconds as a double, since a
    // float could not hold six decimals of it. These values carry no plus sign.
    EXPECT_EQ(lines[2],
              "TS: " + fixed(static_cast<double>(r.motionTimestamp) * 0.000001, 6, 0, false) +
                  " UPD: " + fixed(1.0f / periods.mean, 3, 7, false) + " DT: Min " +
                  fixed(periods.minimum * 1000.0f, 3, 6, false) + " Max " +
                  fixed(periods.maximum * 1000.0f, 3, 6, false) + " Avg " +
                  fixed(periods.mean * 1000.0f, 3, 6, false));

    if (c.statistics) {
        MotionAverages a{};
        const std::uint32_t n = twin.takeAverages(a);
        // All 40 updates are still waiting, since nothing has taken averages from the twin before
        // this.
        EXPECT_EQ(n, 40u);
        EXPECT_EQ(lines[6], "Acc(40): " + fixed(a.accelX, 3, 5) + " " + fixed(a.accelY, 3, 5) +
                                " " + fixed(a.accelZ, 3, 5) + " (val: " + fixed(a.magnitude, 3, 5) +
                                " spd: " + fixed(a.magnitudeChange, 3, 5) +
                                " vert: " + fixed(a.tiltHorizontal, 3, 5) + " " +
                                fixed(a.tiltVertical, 3, 5) + ")");
        float p = 0, y = 0, rr = 0;
        twin.integratedAngles(p, y, rr, true);
        // Both rates and integrated angles are held in whole turns, so times 360 gives degrees: a
        // quarter turn would show as "  +90.000".
        EXPECT_EQ(lines[7], "Gyr(40): " + fixed(a.pitchRate * 360.0f, 3, 9) + " " +
                                fixed(a.yawRate * 360.0f, 3, 9) + " " +
                                fixed(a.rollRate * 360.0f, 3, 9) +
                                " (angle: " + fixed(p * 360.0f, 3, 9) + " " +
                                fixed(y * 360.0f, 3, 9) + " " + fixed(rr * 360.0f, 3, 9) + ")");
        const D3DMATRIX d = twin.displayMatrix();
        // The view shows the upper left 3 by 3 part of the matrix and leaves out its fourth row
        // and column.
        for (int row = 0; row < 3; ++row) {
            std::string expected;
            for (int column = 0; column < 3; ++column) {
                if (column > 0)
                    expected += ' ';
                expected += fixed(d.m[row][column], 3, 5);
            }
            // The first two rows end in a space before the line break and the third does not, as
            // in the exact text of the statistics test above.
            if (row < 2)
                expected += " ";
            EXPECT_EQ(lines[static_cast<std::size_t>(8 + row)], expected) << "row " << row;
        }
        // Six common lines, Acc and Gyr, three matrix rows, the blank line and the empty rest.
        ASSERT_EQ(lines.size(), 13u);
    } else if (c.model == DeviceModel::DS3) {
        double pitch = 0, yaw = 0, roll = 0;
        ASSERT_TRUE(twin.estimatorAngles(pitch, yaw, roll));
        const double toDegrees = 57.29577951308232;
        EXPECT_EQ(lines[7], "Orientation: Pitch " + fixed(pitch * toDegrees, 3, 6) + " Yaw " +
                                fixed(yaw * toDegrees, 3, 9) + " Roll " +
                                fixed(roll * toDegrees, 3, 9));
        // Six common lines, Accel, the orientation, the blank line and the empty rest.
        ASSERT_EQ(lines.size(), 10u);
    } else {
        float x = 0, y = 0, z = 0, w = 0, beta = 0;
        ASSERT_TRUE(twin.filterQuaternion(x, y, z, w, beta));
        EXPECT_EQ(lines[7], "Quaternion: " + fixed(x, 3, 5) + " " + fixed(y, 3, 5) + " " +
                                fixed(z, 3, 5) + " " + fixed(w, 3, 5) +
                                " Beta: " + fixed(beta, 3, 5));
        // Four more than for DS3, for the two touches and the two tracked slots.
        ASSERT_EQ(lines.size(), 14u);
    }
}

// The case name becomes the end of the test name, as in "Ds3Raw". GoogleTest needs these names to
// be unique within the suite and made of letters, digits and underscores, which also holds for the
// name fields of the tables below.
INSTANTIATE_TEST_SUITE_P(Views, MotionLines,
                         ::testing::Values(MotionCase{"Ds3Raw", DeviceModel::DS3, false},
                                           MotionCase{"Ds3Statistics", DeviceModel::DS3, true},
                                           MotionCase{"Ds4Raw", DeviceModel::DS4, false},
                                           MotionCase{"Ds4Statistics", DeviceModel::DS4, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- scaling of the report's bytes --------------------------------------------------------

struct ByteCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set)(PadReportData&);
    std::size_t line; // 3: sticks, 4: d-pad and buttons, 5: face and shoulder pressures
    const char* expected;
};

// Each row changes a few bytes of an otherwise centred and released report and gives the whole
// line, so a value that lands in a neighbour's place shows as well. Sticks scale as (byte - 127) /
// 127: 254 gives exactly 1, and 255 would give 1.008, printed as +1.01, without the limit.
const ByteCase byteCases[] = {
    {"StickZeroIsFullDeflectionLeft", [](PadReportData& r) { r.leftStickX = 0; }, 3,
     "LS: X -1.00 Y +0.00 B 0.00 \t RS: X +0.00 Y +0.00 B 0.00"},
    {"StickCentreIsZero", [](PadReportData& r) { r.leftStickY = 127; }, 3,
     "LS: X +0.00 Y +0.00 B 0.00 \t RS: X +0.00 Y +0.00 B 0.00"},
    {"Stick255IsLimitedToOne", [](PadReportData& r) { r.rightStickX = 255; }, 3,
     "LS: X +0.00 Y +0.00 B 0.00 \t RS: X +1.00 Y +0.00 B 0.00"},
    {"Stick254IsFullDeflectionRight", [](PadReportData& r) { r.rightStickY = 254; }, 3,
     "LS: X +0.00 Y +0.00 B 0.00 \t RS: X +0.00 Y +1.00 B 0.00"},
    {"StickOneStepFromEachSide",
     [](PadReportData& r) {
         // One step is 1/127: byte 1 gives -126/127 = -0.992, and byte 128 gives 0.008, which
         // rounds up to +0.01.
         r.leftStickX = 1;
         r.leftStickY = 128;
     },
     3, "LS: X -0.99 Y +0.01 B 0.00 \t RS: X +0.00 Y +0.00 B 0.00"},
    {"StickButtonsAreBitsOneAndTwo", [](PadReportData& r) { r.buttons1 = 0x06; }, 3,
     "LS: X +0.00 Y +0.00 B 1.00 \t RS: X +0.00 Y +0.00 B 1.00"},
    {"SelectStartAndPsAreBitsZeroThreeAndHome",
     [](PadReportData& r) {
         r.buttons1 = 0x09;
         r.homeButton = 0x01;
     },
     4, "DPAD: U 0.00 D 0.00 L 0.00 R 0.00 \t SELECT: 1.00 START: 1.00 PS: 1.00"},
    {"OtherButtonBitsShowNothing",
     [](PadReportData& r) {
         // These are the bits left over: the upper half of the first button byte, the whole second
         // byte, and the home byte without its lowest bit. A home byte tested as merely non-zero
         // would show PS as 1.00.
         r.buttons1 = 0xF0;
         r.buttons2 = 0xFF;
         r.homeButton = 0xFE;
     },
     4, "DPAD: U 0.00 D 0.00 L 0.00 R 0.00 \t SELECT: 0.00 START: 0.00 PS: 0.00"},
    {"DpadPressuresInTheirOwnOrder",
     [](PadReportData& r) {
         r.analogDpadUp = 255;
         r.analogDpadDown = 128;
         // The two sides of a rounding step: 1/255 is 0.0039 and shows as 0.00, while 2/255 is
         // 0.0078 and shows as 0.01.
         r.analogDpadLeft = 1;
         r.analogDpadRight = 2;
     },
     4, "DPAD: U 1.00 D 0.50 L 0.00 R 0.01 \t SELECT: 0.00 START: 0.00 PS: 0.00"},
    {"FacePressuresInTheirOwnOrder",
     [](PadReportData& r) {
         // Falling values, each with its own printed result, so two swapped fields cannot give the
         // same line.
         r.analogCross = 255;
         r.analogCircle = 204;
         r.analogSquare = 153;
         r.analogTriangle = 102;
         r.analogL1 = 51;
         r.analogL2 = 26;
         r.analogR1 = 13;
         r.analogR2 = 3;
     },
     5, "X: 1.00 O: 0.80 S: 0.60 T: 0.40 \t L1: 0.20 L2: 0.10 \t R1: 0.05 R2: 0.01"},
};

class ReportBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ReportBytes, ShowScaledInTheirPlace) {
    MotionState motion;
    PadReportData r = connectedReport(DeviceModel::DS3, 1000);
    GetParam().set(r);
    EXPECT_EQ(linesOf(padReportText(0, r, motion, false, noneTracked))[GetParam().line],
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportBytes, ::testing::ValuesIn(byteCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PadReportText, StickScalingCoversEveryByte) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int v = 0; v < 256; ++v) {
        const float s = stickDeflection(static_cast<std::uint8_t>(v));
        EXPECT_GE(s, -1.0f);
        EXPECT_LE(s, 1.0f);
        if (v > 0) {
            // Not strictly greater, because 254 and 255 both give 1.
            EXPECT_GE(s, stickDeflection(static_cast<std::uint8_t>(v - 1)));
        }
    }
    EXPECT_EQ(stickDeflection(127), 0.0f);
}

// The fields are plain bytes, so a row can also hold values that have no enumerator.
struct HeaderCase {
    const char* name;
    std::uint8_t state, model, connection, battery;
    const char* expected;
};

// The rows pin down where the names end: state 3, model 4, connection 3 and battery 6 each lie one
// past the highest ordinary value named in the rows before them. Battery codes also have a
// separate high group, where 0xEF is CHARGED and 0xED already falls outside and reads UNKNOWN.
const HeaderCase headerCases[] = {
    {"Reserved", 1, 3, 0, 1,
     "Type: GEN State: RESERVED PacketNum: 7 Addr: AC:12:34:56:78:9A NONE Battery: DYING"},
    {"UsbLow", 2, 1, 1, 2,
     "Type: DS3 State: CONNECTED PacketNum: 7 Addr: AC:12:34:56:78:9A USB Battery: LOW"},
    {"BluetoothMedium", 2, 2, 2, 3,
     "Type: DS4 State: CONNECTED PacketNum: 7 Addr: AC:12:34:56:78:9A BTD Battery: MED"},
    {"Full", 2, 2, 2, 5,
     "Type: DS4 State: CONNECTED PacketNum: 7 Addr: AC:12:34:56:78:9A BTD Battery: FULL"},
    {"Charged", 2, 2, 1, 0xEF,
     "Type: DS4 State: CONNECTED PacketNum: 7 Addr: AC:12:34:56:78:9A USB Battery: CHARGED"},
    {"ValuesWithoutAName", 3, 4, 3, 6,
     "Type: UNK State: UNKNOWN PacketNum: 7 Addr: AC:12:34:56:78:9A UNK Battery: UNKNOWN"},
    {"TopValuesWithoutAName", 255, 255, 255, 255,
     "Type: UNK State: UNKNOWN PacketNum: 7 Addr: AC:12:34:56:78:9A UNK Battery: UNKNOWN"},
    {"BetweenTheChargingCodes", 2, 2, 1, 0xED,
     "Type: DS4 State: CONNECTED PacketNum: 7 Addr: AC:12:34:56:78:9A USB Battery: UNKNOWN"},
};

class ReportHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ReportHeader, NamesEachEnumeratedByte) {
    const HeaderCase& c = GetParam();
    MotionState motion;
    PadReportData r = connectedReport(static_cast<DeviceModel>(c.model), 1000);
    // Replaces what connectedReport set, so the table's bytes reach the text.
    r.slotState = static_cast<SlotState>(c.state);
    r.connectionType = static_cast<ConnectionType>(c.connection);
    r.batteryStatus = static_cast<BatteryStatus>(c.battery);
    r.packetNumber = 7;
    EXPECT_EQ(linesOf(padReportText(0, r, motion, false, noneTracked))[1], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportHeader, ::testing::ValuesIn(headerCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct TimingCase {
    const char* name;
    std::vector<std::uint64_t> timestamps; // microseconds
    const char* expected;
};

class ReportTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(ReportTiming, ShowsRateAndPeriodsInMilliseconds) {
    MotionState motion;
    PadReportData r{};
    // Every timestamp is one update, and the report left after the loop is the last one, whose
    // timestamp the TS field shows.
    for (const std::uint64_t timestamp : GetParam().timestamps) {
        r = connectedReport(DeviceModel::DS4, timestamp);
        motion.update(r);
    }
    EXPECT_EQ(linesOf(padReportText(0, r, motion, false, noneTracked))[2], GetParam().expected);
}

// MixedPeriods has periods of 4 and 8 ms: the mean is 6 ms and the rate 1 / 0.006 = 166.667. In
// the slow case "900.000" has seven characters in a field of six, so the field grows and nothing
// is cut. The largest 64-bit timestamp is 18446744073709.551615 seconds, but doubles of that size
// lie 1/256 apart, so the nearest one, ending in 141/256, prints as .550781.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportTiming,
    ::testing::Values(
        TimingCase{"OneReportHasNoPeriodYet",
                   {4000},
                   "TS: 0.004000 UPD:  60.000 DT: Min  0.000 Max  0.000 Avg 16.667"},
        TimingCase{"SteadyFourMilliseconds",
                   {4000, 8000, 12000, 16000},
                   "TS: 0.016000 UPD: 250.000 DT: Min  4.000 Max  4.000 Avg  4.000"},
        TimingCase{"MixedPeriods",
                   {1000000, 1004000, 1012000},
                   "TS: 1.012000 UPD: 166.667 DT: Min  4.000 Max  8.000 Avg  6.000"},
        TimingCase{"SlowRateOverflowsTheWidth",
                   {1000, 901000},
                   "TS: 0.901000 UPD:   1.111 DT: Min 900.000 Max 900.000 Avg 900.000"},
        // Two reports with one timestamp: a zero period and so no finite rate.
        TimingCase{"RepeatedTimestamp",
                   {5000, 5000},
                   "TS: 0.005000 UPD:     inf DT: Min  0.000 Max  0.000 Avg  0.000"},
        TimingCase{"LargestTimestamp",
                   {18446744073709551615u},
                   "TS: 18446744073709.550781 UPD:  60.000 DT: Min  0.000 Max  0.000 Avg 16.667"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- extreme floats ------------------------------------------------------------------------

struct ExtremeCase {
    const char* name;
    float value;
    const char* narrow; // as "%+5.3f" prints it
    const char* wide;   // as "%+9.3f" prints it
};

// The largest floats print 39 digits before the point, 44 characters with sign and decimals, far
// beyond either field width. Infinities and NaNs have no decimals and are padded with spaces,
// keeping their sign. The subnormal is far below the third decimal and prints as +0.000.
const ExtremeCase extremeCases[] = {
    {"Huge", 3.4e38f, "+339999995214436424907732413799364296704.000",
     "+339999995214436424907732413799364296704.000"},
    {"NegativeHuge", -3.4e38f, "-339999995214436424907732413799364296704.000",
     "-339999995214436424907732413799364296704.000"},
    {"Largest", std::numeric_limits<float>::max(), "+340282346638528859811704183484516925440.000",
     "+340282346638528859811704183484516925440.000"},
    {"Infinite", std::numeric_limits<float>::infinity(), " +inf", "     +inf"},
    {"NegativeInfinite", -std::numeric_limits<float>::infinity(), " -inf", "     -inf"},
    {"NaN", std::numeric_limits<float>::quiet_NaN(), " +nan", "     +nan"},
    {"NegativeNaN", -std::numeric_limits<float>::quiet_NaN(), " -nan", "     -nan"},
    {"Subnormal", std::numeric_limits<float>::denorm_min(), "+0.000", "   +0.000"},
};

struct ExtremeParams {
    ExtremeCase value;
    DeviceModel model;
    bool statistics;
};

class ExtremeFloats : public ::testing::TestWithParam<ExtremeParams> {};

TEST_P(ExtremeFloats, EveryFloatFieldPrintsInFullAndTheTextKeepsItsShape) {
    const ExtremeParams& p = GetParam();
    MotionState motion;
    PadReportData r = connectedReport(p.model, 1000);
    // One ordinary report first, so the motion state starts from finite values before the extreme
    // ones arrive.
    setMotion(r, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    motion.update(r);
    // Several corrupt reports in a row, so the motion state has worked on them too.
    for (std::uint64_t i = 1; i <= 3; ++i) {
        // Steps of 4 ms keep the timing regular, so the extreme values enter through the motion
        // fields alone.
        r.motionTimestamp = 1000 + i * 4000;
        const float v = p.value.value;
        setMotion(r, v, v, v, v, v, v);
        r.touches[0] = {1, 0x01, 5, 6};
        motion.update(r);
    }
    const std::string text = padReportText(0, r, motion, p.statistics, noneTracked);
    const std::vector<std::string> lines = linesOf(text);
    // Holds for both views: however long the values get, the text still ends with its closing line
    // break and is not cut off.
    ASSERT_EQ(text.back(), '\n');

    if (!p.statistics) {
        const std::string n = p.value.narrow, w = p.value.wide;
        // All six motion fields carry the same value, so the line holds the narrow form three
        // times and the wide form three times.
        EXPECT_EQ(lines[6], "Accel: X " + n + " Y " + n + " Z " + n + " Gyro: P " + w + " Y " + w +
                                " R " + w);
        const std::size_t expectedLines = p.model == DeviceModel::DS4 ? 14 : 10;
        ASSERT_EQ(lines.size(), expectedLines);
        // Just the label is checked, since what the filter or estimator makes of such input is not
        // fixed here.
        EXPECT_EQ(lines[7].rfind(p.model == DeviceModel::DS4 ? "Quaternion: " : "Orientation: ", 0),
                  0u);
    } else {
        ASSERT_EQ(lines.size(), 13u);
        // The count is 4, one ordinary report and three extreme ones. Checking the start and the
        // closing bracket shows that the line is complete without fixing what averages of
        // infinities or NaNs look like.
        EXPECT_EQ(lines[6].rfind("Acc(4): ", 0), 0u) << lines[6];
        EXPECT_EQ(lines[6].back(), ')') << lines[6];
        EXPECT_EQ(lines[7].rfind("Gyr(4): ", 0), 0u) << lines[7];
        EXPECT_EQ(lines[7].back(), ')') << lines[7];
        // Each matrix row holds its three values whatever they are.
        for (std::size_t row = 8; row < 11; ++row) {
            std::size_t values = 0;
            for (std::size_t at = 0; at < lines[row].size(); ++at) {
                const char c = lines[row][at];
                // A value begins with a sign at the start of the row or after a space. Counting
                // signs works where splitting at spaces would not, because " +inf" brings its own
                // padding and two of the rows end in a space.
                if ((c == '+' || c == '-') && (at == 0 || lines[row][at - 1] == ' '))
                    ++values;
            }
            EXPECT_EQ(values, 3u) << lines[row];
        }
    }
}

// Combines each of the 8 values with both models and both views, 32 cases in all.
std::vector<ExtremeParams> extremeParams() {
    std::vector<ExtremeParams> all;
    for (const ExtremeCase& value : extremeCases)
        for (const DeviceModel model : {DeviceModel::DS3, DeviceModel::DS4})
            for (const bool statistics : {false, true})
                all.push_back({value, model, statistics});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Table, ExtremeFloats, ::testing::ValuesIn(extremeParams()),
                         [](const auto& row) {
                             // The value's name repeats across four cases, so model and view are
                             // appended to keep the names unique, as in "HugeDs4Statistics".
                             return std::string(row.param.value.name) +
                                    (row.param.model == DeviceModel::DS3 ? "Ds3" : "Ds4") +
                                    (row.param.statistics ? "Statistics" : "Raw");
                         });

} // namespace
