// The Motion plot window's own CPU, without the main window: four slots' reports at the
// simulator's default rates (250, 50 and 600 a second, the fourth slot at 250) handed to it as the
// main window does at each 16 ms tick, the window shown (drawing by its own timer) and hidden in
// turns. Prints the process's CPU per phase in percent of one core. Not a benchmark: run under a
// display, e.g. `xvfb-run -a build/bench/app/bench/plot_probe 20`.
//
//   plot_probe SECONDS_PER_PHASE [SPAN_SECONDS]
#include "LinkStatistics.h"
#include "MotionPlotWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace nem;

namespace {

double cpuSeconds() {
    std::timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: plot_probe SECONDS_PER_PHASE [SPAN_SECONDS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    MotionPlotWindow w({}, nullptr);
    w.resize(1000, 760);
    if (argc > 2)
        w.findChild<QSpinBox*>(QStringLiteral("spanBox"))->setValue(std::atoi(argv[2]));
    const int seconds = std::atoi(argv[1]);
    const std::int64_t periods[4] = {4000, 20000, 1667, 4000}; // 250, 50, 600, 250 Hz
    std::int64_t next[4];
    std::uint32_t n[4] = {};
    const std::int64_t start = linkClockNow();
    for (auto& x : next)
        x = start;
    auto feed = [&](std::int64_t until) {
        for (std::uint8_t s = 0; s < 4; ++s)
            for (; next[s] < until; next[s] += periods[s], ++n[s]) {
                PadReportData r{};
                r.slot = s;
                r.packetNumber = n[s];
                const float t = static_cast<float>(next[s] - start) * 1e-6f + static_cast<float>(s);
                r.accelX = std::sin(t);
                r.accelY = std::cos(t * 2);
                r.accelZ = 0.3f * std::sin(t * 5);
                r.gyroPitch = 50 * std::sin(t * 3);
                r.gyroYaw = 40 * std::cos(t);
                r.gyroRoll = 20 * std::sin(t * 7);
                w.addReport(r, next[s]);
            }
    };
    for (int round = 0; round < 4; ++round) {
        const bool shown = round % 2 == 1;
        if (shown)
            w.show();
        else
            w.hide();
        for (int i = 0; i < 50; ++i) {
            app.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double c0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < seconds * 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            feed(linkClockNow());
            app.processEvents(); // the window's own 16 ms timer runs refresh while shown
        }
        std::printf("%-6s %.2f %% of one core\n", shown ? "shown" : "hidden",
                    100.0 * (cpuSeconds() - c0) / (static_cast<double>(wall.elapsed()) * 1e-3));
        std::fflush(stdout);
    }
}
