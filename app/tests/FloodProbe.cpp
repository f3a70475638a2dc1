// Measures how the window copes when a server sends far more reports than the GUI thread can
// handle: resident memory, the backlog of queued reports, their age when handled, and how often
// the 16 ms report timer still gets to run. Not a test: it prints figures.
//
//   app_flood_probe [seconds=10] [gui-cost-us=0]
//
// gui-cost-us adds that much busy work to every report the window handles, standing in for the
// per-report analysis the window does on the GUI thread.

#include "LoopbackNemServer.h"
#include "PadMetaTypes.h"
#include "VarnelWindow.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t sampleEvery = 256; // deliveries between two recorded timestamps
constexpr std::size_t maxSamples = 1 << 20;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

std::int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// Counts the reports the window handles (its queued calls) and adds the simulated cost.
class HandledCounter : public QObject {
public:
    HandledCounter(const std::vector<std::atomic<std::int64_t>>& deliveryTimes, int cost)
        : deliveredAt(deliveryTimes), costMicros(cost) {}

    // Written on the GUI thread, read by the sampler thread.
    std::atomic<std::uint64_t> handled{0};
    std::atomic<std::int64_t> worstAgeMicros{0};
    std::atomic<std::int64_t> lastAgeMicros{0};

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) {
            if (handled % sampleEvery == 0 && handled / sampleEvery < deliveredAt.size()) {
                const std::int64_t at = deliveredAt[handled / sampleEvery].load();
                if (at != 0) {
                    lastAgeMicros = nowMicros() - at;
                    worstAgeMicros = std::max(worstAgeMicros.load(), lastAgeMicros.load());
                }
            }
            ++handled;
            if (costMicros > 0) {
                const std::int64_t until = nowMicros() + costMicros;
                while (nowMicros() < until) {
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const std::vector<std::atomic<std::int64_t>>& deliveredAt;
    int costMicros;
};

} // namespace

int main(int argc, char* argv[]) {
    registerPadMetaTypes();
    VarnelWindow::setApplicationAttributes();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int costMicros = argc > 2 ? std::atoi(argv[2]) : 0;

    LoopbackNemServer server;
    std::vector<std::atomic<std::int64_t>> deliveredAt(maxSamples);
    std::atomic<std::uint64_t> delivered{0};

    VarnelWindow window;
    WindowForm form(window);
    QObject context;
    QObject::connect(
        &window, &VarnelWindow::reportDataArrived, &context,
        [&](PadReportData) {
            const std::uint64_t index = delivered++;
            if (index % sampleEvery == 0 && index / sampleEvery < deliveredAt.size())
                deliveredAt[index / sampleEvery] = nowMicros();
        },
        Qt::DirectConnection);
    HandledCounter counter(deliveredAt, costMicros);
    window.installEventFilter(&counter);

    // The window's own 16 ms timer is not observable from outside; a second one beside it shows
    // how often timers get their turn.
    QTimer ticker;
    QElapsedTimer sinceTick;
    std::int64_t worstGapMs = 0;
    std::atomic<std::uint64_t> ticks{0};
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            worstGapMs = std::max<std::int64_t>(worstGapMs, sinceTick.elapsed());
        sinceTick.start();
        ++ticks;
    });
    ticker.start(16);

    form.portSpinBox->setValue(server.port());
    form.dataPorts[0]->setChecked(true);
    window.show();
    const long rssBefore = residentKiB();
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !server.requests().empty(); }, 5000)) {
        std::fprintf(stderr, "the client never reached the server\n");
        return 1;
    }
    server.startFlood(makeReport(0, 2, 0, Mac{1, 2, 3, 4, 5, 6}), 1'000'000'000,
                      std::chrono::seconds(seconds));

    std::printf("gui cost per report: %d us, flood for %d s\n", costMicros, seconds);
    std::printf("%6s %10s %10s %10s %10s %9s %9s %8s\n", "t[s]", "sent", "delivered", "handled",
                "backlog", "rss[MiB]", "age[ms]", "ticks/s");
    // Samples come from a thread of their own: a flooded GUI thread may not get to run timers.
    std::atomic<bool> sampling{true};
    std::atomic<long> peakRss{rssBefore};
    std::thread sampler([&] {
        const auto start = Clock::now();
        std::uint64_t ticksBefore = ticks;
        auto next = start;
        while (sampling) {
            next += std::chrono::seconds(1);
            while (sampling && Clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const long rss = residentKiB();
            peakRss = std::max(peakRss.load(), rss);
            const std::uint64_t handled = counter.handled;
            const std::uint64_t total = delivered;
            std::printf("%6.1f %10llu %10llu %10llu %10llu %9.1f %9.1f %8llu\n",
                        std::chrono::duration<double>(Clock::now() - start).count(),
                        static_cast<unsigned long long>(server.floodSent()),
                        static_cast<unsigned long long>(total),
                        static_cast<unsigned long long>(handled),
                        static_cast<unsigned long long>(total - std::min(total, handled)),
                        static_cast<double>(rss) / 1024.0,
                        static_cast<double>(counter.lastAgeMicros) / 1000.0,
                        static_cast<unsigned long long>(ticks - ticksBefore));
            std::fflush(stdout);
            ticksBefore = ticks;
        }
    });
    while (server.flooding())
        QTest::qWait(100);

    // Stop the client, then let the GUI thread work off what is queued.
    QElapsedTimer stopClock;
    stopClock.start();
    QTest::mouseClick(form.stopButton, Qt::LeftButton);
    const qint64 stopMs = stopClock.elapsed();
    QElapsedTimer drainClock;
    drainClock.start();
    const bool drained =
        QTest::qWaitFor([&] { return counter.handled >= delivered.load(); }, 600'000);
    const qint64 drainMs = drainClock.elapsed();
    if (!drained)
        std::printf("backlog not drained after %lld ms\n", static_cast<long long>(drainMs));
    QTest::qWait(1500);
    sampling = false;
    sampler.join();
    std::printf("stop click took %lld ms; backlog drained in %lld ms\n",
                static_cast<long long>(stopMs), static_cast<long long>(drainMs));
    std::printf("rss before %.1f MiB, peak %.1f MiB, after drain %.1f MiB\n",
                static_cast<double>(rssBefore) / 1024.0,
                static_cast<double>(peakRss.load()) / 1024.0,
                static_cast<double>(residentKiB()) / 1024.0);
    std::printf("worst report age %.1f ms, worst gap between 16 ms ticks %lld ms\n",
                static_cast<double>(counter.worstAgeMicros.load()) / 1000.0,
                static_cast<long long>(worstGapMs));
    return 0;
}
