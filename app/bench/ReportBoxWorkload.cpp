// A fixed workload of the report boxes for instruction counts (valgrind --tool=callgrind), where
// a loaded machine makes timings noisy: four boxes of the window's size and font, 300 ticks of
// live-looking DS4 reports, each tick's texts shown and the repaint they ask for carried out on
// the offscreen platform. No previews, no timers: every run does the same work.
#include "ReportTextBox.h"
#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

using namespace nem;

namespace {

// Slot s at tick n: moving sticks, pressures, motion and one finger on the touchpad.
std::string report(int slot, int tick) {
    char b[2048];
    double t = tick * 0.016 + slot;
    std::snprintf(
        b, sizeof b,
        "Pad %d\nType: DS4 State: CONNECTED PacketNum: %d Addr: 4C:B9:9B:2E:61:0%d USB Battery: "
        "HIGH\n"
        "TS: %.6f UPD: %7.3f DT: Min %6.3f Max %6.3f Avg %6.3f\n"
        "LS: X %+.2f Y %+.2f B %.2f \t RS: X %+.2f Y %+.2f B %.2f\n"
        "DPAD: U %.2f D %.2f L %.2f R %.2f \t SELECT: %.2f START: %.2f PS: %.2f\n"
        "X: %.2f O: %.2f S: %.2f T: %.2f \t L1: %.2f L2: %.2f \t R1: %.2f R2: %.2f\n"
        "Accel: X %+5.3f Y %+5.3f Z %+5.3f Gyro: P %+9.3f Y %+9.3f R %+9.3f\n"
        "Quaternion: %+5.3f %+5.3f %+5.3f %+5.3f Beta: %+5.3f\n"
        "T0 (1): 0x%02X %5u %5u\nT1 (0): 0x00     0     0\n"
        "Tracked 0: 0x%02X %5u %5u (%+5d %+5d)\nTracked 1: 0xFF     0     0 (   +0    +0)\n\n",
        slot, 1000 + tick * 4, slot, 12.5 + t, 250.0, 3.9 + 0.1 * std::sin(t), 4.1, 4.0,
        std::sin(t), std::cos(t), 0.0, std::sin(2 * t), std::cos(3 * t), 0.0,
        0.5 + 0.5 * std::sin(t), 0.5 + 0.5 * std::cos(t), 0.5 + 0.5 * std::sin(1.3 * t), 0.2, 0.0,
        0.0, 0.0, 0.5 + 0.5 * std::sin(0.7 * t), 0.5, 0.5 + 0.5 * std::cos(0.9 * t), 0.1, 0.0, 0.3,
        0.0, 0.7, 0.4 * std::sin(3 * t), -0.9 + 0.1 * std::cos(2 * t), 0.3 * std::cos(5 * t),
        120 * std::cos(3 * t), 80 * std::sin(2 * t), -60 * std::sin(5 * t), 0.1 * std::sin(t),
        0.2 * std::cos(t), 0.3 * std::sin(2 * t), 0.9, 0.1, 0x21, unsigned(tick * 7 % 1920), 400u,
        0x21, unsigned(tick * 7 % 1920), 400u, 7, 0);
    return b;
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget window;
    window.resize(871, 843);
    QPlainTextEdit boxes[4];
    std::string shown[4];
    for (int s = 0; s < 4; ++s) {
        QPlainTextEdit& box = boxes[s];
        box.setParent(&window);
        box.setGeometry(0, 130 + s * 175, 580, 170);
        QFont font;
        font.setFamily("Consolas");
        font.setStyleHint(QFont::Monospace);
        font.setStyleStrategy(QFont::PreferNoShaping);
        box.setFont(font);
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        prepareReportTextBox(box);
    }
    window.show();
    QCoreApplication::processEvents();
    for (int tick = 0; tick < 300; ++tick) {
        for (int s = 0; s < 4; ++s) {
            std::string text = report(s, tick);
            if (text != shown[s]) {
                showReportText(boxes[s], shown[s], text);
                shown[s] = text;
            }
        }
        QCoreApplication::sendPostedEvents(); // the repaint
    }
    std::printf("300 ticks of four report boxes\n");
}
