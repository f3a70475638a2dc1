// Cost of one controller preview frame on the software device: drawing the model and axes, and
// copying the finished frame into the preview's window; for a turning controller and for one
// that keeps still. Runs on the offscreen platform unless another one is chosen.

#include "GlobalD3DDevice.h"
#include "PreviewTransforms.h"
#include "TriangleRenderWidget.h"
#include "software/SoftwareDirect3D.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <memory>

using namespace nem;

namespace {

// The preview with its frame callable from here.
class BenchPreview : public TriangleRenderWidget {
public:
    using TriangleRenderWidget::render;
    using TriangleRenderWidget::TriangleRenderWidget;
};

struct PreviewRig {
    PreviewRig(int width, int height) {
        window.resize(width + 20, height + 20);
        device = new GlobalD3DDevice(&window);
        preview = new BenchPreview(device, &window);
        preview->setGeometry(10, 10, width, height);
        window.show();
        QApplication::processEvents();
        // A tilted controller, as a live slot would show it.
        const D3DMATRIX turn = preview::rotationPitchYawRoll(0.4f, 0.6f, -0.2f);
        preview->setRotMatrix(&turn);
    }
    ~PreviewRig() { GlobalD3DDevice::releaseDirect3D(); }

    QWidget window;
    GlobalD3DDevice* device = nullptr;
    BenchPreview* preview = nullptr;
};

// One whole frame of a live slot: clear, model and axes at an orientation the previous frame did
// not have, present copy into the window.
void previewFrame(benchmark::State& state) {
    setSoftwarePresentPacing(false);
    PreviewRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    float yaw = 0.0f;
    for (auto _ : state) {
        yaw += 0.01f;
        const D3DMATRIX turn = preview::rotationPitchYawRoll(0.4f, yaw, -0.2f);
        rig.preview->setRotMatrix(&turn);
        rig.preview->render();
    }
    setSoftwarePresentPacing(true);
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

// A frame that repeats the previous one, as an idle slot draws them.
void previewFrameUnchanged(benchmark::State& state) {
    setSoftwarePresentPacing(false);
    PreviewRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        rig.preview->render();
    }
    setSoftwarePresentPacing(true);
    state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}

BENCHMARK(previewFrame)->Args({250, 150})->Args({500, 300})->Unit(benchmark::kMicrosecond);
BENCHMARK(previewFrameUnchanged)->Args({250, 150})->Args({500, 300})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
