// Measures what the controller previews cost the whole process, the way the window runs them:
// four previews redrawing continuously at the display pace.
//
//   preview_cpu_probe [--idle SECONDS] [--live SECONDS] [--size WIDTHxHEIGHT]
//       Shows four previews in one window. The idle phase hands every preview the identity
//       orientation every 16 ms (as with no server); the live phase turns each preview a little
//       every 16 ms. Prints the process's CPU time as a share of one core for each phase, with
//       the frames drawn per preview and second. Meant for a real window (Xvfb); runs on the
//       platform Qt picks.
//
//   preview_cpu_probe --frames N [--turning] [--size WIDTHxHEIGHT]
//       Draws N frames of one preview directly, without display pacing, on the offscreen
//       platform unless another one is chosen. With --turning every frame has a new orientation.
//       For instruction counts: valgrind --tool=callgrind --toggle-collect='*drawFrames*'.

#include "GlobalD3DDevice.h"
#include "PaintCounter.h"
#include "PreviewTransforms.h"
#include "TriangleRenderWidget.h"
#include "software/SoftwareDirect3D.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace nem;

namespace {

// The preview with its frame callable from here.
class ProbePreview : public TriangleRenderWidget {
public:
    using TriangleRenderWidget::render;
    using TriangleRenderWidget::TriangleRenderWidget;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

D3DMATRIX turnAt(double seconds, int slot) {
    const auto t = static_cast<float>(seconds);
    return preview::rotationPitchYawRoll(0.5f * std::sin(1.3f * t + float(slot)),
                                         0.9f * t + 0.7f * float(slot),
                                         0.3f * std::cos(0.8f * t + float(slot)));
}

// Kept out of line so that an instruction count can be limited to the frames.
[[gnu::noinline]] void drawFrames(ProbePreview& preview, long count, bool turning) {
    for (long i = 0; i < count; ++i) {
        if (turning) {
            const D3DMATRIX turn = turnAt(double(i) * 0.016, 0);
            preview.setRotMatrix(&turn);
        }
        preview.render();
    }
}

struct Options {
    double idleSeconds = 10.0;
    double liveSeconds = 10.0;
    long frames = 0;
    bool turning = false;
    int width = 250;
    int height = 150;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--idle" && hasValue) {
            options.idleSeconds = std::atof(argv[++i]);
        } else if (arg == "--live" && hasValue) {
            options.liveSeconds = std::atof(argv[++i]);
        } else if (arg == "--frames" && hasValue) {
            options.frames = std::atol(argv[++i]);
        } else if (arg == "--turning") {
            options.turning = true;
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 1 || options.height < 1) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

int runFrames(const Options& options) {
    QWidget window;
    window.resize(options.width + 20, options.height + 20);
    auto* device = new GlobalD3DDevice(&window);
    auto* preview = new ProbePreview(device, &window);
    preview->setGeometry(10, 10, options.width, options.height);
    window.show();
    QApplication::processEvents();
    setSoftwarePresentPacing(false);
    preview->render(); // the one-time work of a first frame is not what is measured
    QElapsedTimer clock;
    clock.start();
    drawFrames(*preview, options.frames, options.turning);
    const double elapsed = double(clock.nsecsElapsed()) * 1e-9;
    std::printf("%ld frames of %dx%d%s: %.1f us per frame\n", options.frames, options.width,
                options.height, options.turning ? ", turning" : "",
                elapsed * 1e6 / double(options.frames));
    GlobalD3DDevice::releaseDirect3D();
    return 0;
}

int runPhases(const Options& options) {
    QWidget window;
    window.setWindowTitle("Preview CPU probe");
    auto* layout = new QVBoxLayout(&window);
    auto* device = new GlobalD3DDevice(&window);
    PaintCounter counter; // a preview's paints are its frames
    std::array<ProbePreview*, 4> previews{};
    for (ProbePreview*& preview : previews) {
        preview = new ProbePreview(device, &window);
        preview->setFixedSize(options.width, options.height);
        preview->installEventFilter(&counter);
        layout->addWidget(preview);
    }
    window.show();

    // Settle the window in before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    const D3DMATRIX identity = preview::identity();
    bool live = false;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (int slot = 0; slot < 4; ++slot) {
            if (live) {
                const D3DMATRIX turn = turnAt(double(clock.elapsed()) * 1e-3, slot);
                previews[static_cast<std::size_t>(slot)]->setRotMatrix(&turn);
            } else {
                previews[static_cast<std::size_t>(slot)]->setRotMatrix(&identity);
            }
        }
    });
    tick.start(16);

    auto phase = [&](const char* name, double seconds) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
        const long framesBefore = counter.paints;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        loop.exec();
        const double wallSeconds = double(wall.nsecsElapsed()) * 1e-9;
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("%-5s %5.1f s: CPU %5.1f%% of one core, %.1f frames per preview and second\n",
                    name, wallSeconds, 100.0 * cpu / wallSeconds,
                    double(counter.paints - framesBefore) / 4.0 / wallSeconds);
        std::fflush(stdout);
    };
    phase("idle", options.idleSeconds);
    live = true;
    phase("live", options.liveSeconds);
    tick.stop();
    GlobalD3DDevice::releaseDirect3D();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--idle SECONDS] [--live SECONDS] [--size WIDTHxHEIGHT]\n"
                     "       %s --frames N [--turning] [--size WIDTHxHEIGHT]\n",
                     argv[0], argv[0]);
        return 2;
    }
    if (options.frames > 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return options.frames > 0 ? runFrames(options) : runPhases(options);
}
