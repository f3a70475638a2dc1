// The software device keeps a frame's pixels when the next frame repeats it exactly, and draws
// again on any change; draws wait until the pixels are looked at, holding the vertices they were
// given. A read-only lock lets a test see whether a frame was drawn again: a pixel the frame
// draws, changed through it, survives a repeated frame and is painted over by a redrawn one.
#include "D3DRef.h"
#include "PreviewTransforms.h"
#include "ReferenceWireframe.h"
#include "software/SoftwareDirect3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace nem;

namespace {

constexpr std::uint32_t targetWidth = 64, targetHeight = 48;
constexpr D3DCOLOR mark = 0xFF123456; // written from outside, never drawn

struct Corner {
    float x, y, z;
};

// A ring of front-facing triangles around the centre, with edges inside shared by two of them.
std::vector<Corner> ringOfTriangles() {
    std::vector<Corner> corners;
    constexpr int sides = 12;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 6.2831853f * float(i) / sides, a1 = 6.2831853f * float(i + 1) / sides;
        // Clockwise on screen seen from the preview's eye: centre, then the next, then this one.
        corners.push_back({0.0f, 0.0f, 20.0f});
        corners.push_back({150.0f * std::cos(a1), 110.0f * std::sin(a1), 0.0f});
        corners.push_back({150.0f * std::cos(a0), 110.0f * std::sin(a0), 0.0f});
    }
    return corners;
}

// What decides one frame.
struct Frame {
    D3DMATRIX world = preview::identity();
    D3DVIEWPORT9 viewport{0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
    D3DCULL cull = D3DCULL_CCW;
    D3DCOLOR clearColour = 0xFF000000;
    bool lighting = false;
    std::uint32_t triangles = 12;
    // Of the render target: the device's back buffer unless a test draws elsewhere.
    std::uint32_t width = targetWidth, height = targetHeight;

    D3DMATRIX projection() const {
        return preview::previewProjection(float(width) / float(height));
    }
};

class FrameReuse : public ::testing::Test {
public:
    void SetUp() override {
        direct3D = D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = targetWidth;
        parameters.BackBufferHeight = targetHeight;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0x42, &parameters, device.put()),
                  D3D_OK);
        D3DRef<IDirect3DSwapChain9> swapChain;
        ASSERT_EQ(device->GetSwapChain(0, swapChain.put()), D3D_OK);
        ASSERT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()), D3D_OK);
        corners = ringOfTriangles();
        buffer = makeBuffer();
        fill(buffer, corners);
    }

    D3DRef<IDirect3DVertexBuffer9> makeBuffer() {
        D3DRef<IDirect3DVertexBuffer9> made;
        EXPECT_EQ(
            device->CreateVertexBuffer(static_cast<std::uint32_t>(corners.size() * sizeof(Corner)),
                                       0, D3DFVF_XYZ, D3DPOOL_MANAGED, made.put(), nullptr),
            D3D_OK);
        return made;
    }

    void fill(const D3DRef<IDirect3DVertexBuffer9>& target, const std::vector<Corner>& data) {
        void* mapped = nullptr;
        ASSERT_EQ(target->Lock(0, 0, &mapped, 0), D3D_OK);
        std::memcpy(mapped, data.data(), data.size() * sizeof(Corner));
        ASSERT_EQ(target->Unlock(), D3D_OK);
    }

    // The preview's frame sequence: viewport, clear, states, transforms, one triangle list.
    void draw(const Frame& frame) {
        ASSERT_EQ(device->SetViewport(&frame.viewport), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, frame.clearColour, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRS_CULLMODE, frame.cull);
        device->SetRenderState(D3DRS_LIGHTING, frame.lighting ? 1 : 0);
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        device->SetTransform(D3DTS_WORLD, &frame.world);
        const D3DMATRIX projection = frame.projection();
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
        ASSERT_EQ(
            device->SetStreamSource(0, source ? source.get() : buffer.get(), 0, sizeof(Corner)),
            D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, frame.triangles), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // The frame as the reference draws it from these corners.
    std::vector<std::uint32_t> expected(const Frame& frame, const std::vector<Corner>& from) const {
        std::vector<std::uint32_t> image(std::size_t{frame.width} * frame.height, 0);
        const D3DVIEWPORT9& vp = frame.viewport;
        for (std::uint32_t y = vp.Y; y < vp.Y + vp.Height; ++y) {
            for (std::uint32_t x = vp.X; x < vp.X + vp.Width; ++x) {
                image[std::size_t{y} * frame.width + x] = frame.clearColour;
            }
        }
        std::vector<ReferenceVertex> vertices;
        for (std::size_t i = 0; i < std::size_t{frame.triangles} * 3; ++i) {
            vertices.push_back(
                {from[i].x, from[i].y, from[i].z, frame.lighting ? 0xFF000000u : 0xFFFFFFFFu});
        }
        ReferenceTarget target{image,     int(frame.width), int(frame.height), int(vp.X),
                               int(vp.Y), int(vp.Width),    int(vp.Height)};
        referenceWireTriangles(target, vertices,
                               referenceTransform(frame.world, view, frame.projection()),
                               frame.cull);
        return image;
    }

    // The frame's target (the back buffer unless another is given), looked at through a
    // read-only lock; pixels outside the frame's viewport are left out, as they keep what earlier
    // frames left there.
    std::vector<std::uint32_t> pixels(const Frame& frame, IDirect3DSurface9* target = nullptr) {
        if (target == nullptr) {
            target = backBuffer.get();
        }
        D3DLOCKED_RECT locked;
        EXPECT_EQ(target->LockRect(&locked, D3DLOCK_READONLY), D3D_OK);
        const auto* first = static_cast<const std::uint32_t*>(locked.pBits);
        std::vector<std::uint32_t> image(first, first + std::size_t{frame.width} * frame.height);
        EXPECT_EQ(target->UnlockRect(), D3D_OK);
        const D3DVIEWPORT9& vp = frame.viewport;
        for (std::uint32_t y = 0; y < frame.height; ++y) {
            for (std::uint32_t x = 0; x < frame.width; ++x) {
                if (x < vp.X || x >= vp.X + vp.Width || y < vp.Y || y >= vp.Y + vp.Height) {
                    image[std::size_t{y} * frame.width + x] = 0;
                }
            }
        }
        return image;
    }

    // Marks the middle pixel of the frame's viewport, where the ring's centre corner is drawn,
    // through a read-only or a writing lock.
    void markPixel(const Frame& frame, std::uint32_t flags) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(backBuffer->LockRect(&locked, flags), D3D_OK);
        auto* first = static_cast<std::uint32_t*>(locked.pBits);
        const std::uint32_t x = frame.viewport.X + frame.viewport.Width / 2;
        const std::uint32_t y = frame.viewport.Y + frame.viewport.Height / 2;
        first[std::size_t{y} * targetWidth + x] = mark;
        ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
    }

    D3DRef<IDirect3D9> direct3D;
    D3DRef<IDirect3DDevice9> device;
    D3DRef<IDirect3DSurface9> backBuffer;
    D3DRef<IDirect3DVertexBuffer9> buffer;
    D3DRef<IDirect3DVertexBuffer9> source; // drawn instead of buffer when set
    std::vector<Corner> corners;
    const D3DMATRIX view = preview::previewView();
};

