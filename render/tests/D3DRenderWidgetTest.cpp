// The shared device's readiness and reset cycle, the surface's life cycle and the render widget's
// frame, present and error handling, driven through the fault-injecting device.
#include "D3DRenderWidget.h"
#include "Direct3DPlatform.h"
#include "Direct3DRenderSurface.h"
#include "ErrorCodeException.h"
#include "FaultInjectingDirect3D.h"
#include "GlobalD3DDevice.h"
#include "RenderTestSupport.h"
#include "software/SoftwareDirect3D.h"

#include <QEventLoop>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>

using namespace nem;

namespace {

class ProbeWidget : public D3DRenderWidget {
public:
    ProbeWidget(GlobalD3DDevice* device, bool wantMultisample, QWidget* parent)
        : D3DRenderWidget(device, wantMultisample, parent) {}

    // Null when the surface could not be made in the constructor. A surface whose later recreation
    // failed is still returned, but without buffers.
    Direct3DRenderSurface* currentSurface() const { return surface.get(); }
    const QTimer* retry() const { return retryTimer; }
    // Delivers one paint event now, as Qt does for a queued update.
    void paintNow() {
        // sendEvent returns after the handler has run, so a test can check the outcome on the next
        // line. It also reaches the widget while its updates are disabled.
        QPaintEvent event(rect());
        QCoreApplication::sendEvent(this, &event);
    }

    int renders = 0, lost = 0, resets = 0, resized = 0;
    // Frames begun while the next frame was still set for the display's next refresh.
    int earlyFrames = 0;
    QSize lastResized;
    std::optional<D3DCOLOR> clearColour; // draw frames of this colour instead of black

protected:
    void render() override {
        ++renders;
        if (nextFrameTimer->isActive())
            ++earlyFrames;
        if (!clearColour) {
            D3DRenderWidget::render();
            return;
        }
        if (!sharedDevice->checkDevice()) {
            return;
        }
        surface->setAsRenderTarget();
        direct3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, *clearColour, 1.0f, 0);
        present();
    }
    void onDeviceLost() override { ++lost; }
    void onDeviceReset() override { ++resets; }
    void onResized(int width, int height) override {
        ++resized;
        lastResized = {width, height};
    }
};

// Gives each test a fresh fault plan and a window that owns the devices and widgets made in it, so
// the tests hold plain pointers and delete nothing.
class RenderWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        plan = std::make_shared<FaultPlan>();
        // Has to come before the first device is made, as the device is created through the
        // Direct3D object that this puts in place.
        installFaultInjection(plan);
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
    }

    void TearDown() override {
        // The window goes first because its children still use the injected Direct3D. Pacing is
        // switched back on here too, since a failed ASSERT leaves a test before its own last
        // lines.
        window.reset();
        removeFaultInjection();
        setSoftwarePresentPacing(true);
    }

    GlobalD3DDevice* makeDevice() { return new GlobalD3DDevice(window.get()); }

    // Returns a hidden widget of 120 x 80, sizes that several tests check. With the window not yet
    // shown, it paints only when a test calls paintNow.
    ProbeWidget* makeWidget(GlobalD3DDevice* device, bool multisample = false) {
        auto* widget = new ProbeWidget(device, multisample, window.get());
        widget->setGeometry(10, 10, 120, 80);
        return widget;
    }

    void showWindow() {
        window->show();
        // Delivers the events that showing has queued, so that counts taken afterwards start after
        // the first show.
        QApplication::processEvents();
    }

    // Shared with the injected Direct3D objects, so a test can change the answers after the device
    // is made.
    std::shared_ptr<FaultPlan> plan;
    std::unique_ptr<QWidget> window;
};

// One path through checkDevice: the answers the device gives, and the result and signals they must
// lead to. The signal counts also stand for the buffers released and recreated.
struct DeviceStateRow {
    const char* name;
    std::vector<HRESULT> cooperativeLevels; // what TestCooperativeLevel answers, in order
    std::vector<HRESULT> resets;            // what Reset answers, in order (then it resets)
    bool ready;                             // checkDevice's result
    int lostSignals;
    int resetSignals;
};

void PrintTo(const DeviceStateRow& row, std::ostream* os) {
    *os << row.name;
}

