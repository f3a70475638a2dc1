// Measures how the window copes when a server sends far more reports than the GUI thread can
// handle: resident memory, reports handled and dropped by the window, how often its 16 ms report
// timer still gets to run, and how long a Stop click waits. Not a test: it prints figures.
//
//   app_flood_probe [seconds=10] [gui-cost-us=0] [reports-per-second=40000, 0: unpaced]
//
// gui-cost-us adds that much busy work to every report the window handles, standing in for a
// slower machine or a busier desktop: it is spent in a direct connection to the touchpad dot
// that the window emits for each flood report, which carries one finger on the touchpad.

#include "LoopbackPeer.h"
#include "PadMetaTypes.h"
#include "VarnelWindow.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace nem;

namespace {

using Clock = std::chrono::steady_clock;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

void busyFor(std::chrono::microseconds cost) {
    const auto until = Clock::now() + cost;
    while (Clock::now() < until) {
    }
}

ReportRing::SlotCounts totalOf(const ReportRing::Counts& counts) {
    ReportRing::SlotCounts total;
    for (const ReportRing::SlotCounts& slot : counts) {
        total.offered += slot.offered;
        total.dropped += slot.dropped;
        total.handled += slot.handled;
    }
    return total;
}

} // namespace

int main(int argc, char* argv[]) {
    registerPadMetaTypes();
    VarnelWindow::setApplicationAttributes();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::chrono::microseconds cost(argc > 2 ? std::atoi(argv[2]) : 0);
    const std::uint64_t rate = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 40'000;

    LoopbackPeer server;
    VarnelWindow window;
    WindowForm form(window);
    QObject context;
    QObject::connect(
        &window, &VarnelWindow::makeTouchpadDot, &context,
        [cost](QRgb, float, float) {
            if (cost.count() > 0)
                busyFor(cost);
        },
        Qt::DirectConnection);

    // The window's own report timer, counted where it fires.
    QTimer* reportTimer = reportTimerOf(window);
    if (reportTimer == nullptr) {
        std::fprintf(stderr, "the window has no report timer\n");
        return 1;
    }
    std::atomic<std::uint64_t> ticks{0};
    QElapsedTimer sinceTick;
    std::int64_t worstGapMs = 0;
    QObject::connect(reportTimer, &QTimer::timeout, &context, [&] {
        if (sinceTick.isValid())
            worstGapMs = std::max<std::int64_t>(worstGapMs, sinceTick.elapsed());
        sinceTick.start();
        ++ticks;
    });

    form.portSpinBox->setValue(server.port());
    form.dataPorts[0]->setChecked(true);
    window.show();
    const long rssBefore = residentKiB();
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !server.requests().empty(); }, 5000)) {
        std::fprintf(stderr, "the client never reached the server\n");
        return 1;
    }
    PadReportData flood = makeReport(0, 2, 0, Mac{1, 2, 3, 4, 5, 6});
    flood.touches[0] = {1, 7, 960, 471};
    server.startFlood(flood, 1'000'000'000, std::chrono::seconds(seconds), rate);

    std::printf("gui cost per report: %lld us, flood of %llu reports/s for %d s\n",
                static_cast<long long>(cost.count()), static_cast<unsigned long long>(rate),
                seconds);
    std::printf("%6s %10s %10s %10s %10s %8s %9s %8s\n", "t[s]", "sent", "accepted", "handled",
                "dropped", "waiting", "rss[MiB]", "ticks/s");
    // Samples come from a thread of their own: a flooded GUI thread may not get to run timers.
    std::atomic<bool> sampling{true};
    std::atomic<long> rssAfterFirstSecond{-1};
    std::atomic<long> peakRssLater{0};
    std::atomic<std::uint64_t> fewestTicks{~std::uint64_t{0}};
    std::thread sampler([&] {
        const auto start = Clock::now();
        std::uint64_t ticksBefore = ticks;
        auto next = start;
        int second = 0;
        while (sampling) {
            next += std::chrono::seconds(1);
            while (sampling && Clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++second;
            const long rss = residentKiB();
            if (second == 1)
                rssAfterFirstSecond = rss;
            else
                peakRssLater = std::max(peakRssLater.load(), rss);
            const ReportRing::SlotCounts total = totalOf(window.viewerCounts());
            const std::uint64_t tickCount = ticks - ticksBefore;
            if (server.flooding() && second > 1)
                fewestTicks = std::min(fewestTicks.load(), tickCount);
            std::printf(
                "%6.1f %10llu %10llu %10llu %10llu %8llu %9.1f %8llu\n",
                std::chrono::duration<double>(Clock::now() - start).count(),
                static_cast<unsigned long long>(server.floodSent()),
                static_cast<unsigned long long>(total.offered),
                static_cast<unsigned long long>(total.handled),
                static_cast<unsigned long long>(total.dropped),
                static_cast<unsigned long long>(total.offered - total.dropped - total.handled),
                static_cast<double>(rss) / 1024.0, static_cast<unsigned long long>(tickCount));
            std::fflush(stdout);
            ticksBefore = ticks;
        }
    });
    // Stop is clicked while the flood is still on, as a user would, through a posted event that
    // waits behind whatever the GUI thread has queued.
    QTest::qWait(std::max(0, seconds * 1000 - 500));
    const auto stopPosted = Clock::now();
    Clock::time_point stopDone;
    QMetaObject::invokeMethod(
        &window,
        [&] {
            QTest::mouseClick(form.stopButton, Qt::LeftButton);
            stopDone = Clock::now();
        },
        Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return form.startButton->isEnabled(); }, 60'000)) {
        std::fprintf(stderr, "Stop was not answered within a minute\n");
        return 1;
    }
    const double stopMs = std::chrono::duration<double, std::milli>(stopDone - stopPosted).count();
    server.stopFlood();

    // The ring is bounded, so what is left is handled within a few ticks.
    const bool settled = QTest::qWaitFor(
        [&] {
            const ReportRing::SlotCounts t = totalOf(window.viewerCounts());
            return t.offered == t.dropped + t.handled;
        },
        60'000);
    if (!settled)
        std::printf("reports still waiting a minute after Stop\n");
    QTest::qWait(1500);
    sampling = false;
    sampler.join();

    const ReportRing::Counts counts = window.viewerCounts();
    const ReportRing::SlotCounts total = totalOf(counts);
    bool exact = true;
    for (const ReportRing::SlotCounts& slot : counts)
        exact = exact && slot.dropped == slot.offered - slot.handled;
    std::printf("stop answered %.1f ms after the click was posted\n", stopMs);
    std::printf("rss before %.1f MiB, after 1 s %.1f MiB, peak later %.1f MiB (%+.1f MiB)\n",
                static_cast<double>(rssBefore) / 1024.0,
                static_cast<double>(rssAfterFirstSecond.load()) / 1024.0,
                static_cast<double>(peakRssLater.load()) / 1024.0,
                static_cast<double>(peakRssLater.load() - rssAfterFirstSecond.load()) / 1024.0);
    std::printf("report timer: fewest %llu ticks in a flooded second, worst gap %lld ms\n",
                static_cast<unsigned long long>(fewestTicks.load()),
                static_cast<long long>(worstGapMs));
    std::printf("accepted %llu = handled %llu + dropped %llu: %s\n",
                static_cast<unsigned long long>(total.offered),
                static_cast<unsigned long long>(total.handled),
                static_cast<unsigned long long>(total.dropped),
                exact ? "exact for every slot" : "MISMATCH");
    return exact ? 0 : 1;
}