TEST_F(FrameReuse, RepeatedFrameKeepsItsPixelsUntilTheyAreWrittenFromOutside) {
    const Frame frame;
    draw(frame);
    const auto first = pixels(frame);
    ASSERT_EQ(first, expected(frame, corners));

    markPixel(frame, D3DLOCK_READONLY);
    draw(frame);
    auto again = pixels(frame);
    EXPECT_EQ(std::count(again.begin(), again.end(), mark), 1) << "the repeat was not drawn";

    markPixel(frame, 0); // a writing lock: the device no longer knows what the pixels show
    draw(frame);
    EXPECT_EQ(pixels(frame), first) << "drawn again over the mark";
}

struct ChangeRow {
    const char* name;
    // Changes the frame, the device or the buffer after the first frame has been drawn.
    std::function<void(FrameReuse&, Frame&)> change;
};

void PrintTo(const ChangeRow& row, std::ostream* os) {
    *os << row.name;
}

class AnyChange : public FrameReuse, public ::testing::WithParamInterface<ChangeRow> {};

TEST_P(AnyChange, DrawsTheFrameAgain) {
    Frame frame;
    draw(frame);
    ASSERT_EQ(pixels(frame), expected(frame, corners));
    markPixel(frame, D3DLOCK_READONLY);

    GetParam().change(*this, frame);
    draw(frame);
    const auto image = pixels(frame);
    EXPECT_EQ(std::count(image.begin(), image.end(), mark), 0) << "the frame was not drawn";
    EXPECT_EQ(image, expected(frame, corners));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnyChange,
    ::testing::Values(
        ChangeRow{"OrientationDiffersInOneBit",
                  [](FrameReuse&, Frame& frame) {
                      std::uint32_t bits;
                      std::memcpy(&bits, &frame.world.m[0][0], sizeof bits);
                      bits ^= 1u;
                      std::memcpy(&frame.world.m[0][0], &bits, sizeof bits);
                  }},
        ChangeRow{"BufferLockedWithoutWriting",
                  [](FrameReuse& test, Frame&) {
                      void* mapped = nullptr;
                      ASSERT_EQ(test.buffer->Lock(0, 0, &mapped, 0), D3D_OK);
                      ASSERT_EQ(test.buffer->Unlock(), D3D_OK);
                  }},
        ChangeRow{"BufferRewritten",
                  [](FrameReuse& test, Frame&) {
                      test.corners[1].x += 40.0f;
                      test.fill(test.buffer, test.corners);
                  }},
        ChangeRow{"AnotherBufferWithTheSameBytes",
                  [](FrameReuse& test, Frame&) {
                      test.source = test.makeBuffer();
                      test.fill(test.source, test.corners);
                  }},
        ChangeRow{"ViewportMoved",
                  [](FrameReuse&, Frame& frame) { frame.viewport = {4, 2, 56, 44, 0.0f, 1.0f}; }},
        ChangeRow{"CullModeChanged", [](FrameReuse&, Frame& frame) { frame.cull = D3DCULL_NONE; }},
        ChangeRow{"ClearColourChanged",
                  [](FrameReuse&, Frame& frame) { frame.clearColour = 0xFF000001; }},
        ChangeRow{"LightingSwitchedOn", [](FrameReuse&, Frame& frame) { frame.lighting = true; }},
        ChangeRow{"FewerTriangles", [](FrameReuse&, Frame& frame) { frame.triangles = 11; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FrameReuse, WaitingDrawKeepsTheVerticesItWasGiven) {
    const Frame frame;
    draw(frame); // waits: nothing has looked at the pixels yet
    std::vector<Corner> moved = corners;
    for (Corner& c : moved) {
        c.x = -c.x * 0.5f;
    }
    fill(buffer, moved);
    EXPECT_EQ(pixels(frame), expected(frame, corners));
    draw(frame);
    EXPECT_EQ(pixels(frame), expected(frame, moved));
}

TEST_F(FrameReuse, TargetsOfDifferentWidthsTakeTurns) {
    // A second target, narrower: its rows are a different number of pixels apart.
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 41;
    parameters.BackBufferHeight = 30;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    D3DRef<IDirect3DSwapChain9> narrowChain;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&parameters, narrowChain.put()), D3D_OK);
    D3DRef<IDirect3DSurface9> narrow;
    ASSERT_EQ(narrowChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, narrow.put()), D3D_OK);

    Frame wide;
    wide.cull = D3DCULL_NONE;
    Frame slim = wide;
    slim.width = 41;
    slim.height = 30;
    slim.viewport = {0, 0, 41, 30, 0.0f, 1.0f};
    for (const float yaw : {0.2f, -0.4f}) {
        for (Frame* frame : {&wide, &slim}) {
            frame->world = preview::rotationPitchYawRoll(0.3f, yaw, 0.0f);
            IDirect3DSurface9* target = frame == &slim ? narrow.get() : backBuffer.get();
            ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
            draw(*frame);
            EXPECT_EQ(pixels(*frame, target), expected(*frame, corners))
                << frame->width << " wide, yaw " << yaw;
        }
    }
}