// Runs the event loop until the widget drew `frames` more frames (or ten seconds passed); the
// frames it drew. A real event loop: QTest::qWaitFor sleeps between its rounds and would hide a
// retry that polls.
int runUntilDrawn(const ProbeWidget& widget, int frames) {
    const int rendersAtStart = widget.renders;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (widget.renders >= rendersAtStart + frames)
            loop.quit();
    });
    check.start(0);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return widget.renders - rendersAtStart;
}

// The fixture is already a GoogleTest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DeviceStates : public RenderWidgetTest,
                     public ::testing::WithParamInterface<DeviceStateRow> {};

TEST_P(DeviceStates, CheckDeviceFollowsTheCooperativeLevel) {
    const DeviceStateRow& row = GetParam();
    GlobalD3DDevice* device = makeDevice();
    ProbeWidget* widget = makeWidget(device);
    showWindow();
    // The widget made a swap chain when it was constructed, so only the growth from here on
    // belongs to the reset.
    const int swapChainsBefore = plan->count("CreateAdditionalSwapChain");
    QSignalSpy lostSpy(device, &GlobalD3DDevice::deviceLost);
    QSignalSpy resetSpy(device, &GlobalD3DDevice::deviceReset);
    // Scripted after the window is shown, because a frame painted while showing asks for the
    // cooperative level too and could use up the answers.
    plan->script("TestCooperativeLevel", row.cooperativeLevels);
    plan->script("Reset", row.resets);

    EXPECT_EQ(device->checkDevice(), row.ready);
    EXPECT_EQ(lostSpy.count(), row.lostSignals);
    EXPECT_EQ(resetSpy.count(), row.resetSignals);
    // Each loss released the widget's buffers (the device refuses to reset otherwise) and each
    // reset recreated them.
    EXPECT_EQ(widget->lost, row.lostSignals);
    EXPECT_EQ(widget->resets, row.resetSignals);
    EXPECT_EQ(plan->count("CreateAdditionalSwapChain") - swapChainsBefore, row.resetSignals);
    // Buffers exist exactly when each loss was followed by a reset. ResetAnswersLost has one loss
    // and no reset, so it ends without them; Lost signals nothing, so the buffers stay.
    EXPECT_EQ(widget->currentSurface()->hasBuffers(), row.lostSignals == row.resetSignals);
}

const HRESULT ok = D3D_OK;
// Outside ProbeWidget this name means the result code; inside the class it is the counter of
// losses.
const HRESULT lost = D3DERR_DEVICELOST;
const HRESULT notReset = D3DERR_DEVICENOTRESET;

