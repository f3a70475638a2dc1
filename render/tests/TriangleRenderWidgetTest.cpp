// The controller preview: its buffers, its frame, its errors and its clicks.
#include "TriangleRenderWidget.h"
#include "ControllerModel.h"
#include "ErrorCodeException.h"
#include "FaultInjectingDirect3D.h"
#include "GlobalD3DDevice.h"
#include "PreviewTransforms.h"
#include "RenderTestSupport.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

using namespace nem;

namespace {

// Failed checks are not fatal, so one run lists each wrong entry, for instance "view [3][2]". The
// matrices serve row vectors, so a translation sits in row 3.
void expectMatrixEq(const D3DMATRIX& actual, const D3DMATRIX& expected, const char* what) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f)
                << what << " [" << r << "][" << c << "]";
        }
    }
}

// The window owns the device and the previews, so tests hold plain pointers and delete nothing.
// The plan is shared with the installed fault layer: a test arms failures in it before an action
// and reads its counts, log and draws afterwards.
class PreviewTest : public ::testing::Test {
protected:
    // The fault layer has to be installed before the device is built, so that the plan sees the
    // device's calls.
    void SetUp() override {
        plan = std::make_shared<FaultPlan>();
        installFaultInjection(plan);
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        device = new GlobalD3DDevice(window.get());
    }

    // The window goes first, so the device and previews are destroyed while the fault layer is
    // still installed.
    void TearDown() override {
        window.reset();
        removeFaultInjection();
    }

    // A hidden preview of the given size: it draws only when a test paints it.
    TriangleRenderWidget* makePreview(int width = 250, int height = 150) {
        auto* preview = new TriangleRenderWidget(device, window.get());
        preview->resize(width, height);
        // Qt holds back the resize event of a hidden widget until it is shown, so it is sent by
        // hand; otherwise the first paint would come before any resize handling.
        QResizeEvent resized(QSize(width, height), preview->size());
        QCoreApplication::sendEvent(preview, &resized);
        return preview;
    }

    static void paint(QWidget* widget) {
        QPaintEvent event(widget->rect());
        QCoreApplication::sendEvent(widget, &event);
    }

    std::shared_ptr<FaultPlan> plan;
    std::unique_ptr<QWidget> window;
    GlobalD3DDevice* device = nullptr;
};

TEST_F(PreviewTest, UploadsTheTablesOnceIntoManagedBuffers) {
    makePreview();
    // Each length is vertices times vertex size. The axes take 3 lines x 2 vertices x 16 bytes =
    // 96; the model parts take 9371 x 3 x 32 = 899616 and 8952 x 3 x 32 = 859392, with the
    // triangle counts that the frame test expects to be drawn.
    EXPECT_EQ(plan->bufferLengths, (std::vector<std::uint32_t>{96, 899616, 859392}));
    // 0x42 is D3DFVF_XYZ | D3DFVF_DIFFUSE, 12 + 4 = 16 bytes with a colour. 0x112 is D3DFVF_XYZ |
    // D3DFVF_NORMAL | D3DFVF_TEX1, 12 + 12 + 8 = 32 bytes without one.
    EXPECT_EQ(plan->bufferFormats, (std::vector<std::uint32_t>{0x42, 0x112, 0x112}));
    EXPECT_EQ(plan->bufferPools,
              (std::vector<D3DPOOL>{D3DPOOL_MANAGED, D3DPOOL_MANAGED, D3DPOOL_MANAGED}));
    // A device reset keeps them.
    EXPECT_TRUE(device->resetDevice());
    // The count includes the three buffers made by the constructor, so 3 means the reset created
    // none.
    EXPECT_EQ(plan->count("CreateVertexBuffer"), 3);
}