TEST_F(FrameReuse, DepthClearAfterAWritingLockClearsAgain) {
    D3DRef<IDirect3DSurface9> depth;
    ASSERT_EQ(device->CreateDepthStencilSurface(targetWidth, targetHeight, D3DFMT_D24S8,
                                                D3DMULTISAMPLE_NONE, 0, true, depth.put(), nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth.get()), D3D_OK);
    auto depthAt = [&](std::size_t index, std::uint32_t write, bool writing) {
        D3DLOCKED_RECT locked;
        EXPECT_EQ(depth->LockRect(&locked, writing ? 0 : D3DLOCK_READONLY), D3D_OK);
        auto* bits = static_cast<std::uint32_t*>(locked.pBits);
        const std::uint32_t value = bits[index];
        if (writing) {
            bits[index] = write;
        }
        EXPECT_EQ(depth->UnlockRect(), D3D_OK);
        return value;
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 3),
                  D3D_OK);
        EXPECT_EQ(depthAt(100, 0, false), 0xFFFFFF03u) << "round " << round;
        depthAt(100, 0x12345678u, true);
    }
    // Only the stencil asked for: the depth bits written through the lock stay.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 9), D3D_OK);
    EXPECT_EQ(depthAt(100, 0, false), 0x12345609u);
    EXPECT_EQ(depthAt(101, 0, false), 0xFFFFFF09u);
}

} // namespace