// After each reset the level is asked again. NotResetTwice goes round twice before it answers ok,
// giving two losses and two resets, while NotResetButLostAgainAfterReset completes its reset and
// still returns false. An unknown failure counts as ready, which leaves the error to the drawing
// calls.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceStates,
    ::testing::Values(
        DeviceStateRow{"Ready", {ok}, {}, true, 0, 0},
        DeviceStateRow{"Lost", {lost}, {}, false, 0, 0},
        DeviceStateRow{"NotResetResetsThenReady", {notReset, ok}, {}, true, 1, 1},
        DeviceStateRow{"NotResetButLostAgainAfterReset", {notReset, lost}, {}, false, 1, 1},
        DeviceStateRow{"NotResetTwice", {notReset, notReset, ok}, {}, true, 2, 2},
        DeviceStateRow{"ResetAnswersLost", {notReset}, {lost}, false, 1, 0},
        DeviceStateRow{
            "OtherFailureLetsDrawingFail", {D3DERR_DRIVERINTERNALERROR}, {}, true, 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// The call that is made to fail while checkDevice resets the device.
struct ResetFailureRow {
    const char* name;
    const char* call;
};

void PrintTo(const ResetFailureRow& row, std::ostream* os) {
    *os << row.name;
}

class ResetFailures : public RenderWidgetTest,
                      public ::testing::WithParamInterface<ResetFailureRow> {};

// The single notReset answer sends checkDevice into the reset, where each row breaks a different
// call. The exception must carry the code of that call and a source line of its own.
TEST_P(ResetFailures, ThrowFromGlobalD3DDeviceWithTheLineOfTheCheck) {
    GlobalD3DDevice* device = makeDevice();
    QSignalSpy resetSpy(device, &GlobalD3DDevice::deviceReset);
    plan->script("TestCooperativeLevel", {notReset});
    plan->fail(GetParam().call, D3DERR_INVALIDCALL);
    try {
        device->checkDevice();
        FAIL() << "the failure must throw";
    } catch (const DirectXErrorCodeException& error) {
        EXPECT_EQ(error.errorCode, D3DERR_INVALIDCALL);
        EXPECT_STREQ(error.sourceFile, "GlobalD3DDevice");
        EXPECT_GT(error.sourceLine, 0);
        EXPECT_STREQ(error.what(), "DirectXErrorCodeException");
        // One distinct line per check: remember them across the rows.
        static std::map<std::string, int> lines;
        // The map is static because each row runs as a separate test with a new fixture. A row run
        // alone has no other line to compare with.
        lines[GetParam().call] = error.sourceLine;
        for (const auto& [call, line] : lines) {
            if (call != GetParam().call) {
                EXPECT_NE(line, error.sourceLine) << call;
            }
        }
    }
    // A reset that failed must not be announced, or widgets would recreate buffers on a device
    // that is still waiting for its reset.
    EXPECT_EQ(resetSpy.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, ResetFailures,
                         ::testing::Values(ResetFailureRow{"GetSwapChain", "GetSwapChain"},
                                           ResetFailureRow{"GetPresentParameters",
                                                           "GetPresentParameters"},
                                           ResetFailureRow{"Reset", "Reset"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RenderWidgetTest, DeviceCreationFailureLeavesTheConstructor) {
    plan->fail("CreateDevice", D3DERR_NOTAVAILABLE);
    try {
        makeDevice();
        FAIL() << "construction must throw";
    } catch (const DirectXErrorCodeException& error) {
        EXPECT_EQ(error.errorCode, D3DERR_NOTAVAILABLE);
        EXPECT_STREQ(error.sourceFile, "GlobalD3DDevice");
        EXPECT_GE(error.sourceLine, 0);
    }
    // The process-wide object was made and is reused by the next device.
    plan->heal("CreateDevice");
    EXPECT_NO_THROW(makeDevice());
}

TEST_F(RenderWidgetTest, MissingDirect3DObjectIsReportedInsteadOfUsed) {
    // The process-wide object is kept between devices, so without the release the new source would
    // not be asked.
    GlobalD3DDevice::releaseDirect3D();
    // The cast gives the lambda the pointer type that the source returns; a bare nullptr would
    // make it return std::nullptr_t.
    setDirect3DSource([](unsigned) { return static_cast<IDirect3D9*>(nullptr); });
    EXPECT_THROW(makeDevice(), DirectXErrorCodeException);
}

TEST_F(RenderWidgetTest, DevicesShareTheProcessDirect3DUntilReleased) {
    int made = 0;
    // Replaces the source from SetUp with one that counts. The count of 1 below holds only if no
    // Direct3D object is held when the test starts.
    setDirect3DSource([&](unsigned) {
        ++made;
        return createFaultInjectingDirect3D(plan);
    });
    makeDevice();
    makeDevice();
    EXPECT_EQ(made, 1);
    GlobalD3DDevice::releaseDirect3D();
    GlobalD3DDevice::releaseDirect3D(); // nothing held: nothing happens
    // The first two devices are still alive here, yet this one needs a new object, because the
    // shared one was given up.
    makeDevice();
    EXPECT_EQ(made, 2);
}

TEST_F(RenderWidgetTest, ConstructionSetsUpTheWidgetForNativeDrawing) {
    ProbeWidget* widget = makeWidget(makeDevice());
    // With painting on screen and no paint engine, Qt leaves the widget's area to Direct3D, and
    // the native window gives the widget a handle of its own to present to.
    EXPECT_TRUE(widget->testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_TRUE(widget->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(widget->paintEngine(), nullptr);
    ASSERT_NE(widget->currentSurface(), nullptr);
    // The buffers are there although the widget has not been shown: the constructor makes them.
    EXPECT_TRUE(widget->currentSurface()->hasBuffers());
    // The construction-time resize reached only the base hook.
    EXPECT_EQ(widget->resized, 0);
}

TEST_F(RenderWidgetTest, ResizeToTheSameSizeStillRecreatesTheBuffers) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    ASSERT_EQ(widget->size(), QSize(120, 80));
    const int swapChains = plan->count("CreateAdditionalSwapChain");
    const int backBuffers = plan->count("GetBackBuffer");
    const int depths = plan->count("CreateDepthStencilSurface");
    // Sent by hand, because calling resize with the size the widget already has would bring no
    // resize event.
    QResizeEvent same(QSize(120, 80), QSize(120, 80));
    QCoreApplication::sendEvent(widget, &same);
    // One more of each call: the swap chain, its back buffer and the depth surface are replaced
    // together, so their sizes cannot drift apart.
    EXPECT_EQ(plan->count("CreateAdditionalSwapChain"), swapChains + 1);
    EXPECT_EQ(plan->count("GetBackBuffer"), backBuffers + 1);
    EXPECT_EQ(plan->count("CreateDepthStencilSurface"), depths + 1);
    EXPECT_EQ(widget->lastResized, QSize(120, 80));

    widget->resize(64, 48);
    QApplication::processEvents();
    EXPECT_EQ(widget->currentSurface()->bufferWidth(), 64u);
    EXPECT_EQ(widget->currentSurface()->bufferHeight(), 48u);
    EXPECT_EQ(widget->lastResized, QSize(64, 48));
}

// The sample types the device accepts for the colour format and for the depth format, and the one
// the surface must choose. 0 means no multisampling.
struct MultisampleRow {
    const char* name;
    std::set<int> colour, depth;
    int expected;
};

void PrintTo(const MultisampleRow& row, std::ostream* os) {
    *os << row.name;
}

class MultisampleChoice : public RenderWidgetTest,
                          public ::testing::WithParamInterface<MultisampleRow> {};

TEST_P(MultisampleChoice, TakesTheHighestTypeBothFormatsSupport) {
    const MultisampleRow& row = GetParam();
    // Set before the widget is made, because the surface chooses its type during construction.
    plan->colourSamples = row.colour;
    plan->depthSamples = row.depth;
    ProbeWidget* widget = makeWidget(makeDevice(), true);
    EXPECT_EQ(widget->currentSurface()->multiSampleTypeInUse(), row.expected);
    // back() on an empty list is undefined, so the test stops here if no swap chain was asked for.
    ASSERT_FALSE(plan->swapChainSamples.empty());
    EXPECT_EQ(plan->swapChainSamples.back(), row.expected);
    // Direct3D 9 needs a depth surface with the same multisample type as its render target, so
    // both requests must carry the chosen one.
    EXPECT_EQ(plan->depthSamplesRequested.back(), row.expected);
}

// HighestCommon shares 2 and 4 and takes 4, although the colour format alone could do 8. In
// OneIsNotAType both formats accept 1, which in Direct3D 9 is the non-maskable type and not a
// sample count, so the result is 0.
INSTANTIATE_TEST_SUITE_P(Table, MultisampleChoice,
                         ::testing::Values(MultisampleRow{"NoneSupported", {}, {}, 0},
                                           MultisampleRow{"HighestCommon", {2, 4, 8}, {2, 4}, 4},
                                           MultisampleRow{"SixteenEverywhere", {2, 16}, {16}, 16},
                                           MultisampleRow{"OnlyTheBackBufferFormat", {8}, {}, 0},
                                           MultisampleRow{"OneIsNotAType", {1}, {1}, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RenderWidgetTest, WithoutMultisampleFlagNoTypeIsAskedFor) {
    plan->colourSamples = plan->depthSamples = std::set<int>{2, 4};
    ProbeWidget* widget = makeWidget(makeDevice(), false);
    EXPECT_EQ(widget->currentSurface()->multiSampleTypeInUse(), 0);
    EXPECT_EQ(plan->count("CheckDeviceMultiSampleType"), 0);
    // The surface asks the device for its Direct3D object only to query sample types, so without
    // the flag that call is left out as well.
    EXPECT_EQ(plan->count("GetDirect3D"), 0);
}

// The call that fails while a surface makes its buffers, and whether the widget asks for
// multisampling, which decides if GetDirect3D is called.
struct CreationFailureRow {
    const char* name;
    const char* call;
    bool multisample;
};

void PrintTo(const CreationFailureRow& row, std::ostream* os) {
    *os << row.name;
}

class SurfaceCreationFailures : public RenderWidgetTest,
                                public ::testing::WithParamInterface<CreationFailureRow> {};

TEST_P(SurfaceCreationFailures, DuringConstructionShowTheResizeErrorAndExit) {
    const CreationFailureRow& row = GetParam();
    // Made before the failure is planned, so that the failure strikes the surface and not the
    // device.
    GlobalD3DDevice* device = makeDevice();
    plan->fail(row.call, E_OUTOFMEMORY);
    // In place before the constructor runs: the error box is modal and would otherwise wait for a
    // click.
    MessageBoxCloser closer;
    ProbeWidget* widget = nullptr;
    // The pointer is assigned inside the lambda, so a value other than null shows that the
    // constructor returned normally after reporting the error.
    EXPECT_EQ(exitCodeOf([&] { widget = makeWidget(device, row.multisample); }), -1);
    ASSERT_NE(widget, nullptr) << "the constructor completes";
    // The lists are indexed below, so the test stops here unless exactly one box was shown.
    ASSERT_EQ(closer.titles.size(), 1);
    EXPECT_EQ(closer.titles[0], "Error during resizeEvent");
    EXPECT_EQ(closer.texts[0],
              "DirectXErrorCodeException(Error: E_OUTOFMEMORY, Desc: Ran out of memory) thrown "
              "from Direct3DRenderSurface::Error");
    EXPECT_EQ(closer.icons[0], QMessageBox::Critical);
    EXPECT_EQ(closer.buttons[0], QMessageBox::Ok);
    // A first creation that fails leaves no surface at all, unlike a failed recreation, which
    // leaves one without buffers.
    EXPECT_EQ(widget->currentSurface(), nullptr);
    // Until the application has ended, frames are skipped rather than drawn without a surface.
    const int presents = plan->count("Present");
    widget->paintNow();
    EXPECT_EQ(plan->count("Present"), presents);
}

class SurfaceRecreationFailures : public RenderWidgetTest,
                                  public ::testing::WithParamInterface<CreationFailureRow> {};

// Fails one step of making the buffers for a widget that already had them, then repairs the call
// and runs a reset to show that the surface can recover.
TEST_P(SurfaceRecreationFailures, OnALaterResizeLeaveNoBuffersBehind) {
    const CreationFailureRow& row = GetParam();
    GlobalD3DDevice* device = makeDevice();
    ProbeWidget* widget = makeWidget(device, row.multisample);
    // Shown first, because Qt holds back the resize event of a hidden widget until it is shown.
    showWindow();
    plan->fail(row.call, E_OUTOFMEMORY);
    MessageBoxCloser closer;
    EXPECT_EQ(exitCodeOf([&] { widget->resize(90, 60); }), -1);
    ASSERT_EQ(closer.titles.size(), 1);
    EXPECT_EQ(closer.titles[0], "Error during resizeEvent");
    ASSERT_NE(widget->currentSurface(), nullptr);
    EXPECT_FALSE(widget->currentSurface()->hasBuffers());
    // Nothing made in the failed call is still held: the device can be reset.
    plan->heal(row.call);
    // One answer is enough: checkDevice signals the loss, resets, signals the reset, from which
    // the widget makes its buffers again, and then finds the device ready.
    plan->script("TestCooperativeLevel", {notReset});
    EXPECT_TRUE(device->checkDevice());
    EXPECT_TRUE(widget->currentSurface()->hasBuffers());
}

// Shared by both suites, so the first creation and a later recreation are tested against the same
// failures.
const CreationFailureRow swapChainFails{"CreateAdditionalSwapChain", "CreateAdditionalSwapChain",
                                        false};
const CreationFailureRow backBufferFails{"GetBackBuffer", "GetBackBuffer", false};
const CreationFailureRow depthFails{"CreateDepthStencilSurface", "CreateDepthStencilSurface", true};

// GetDirect3D is called only for multisampling, so its row has to ask for it or the failure would
// not strike.
INSTANTIATE_TEST_SUITE_P(Calls, SurfaceCreationFailures,
                         ::testing::Values(CreationFailureRow{"GetDirect3D", "GetDirect3D", true},
                                           swapChainFails, backBufferFails, depthFails),
                         [](const auto& row) { return std::string(row.param.name); });

// The Direct3D object is asked for only when the surface is first made.
INSTANTIATE_TEST_SUITE_P(Calls, SurfaceRecreationFailures,
                         ::testing::Values(swapChainFails, backBufferFails, depthFails),
                         [](const auto& row) { return std::string(row.param.name); });

// A device call that fails during a frame, the code it answers and the whole message the user must
// then see.
struct FrameFailureRow {
    const char* name;
    const char* call;
    HRESULT result;
    const char* text;
};

void PrintTo(const FrameFailureRow& row, std::ostream* os) {
    *os << row.name;
}

class FrameFailures : public RenderWidgetTest,
                      public ::testing::WithParamInterface<FrameFailureRow> {};

TEST_P(FrameFailures, ShowThePaintErrorAndExit) {
    const FrameFailureRow& row = GetParam();
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    // Planned after the window is shown, so that the frames of showing still succeed and the error
    // falls inside exitCodeOf.
    plan->fail(row.call, row.result);
    MessageBoxCloser closer;
    EXPECT_EQ(exitCodeOf([&] { widget->paintNow(); }), -1);
    // At least one, not exactly one: the widget is visible and the call goes on failing, so
    // another frame may bring a further box. Only the first is checked.
    ASSERT_GE(closer.titles.size(), 1);
    EXPECT_EQ(closer.titles[0], "Error during paintEvent");
    EXPECT_EQ(closer.texts[0], row.text);
}

// The first three calls bind the surface before drawing and the last one shows the frame. All four
// are reported under the surface's name, with the code and its description in the text.
INSTANTIATE_TEST_SUITE_P(
    Calls, FrameFailures,
    ::testing::Values(
        FrameFailureRow{"SetRenderTarget", "SetRenderTarget", D3DERR_INVALIDCALL,
                        "DirectXErrorCodeException(Error: D3DERR_INVALIDCALL, Desc: Invalid "
                        "call) thrown from Direct3DRenderSurface::Error"},
        FrameFailureRow{"SetDepthStencilSurface", "SetDepthStencilSurface", D3DERR_INVALIDCALL,
                        "DirectXErrorCodeException(Error: D3DERR_INVALIDCALL, Desc: Invalid "
                        "call) thrown from Direct3DRenderSurface::Error"},
        FrameFailureRow{"SetViewport", "SetViewport", D3DERR_INVALIDCALL,
                        "DirectXErrorCodeException(Error: D3DERR_INVALIDCALL, Desc: Invalid "
                        "call) thrown from Direct3DRenderSurface::Error"},
        FrameFailureRow{"PresentFails", "Present", D3DERR_DRIVERINTERNALERROR,
                        "DirectXErrorCodeException(Error: D3DERR_DRIVERINTERNALERROR, Desc: "
                        "Driver internal error) thrown from Direct3DRenderSurface::Error"}),
    [](const auto& row) { return std::string(row.param.name); });

// The reset runs inside the paint, so the box has the paint title, but its text must name the unit
// whose check failed.
TEST_F(RenderWidgetTest, ResetFailureDuringAFrameNamesTheDeviceUnit) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    plan->script("TestCooperativeLevel", {notReset});
    plan->fail("Reset", E_FAIL);
    MessageBoxCloser closer;
    EXPECT_EQ(exitCodeOf([&] { widget->paintNow(); }), -1);
    ASSERT_GE(closer.titles.size(), 1);
    EXPECT_EQ(closer.titles[0], "Error during paintEvent");
    // Only the beginning is compared; what follows the bracket is left open.
    EXPECT_TRUE(closer.texts[0].startsWith(
        "DirectXErrorCodeException(Error: E_FAIL, Desc: An undetermined error occurred) thrown "
        "from GlobalD3DDevice("))
        << closer.texts[0].toStdString();
}

TEST_F(RenderWidgetTest, LostDeviceSkipsTheFrameWithoutPresenting) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    // Planned as a lasting failure and not as a script, so that both paints below find the device
    // lost.
    plan->fail("TestCooperativeLevel", lost);
    const int clears = plan->count("Clear"), presents = plan->count("Present");
    widget->paintNow();
    widget->paintNow();
    EXPECT_EQ(plan->count("Clear"), clears);
    EXPECT_EQ(plan->count("Present"), presents);
}

// Follows one frame from the paint event to the image handed to Present, which must have the size
// of the surface's buffers.
TEST_F(RenderWidgetTest, FrameClearsAndPresents) {
    // Hidden: no frame has been presented yet, so the display is not busy.
    ProbeWidget* widget = makeWidget(makeDevice());
    const int presents = plan->count("Present");
    widget->paintNow();
    EXPECT_EQ(plan->count("Present"), presents + 1);
    ASSERT_FALSE(plan->lastPresented.isNull());
    const Direct3DRenderSurface* surface = widget->currentSurface();
    EXPECT_EQ(plan->lastPresented.size(), QSize(static_cast<int>(surface->bufferWidth()),
                                                static_cast<int>(surface->bufferHeight())));
    // Opaque black in the middle: the base class clears to it when no colour is set.
    EXPECT_EQ(plan->lastPresented.pixel(plan->lastPresented.width() / 2,
                                        plan->lastPresented.height() / 2),
              0xFF000000u);
    // Updates stay enabled when the display takes the frame; a refused frame would have switched
    // them off until a retry.
    EXPECT_TRUE(widget->updatesEnabled());
}

TEST_F(RenderWidgetTest, DeviceLostDuringPresentCountsAsPresented) {
    // Hidden, so that no frame of the continuous redraw is waiting for a retry.
    ProbeWidget* widget = makeWidget(makeDevice());
    // A single answer, used up by the paint below.
    plan->script("Present", {lost});
    widget->paintNow();
    // Offering the same frame again would not help a lost device. The frame is dropped, and the
    // next one finds the loss when it checks the device.
    EXPECT_TRUE(widget->updatesEnabled());
    EXPECT_FALSE(widget->retry()->isActive());
}

TEST_F(RenderWidgetTest, BusyDisplayRetriesEveryMillisecondWithoutPainting) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    // Only the scripted answers make the display busy here, not the display's own pace.
    setSoftwarePresentPacing(false);
    // Busy from the first call on, for twelve answers; after that Present works again.
    plan->fail("Present", D3DERR_WASSTILLDRAWING, 0, 12);
    widget->paintNow();
    const int renders = widget->renders;
    // With updates disabled Qt sends no paint events, so the frame that is waiting is not drawn a
    // second time.
    EXPECT_FALSE(widget->updatesEnabled());
    EXPECT_TRUE(widget->retry()->isActive());
    EXPECT_TRUE(widget->retry()->isSingleShot());
    EXPECT_EQ(widget->retry()->interval(), 1);
    // Twelve busy answers, then the frame is presented by a retry.
    const int presentsAtStart = plan->count("Present");
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->updatesEnabled(); }, 5000));
    EXPECT_EQ(widget->renders, renders) << "no paint while the display is busy";
    // The paint above took the first of the twelve busy answers. The retries take the other eleven
    // and then one that succeeds, twelve calls in all.
    EXPECT_EQ(plan->count("Present") - presentsAtStart, 11 + 1);
    // Presented: painting continues.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget->renders > renders; }, 5000));
    setSoftwarePresentPacing(true);
}

TEST_F(RenderWidgetTest, PacedDisplayIsRetriedOnceWhenItTakesTheFrame) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    // Frames one after another: within a refresh, all but the first wait for the next one.
    for (int paints = 0; paints < 10 && widget->updatesEnabled(); ++paints) {
        widget->paintNow();
    }
    ASSERT_FALSE(widget->updatesEnabled());
    ASSERT_TRUE(widget->retry()->isActive());
    const QScreen* screen = widget->screen();
    const double refreshRate =
        screen != nullptr && screen->refreshRate() >= 1.0 ? screen->refreshRate() : 60.0; // hertz
    const int refreshMilliseconds = static_cast<int>(std::ceil(1000.0 / refreshRate));
    EXPECT_GE(widget->retry()->interval(), 1);
    EXPECT_LE(widget->retry()->interval(), refreshMilliseconds);
    EXPECT_EQ(widget->retry()->timerType(), Qt::PreciseTimer) << "a coarse timer may fire early";
    // Each frame is presented at most twice: refused from its paint, taken by the retry.
    // Retried every millisecond, a frame would be offered some sixteen times.
    const int presentsAtStart = plan->count("Present");
    const int frames = runUntilDrawn(*widget, 5);
    ASSERT_GE(frames, 5);
    EXPECT_LE(plan->count("Present") - presentsAtStart, 2 * frames + 1)
        << "presents for " << frames << " frames: the retry comes when the display takes the "
        << "frame, not before";
}

TEST_F(RenderWidgetTest, FrameAfterARetryIsDrawnAtTheNextRefresh) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    for (int paints = 0; paints < 10 && widget->updatesEnabled(); ++paints) {
        widget->paintNow();
    }
    ASSERT_FALSE(widget->updatesEnabled()) << "a frame refused until the next refresh";
    // Drawn at once after the retry's present, the next frame would be refused in its turn,
    // and every frame after it shown a refresh after it was drawn.
    widget->earlyFrames = 0;
    const int presentsAtStart = plan->count("Present");
    const int frames = runUntilDrawn(*widget, 5);
    ASSERT_GE(frames, 5);
    EXPECT_EQ(widget->earlyFrames, 0) << "of " << frames << " frames";
    EXPECT_LE(plan->count("Present") - presentsAtStart, frames + 1)
        << "presents for " << frames << " frames: each taken at its first offer";
}

