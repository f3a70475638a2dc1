// The window live against a server, measured from inside: per slot, how long reports take from
// their arrival (the kernel's stamp) to the first presented frame of the slot's preview that shows
// them, with the program's CPU use and context switches over the same time. Not a test: it prints
// figures. Run it on the platform to be measured (under Xvfb: varnel-latency.sh).
//
//   latency_probe PORT [SECONDS=20]     (the server on 127.0.0.1, every data slot asked for)

#include "LinkHealthWindow.h"
#include "PadMetaTypes.h"
#include "VarnelWindow.h"

#include <QApplication>
#include <QTest>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace nem;

namespace {

// Context switches of every thread of this process so far, voluntary and involuntary.
long long contextSwitches() {
    long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return total;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: latency_probe PORT [SECONDS]\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;

    VarnelWindow::setApplicationAttributes();
    QApplication application(argc, argv);
    registerPadMetaTypes();
    VarnelWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "latency_probe: the window was not shown\n");
        return 1;
    }
    window.setServer(0x7F000001, port);
    window.setDataSlots({true, true, true, true});
    window.onStartClicked();
    QTest::qWait(3000); // reports flowing in every slot, start-up done
    // A new run: the figures from here on.
    window.onStopClicked();
    window.onStartClicked();

    const double cpuBefore = cpuSeconds();
    const long long switchesBefore = contextSwitches();
    const auto started = std::chrono::steady_clock::now();
    QTest::qWait(seconds * 1000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = cpuSeconds() - cpuBefore;
    const long long switches = contextSwitches() - switchesBefore;
    const LinkHealthSample sample = window.linkHealthSample();
    window.onStopClicked();

    std::printf("%d s live: program %.1f %% of one core, %.0f context switches a second\n", seconds,
                100.0 * cpu / wall, static_cast<double>(switches) / wall);
    for (std::size_t slot = 0; slot < sample.latency.size(); ++slot) {
        const LatencySummary& latency = sample.latency[slot];
        std::printf("slot %zu: %llu reports received, %llu shown; arrival to screen: median "
                    "%.1f ms, 99th percentile %.1f ms\n",
                    slot, static_cast<unsigned long long>(sample.link.perSlot[slot].received),
                    static_cast<unsigned long long>(latency.count),
                    static_cast<double>(latency.median) * 1e-3,
                    static_cast<double>(latency.highPercentile) * 1e-3);
    }
    return 0;
}