// One failing call in the constructor. The buffers are built in the order axes, part 1, part 2, so
// the skip picks the buffer: "Lock" with skip 1 lets the axes lock succeed and fails the lock of
// part 1.
struct ResourceFailureRow {
    const char* name;
    const char* call;
    int skip; // successful calls before the failing one
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the row type; without it a failure would show raw bytes.
void PrintTo(const ResourceFailureRow& row, std::ostream* os) {
    *os << row.name;
}

class ResourceFailures : public PreviewTest,
                         public ::testing::WithParamInterface<ResourceFailureRow> {};

TEST_P(ResourceFailures, LeaveTheConstructorWithTheLineOfTheCheck) {
    const ResourceFailureRow& row = GetParam();
    plan->fail(row.call, E_OUTOFMEMORY, row.skip, 1);
    try {
        makePreview();
        FAIL() << "construction must throw";
    } catch (const DirectXErrorCodeException& error) {
        EXPECT_EQ(error.errorCode, E_OUTOFMEMORY);
        EXPECT_STREQ(error.sourceFile, "TriangleRenderWidget");
        // Static, so it lives on across the rows run in this process. Each row compares its line
        // with those of the rows before it, and after the ninth all nine checks are known to
        // report different lines. A row run alone compares with nothing.
        static std::map<std::string, int> lines;
        for (const auto& [name, line] : lines) {
            EXPECT_NE(line, error.sourceLine) << "same line as " << name;
        }
        lines[row.name] = error.sourceLine;
    }
    // Buffers made before the failure were released with the half-built widget (the leak
    // checker would report them), and the window holds no preview.
    EXPECT_TRUE(window->findChildren<TriangleRenderWidget*>().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ResourceFailures,
    ::testing::Values(
        ResourceFailureRow{"CreateAxes", "CreateVertexBuffer", 0},
        ResourceFailureRow{"LockAxes", "Lock", 0}, ResourceFailureRow{"UnlockAxes", "Unlock", 0},
        ResourceFailureRow{"CreatePart1", "CreateVertexBuffer", 1},
        ResourceFailureRow{"LockPart1", "Lock", 1}, ResourceFailureRow{"UnlockPart1", "Unlock", 1},
        ResourceFailureRow{"CreatePart2", "CreateVertexBuffer", 2},
        ResourceFailureRow{"LockPart2", "Lock", 2}, ResourceFailureRow{"UnlockPart2", "Unlock", 2}),
    [](const auto& row) { return std::string(row.param.name); });

std::vector<std::string> frameCalls(const std::vector<std::string>& log) {
    std::vector<std::string> calls;
    for (const std::string& call : log) {
        if (call != "GetBackBuffer") { // the fault device's own picture copy
            calls.push_back(call);
        }
    }
    return calls;
}

TEST_F(PreviewTest, FrameDrawsTheModelThenTheAxes) {
    TriangleRenderWidget* preview = makePreview(200, 100);
    plan->log.clear();
    paint(preview);
    EXPECT_EQ(frameCalls(plan->log), (std::vector<std::string>{"TestCooperativeLevel",
                                                               "SetRenderTarget",
                                                               "SetDepthStencilSurface",
                                                               "SetViewport",
                                                               "Clear",
                                                               "BeginScene",
                                                               "SetRenderState",
                                                               "SetRenderState",
                                                               "SetRenderState",
                                                               "SetTransform",
                                                               "SetTransform",
                                                               "SetTransform",
                                                               "SetFVF",
                                                               "SetStreamSource",
                                                               "DrawPrimitive",
                                                               "SetStreamSource",
                                                               "DrawPrimitive",
                                                               "SetTransform",
                                                               "SetFVF",
                                                               "SetStreamSource",
                                                               "DrawPrimitive",
                                                               "EndScene",
                                                               "Present"}));
    EXPECT_EQ(plan->draws,
              (std::vector<std::pair<D3DPRIMITIVETYPE, std::uint32_t>>{
                  {D3DPT_TRIANGLELIST, 9371}, {D3DPT_TRIANGLELIST, 8952}, {D3DPT_LINELIST, 3}}));
    // The states are set once, before the model, and still hold for the axes. With lighting off
    // the axes show their vertex colours, and the model, whose vertices have none, comes out in
    // Direct3D's default white.
    EXPECT_EQ(plan->renderStates, (std::vector<std::pair<D3DRENDERSTATETYPE, std::uint32_t>>{
                                      {D3DRS_CULLMODE, D3DCULL_CCW},
                                      {D3DRS_LIGHTING, 0},
                                      {D3DRS_FILLMODE, D3DFILL_WIREFRAME}}));

    // Before any setRotMatrix: the model turned by the base rotation alone, the axes untouched.
    const auto& world = plan->transforms[D3DTS_WORLD];
    ASSERT_EQ(world.size(), 2u);
    // With row vectors this sends (x, y, z) to (x, z, -y), a quarter turn about x: the model's z
    // axis (0, 0, 1) becomes (0, 1, 0) and points up.
    const D3DMATRIX base{{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    expectMatrixEq(world[0], base, "model world");
    expectMatrixEq(world[1], preview::identity(), "axes world");
    // Sends (x, y, z) to (-x, y, 500 - z): the world origin lies 500 units in front of the eye and
    // positive x appears on the left.
    const D3DMATRIX view{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 500, 1}}};
    expectMatrixEq(plan->transforms[D3DTS_VIEW].at(0), view, "view");

    // Twice as wide as high: the x scale is half the y scale.
    const D3DMATRIX& projection = plan->transforms[D3DTS_PROJECTION].at(0);
    // The cotangent of half a 45 degree vertical field of view, about 2.414. The depth terms
    // belong to a near plane at 1 and a far plane at 5000: (z * q - q) / z gives 0 at z = 1 and 1
    // at z = 5000.
    const float s = 1.0f / std::tan(std::numbers::pi_v<float> / 8.0f);
    const float q = 5000.0f / 4999.0f;
    const D3DMATRIX expected{{{s / 2, 0, 0, 0}, {0, s, 0, 0}, {0, 0, q, 1}, {0, 0, -q, 0}}};
    expectMatrixEq(projection, expected, "projection");
}

TEST_F(PreviewTest, SetRotMatrixCopiesAndTurnsModelAndAxes) {
    TriangleRenderWidget* preview = makePreview();
    D3DMATRIX turn = preview::rotationPitchYawRoll(0.3f, -0.7f, 1.1f);
    turn.m[3][0] = 12.0f; // a translation moves both the model and the axes
    turn.m[3][1] = -7.0f;
    {
        D3DMATRIX source = turn;
        preview->setRotMatrix(&source);
        source.m[0][0] = 99.0f; // the caller's matrix need not outlive the call
    }
    expectMatrixEq(preview->rotation(), turn, "kept");
    paint(preview);
    const auto& world = plan->transforms[D3DTS_WORLD];
    ASSERT_EQ(world.size(), 2u);
    // The base rotation applies first, then the turn. The last row shows the order: base times
    // turn keeps the translation (12, -7, 0), while turn times base would give (12, 0, 7).
    expectMatrixEq(world[0], preview::multiply(preview::modelBaseRotation(), turn), "model");
    expectMatrixEq(world[1], turn, "axes");
    EXPECT_EQ(world[0].m[3][0], 12.0f);
    EXPECT_EQ(world[0].m[3][1], -7.0f);
}

TEST_F(PreviewTest, NeutralPoseShowsTheControllerWithRedLeftAndGreenUp) {
    TriangleRenderWidget* preview = makePreview(250, 150);
    paint(preview);
    const QImage& picture = plan->lastPresented;
    ASSERT_EQ(picture.size(), QSize(250, 150));
    // The origin is at the centre; red runs left, green up, both drawn over the model.
    EXPECT_EQ(picture.pixel(125 - 10, 75), 0xFFFF0000u);
    // At the origin's depth one unit covers 75 * 2.414 / 500 = 0.36 pixels, so ten pixels are
    // about 28 units along an axis. The view puts positive x on the left, hence no red on this
    // side.
    EXPECT_NE(picture.pixel(125 + 10, 75), 0xFFFF0000u) << "no red to the right";
    EXPECT_EQ(picture.pixel(125, 75 - 10), 0xFF00FF00u);
    int whiteLeft = 0, whiteRight = 0, whiteTop = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Counts the model's lines, which are pure white, and not the red and green of the
            // axes. Column 125 itself counts as right.
            if (picture.pixel(x, y) == 0xFFFFFFFFu) {
                (x < 125 ? whiteLeft : whiteRight) += 1;
                whiteTop += y < 2 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(whiteLeft + whiteRight, 2000) << "the model fills a good part of the preview";
    EXPECT_NEAR(double(whiteLeft) / whiteRight, 1.0, 0.1) << "and is left-right symmetric";
    EXPECT_EQ(whiteTop, 0) << "and fits in the picture";
}

// One failing call in a painted frame: "DrawPrimitive" with skip 1 draws part 1 and fails on part
// 2. Such a failure ends in a message box and an exit code, not in an exception that reaches the
// test.
struct DrawFailureRow {
    const char* name;
    const char* call;
    int skip;
};

void PrintTo(const DrawFailureRow& row, std::ostream* os) {
    *os << row.name;
}

class DrawFailures : public PreviewTest, public ::testing::WithParamInterface<DrawFailureRow> {};

TEST_P(DrawFailures, EndTheFrameAtTheFailingCallWithAMessage) {
    const DrawFailureRow& row = GetParam();
    TriangleRenderWidget* preview = makePreview();
    plan->fail(row.call, D3DERR_INVALIDCALL, row.skip, 1);
    MessageBoxCloser closer;
    const int presents = plan->count("Present");
    const int endScenes = plan->count("EndScene");
    EXPECT_EQ(exitCodeOf([&] { paint(preview); }), -1);
    ASSERT_EQ(closer.titles.size(), 1);
    EXPECT_EQ(closer.titles[0], "Error during paintEvent");
    const QString prefix = "DirectXErrorCodeException(Error: D3DERR_INVALIDCALL, Desc: Invalid "
                           "call) thrown from TriangleRenderWidget(";
    ASSERT_TRUE(closer.texts[0].startsWith(prefix)) << closer.texts[0].toStdString();
    ASSERT_TRUE(closer.texts[0].endsWith(")"));
    // From "...TriangleRenderWidget(123)" mid leaves "123)", chopped(1) leaves "123" and toInt
    // gives 123. The prefix and closing bracket are asserted first, so the cut falls in the right
    // place.
    const int line = closer.texts[0].mid(prefix.size()).chopped(1).toInt();
    static std::map<std::string, int> lines;
    for (const auto& [name, other] : lines) {
        EXPECT_NE(other, line) << "same line as " << name;
    }
    lines[row.name] = line;
    // The scene is not ended and nothing is presented.
    EXPECT_EQ(plan->count("Present"), presents);
    // The EndScene row gets as far as the failing call itself, so its count may rise; in the other
    // rows EndScene must not be reached.
    if (std::string(row.call) != "EndScene") {
        EXPECT_EQ(plan->count("EndScene"), endScenes);
    }
}

// The rows follow the order of a frame. SetRenderState and SetTransform have no row, as their
// failure does not stop the frame.
INSTANTIATE_TEST_SUITE_P(Calls, DrawFailures,
                         ::testing::Values(DrawFailureRow{"Clear", "Clear", 0},
                                           DrawFailureRow{"BeginScene", "BeginScene", 0},
                                           DrawFailureRow{"ModelFormat", "SetFVF", 0},
                                           DrawFailureRow{"Part1Stream", "SetStreamSource", 0},
                                           DrawFailureRow{"Part1Draw", "DrawPrimitive", 0},
                                           DrawFailureRow{"Part2Stream", "SetStreamSource", 1},
                                           DrawFailureRow{"Part2Draw", "DrawPrimitive", 1},
                                           DrawFailureRow{"AxesFormat", "SetFVF", 1},
                                           DrawFailureRow{"AxesStream", "SetStreamSource", 2},
                                           DrawFailureRow{"AxesDraw", "DrawPrimitive", 2},
                                           DrawFailureRow{"EndScene", "EndScene", 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PreviewTest, UntestedStateCallsDoNotStopTheFrame) {
    TriangleRenderWidget* preview = makePreview();
    // The first state (culling) keeps the device's default; every transform is refused.
    plan->fail("SetRenderState", D3DERR_INVALIDCALL, 0, 1);
    // Without a skip or limit this covers the frame's four SetTransform calls, three before the
    // model and one before the axes.
    plan->fail("SetTransform", D3DERR_INVALIDCALL);
    MessageBoxCloser closer;
    const int presents = plan->count("Present");
    paint(preview);
    EXPECT_EQ(plan->count("Present"), presents + 1);
    EXPECT_TRUE(closer.titles.isEmpty());
}

TEST_F(PreviewTest, LeftPressEmitsTheWidgetItselfOtherButtonsNothing) {
    TriangleRenderWidget* first = makePreview();
    TriangleRenderWidget* second = makePreview();
    QSignalSpy firstClicks(first, &TriangleRenderWidget::mouseClicked);
    QSignalSpy secondClicks(second, &TriangleRenderWidget::mouseClicked);
    // A new event starts out accepted and QWidget's own press handler ignores it, so a true result
    // means that the preview kept the press, whichever button it was.
    auto press = [](QWidget* widget, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5),
                          widget->mapToGlobal(QPointF(5, 5)), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press(second, Qt::RightButton)) << "not passed on to the parent";
    EXPECT_TRUE(press(second, Qt::MiddleButton));
    EXPECT_EQ(secondClicks.count(), 0);
    press(second, Qt::LeftButton);
    ASSERT_EQ(secondClicks.count(), 1);
    EXPECT_EQ(secondClicks.at(0).at(0).value<TriangleRenderWidget*>(), second);
    EXPECT_EQ(firstClicks.count(), 0);
}

// Works without the fixture, as it has to release the Direct3D object while the window, device and
// preview still live.
TEST(PreviewLifetime, DeviceLossAndResetKeepTheBuffers) {
    auto plan = std::make_shared<FaultPlan>();
    installFaultInjection(plan);
    {
        QWidget window;
        auto* device = new GlobalD3DDevice(&window);
        auto* preview = new TriangleRenderWidget(device, &window);
        window.show();
        // Lets the events caused by showing run first, so that a paint among them does not use up
        // the scripted reply below.
        QApplication::processEvents();
        plan->script("TestCooperativeLevel", {D3DERR_DEVICENOTRESET});
        QPaintEvent event(preview->rect());
        QCoreApplication::sendEvent(preview, &event);
        EXPECT_EQ(plan->count("Reset"), 1);
        EXPECT_EQ(plan->count("CreateVertexBuffer"), 3);
        EXPECT_EQ(plan->draws.back(), (std::pair{D3DPT_LINELIST, 3u})) << "drawn after the reset";
        GlobalD3DDevice::releaseDirect3D();
        // The device and the previews outlive the process-wide object until the window goes.
        QCoreApplication::sendEvent(preview, &event);
    }
    removeFaultInjection();
}

} // namespace