TEST_F(RenderWidgetTest, VisibleWidgetRedrawsContinuously) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    // No paintNow here: after the window is shown, each further frame has to come from the one
    // before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget->renders >= 5; }, 10000));
}

// The constructor has registered the widget already, so it is registered three times in all. Each
// signal must still arrive once, or the buffers would be released and made again for each extra
// connection.
TEST_F(RenderWidgetTest, RegisteringTwiceKeepsOneConnectionPerSignal) {
    GlobalD3DDevice* device = makeDevice();
    ProbeWidget* widget = makeWidget(device);
    device->registerWidget(widget);
    device->registerWidget(widget);
    // Called directly, so no cooperative level has to be scripted to get a reset.
    EXPECT_TRUE(device->resetDevice());
    EXPECT_EQ(widget->lost, 1);
    EXPECT_EQ(widget->resets, 1);
}

// One device serves several widgets, so the reset that one widget's frame sets off must also reach
// a widget that is not painting.
TEST_F(RenderWidgetTest, ResetFromOnePreviewsPaintRecreatesTheOthersBuffers) {
    GlobalD3DDevice* device = makeDevice();
    ProbeWidget* first = makeWidget(device);
    ProbeWidget* second = makeWidget(device);
    // The first widget covers x from 10 to 129, so from 200 on the two do not overlap.
    second->move(200, 10);
    showWindow();
    const int swapChains = plan->count("CreateAdditionalSwapChain");
    plan->script("TestCooperativeLevel", {notReset});
    first->paintNow();
    EXPECT_EQ(second->lost, 1);
    EXPECT_EQ(second->resets, 1);
    EXPECT_TRUE(second->currentSurface()->hasBuffers());
    // One new swap chain for each of the two widgets, from a single reset.
    EXPECT_EQ(plan->count("CreateAdditionalSwapChain"), swapChains + 2);
    EXPECT_EQ(plan->count("Reset"), 1);
}

TEST_F(RenderWidgetTest, PresentedFrameReachesTheScreen) {
    ProbeWidget* widget = makeWidget(makeDevice());
    showWindow();
    // Set to something other than black, so that an untouched or merely cleared window cannot pass
    // for the frame.
    widget->clearColour = 0xFF3366CC;
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->renders >= 3; }, 5000));
    QScreen* screen = widget->screen();
    ASSERT_NE(screen, nullptr);
    // Reads back what the screen shows at the widget's window and not what was passed to Present,
    // so the whole way to the display is tested.
    const QImage grabbed = screen->grabWindow(widget->winId()).toImage();
    ASSERT_FALSE(grabbed.isNull());
    EXPECT_EQ(grabbed.size(), QSize(120, 80));
    // The mask drops the alpha byte and compares only red, green and blue at the widget's centre.
    EXPECT_EQ(grabbed.pixel(60, 40) & 0xFFFFFF, 0x3366CCu);
}

} // namespace
