// Pixel tests of the software device on small targets, and the device's rules for resources.
#include "ControllerModel.h"
#include "D3DRef.h"
#include "PreviewTransforms.h"
#include "software/PresentPacer.h"
#include "software/SoftwareDirect3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace nem;

namespace {

// The tests compare all 32 bits of a pixel, so each colour carries a top byte of 0xFF even though
// the back buffer is X8R8G8B8.
constexpr D3DCOLOR red = 0xFFFF0000;
constexpr D3DCOLOR green = 0xFF00FF00;
constexpr D3DCOLOR blue = 0xFF0000FF;
constexpr D3DCOLOR white = 0xFFFFFFFF;
// Differs from all the colours drawn below, so a pixel unequal to it counts as touched.
constexpr D3DCOLOR background = 0xFF202020;

// draw() copies these bytes straight into a vertex buffer, so the order has to match
// colouredFormat: the position as three floats, then the 32-bit diffuse colour, 16 bytes in all.
struct ColouredVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr std::uint32_t colouredFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The layout for D3DFVF_XYZ alone, 12 bytes. Adding a field here would change the stride and the
// buffer sizes in every test that uses it.
struct PlainVertex {
    float x, y, z;
};

// A software device whose implicit back buffer is the target of every test.
class SoftwareDeviceTest : public ::testing::Test {
protected:
    // Can be called again inside a test to replace the device with one of another size. All device
    // state then starts over, so viewport, transforms and cull mode have to be set after the call,
    // not before.
    void makeDevice(std::uint32_t width, std::uint32_t height) {
        direct3D = D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
        ASSERT_TRUE(direct3D);
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0x42, &parameters, device.put()),
                  D3D_OK);
        // at(), pixels() and previewPixel() index and scale by these two, so they have to follow
        // the size of the current back buffer.
        targetWidth = static_cast<int>(width);
        targetHeight = static_cast<int>(height);
        // No viewport has been set yet, so this fills the whole target. Tests that narrow the
        // viewport later rely on the area outside it still holding this colour.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        // With lighting on and no lights set up, the lines would come out black instead of in
        // their vertex colours.
        ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 0), D3D_OK);
        // The device answers D3DERR_NOTAVAILABLE to a solid triangle draw, so wireframe has to be
        // chosen before the first one.
        ASSERT_EQ(device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME), D3D_OK);
    }

    void SetUp() override { makeDevice(9, 9); }

    // Uploads the vertices into a new managed buffer and draws them in a scene of their own.
    // Nothing is cleared, so successive calls add to the same picture. A failed ASSERT leaves only
    // this function, and the calling test carries on.
    template <typename Vertex>
    void draw(D3DPRIMITIVETYPE type, const std::vector<Vertex>& vertices, std::uint32_t fvf) {
        D3DRef<IDirect3DVertexBuffer9> buffer;
        const auto bytes = static_cast<std::uint32_t>(vertices.size() * sizeof(Vertex));
        ASSERT_EQ(device->CreateVertexBuffer(bytes, 0, fvf, D3DPOOL_MANAGED, buffer.put(), nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(device->SetFVF(fvf), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, sizeof(Vertex)), D3D_OK);
        // Line lists take two vertices per primitive and everything else is treated as a triangle
        // list, so strips and fans would get a wrong count. The division drops an incomplete last
        // primitive.
        const auto perPrimitive = type == D3DPT_LINELIST ? 2u : 3u;
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(type, 0,
                                        static_cast<std::uint32_t>(vertices.size()) / perPrimitive),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // Takes a snapshot of the implicit back buffer as tightly packed rows, top row first. The copy
    // is independent of the surface, so it can be compared with a later picture after more
    // drawing.
    std::vector<std::uint32_t> pixels() {
        D3DRef<IDirect3DSwapChain9> swapChain;
        D3DRef<IDirect3DSurface9> backBuffer;
        EXPECT_EQ(device->GetSwapChain(0, swapChain.put()), D3D_OK);
        EXPECT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(backBuffer->LockRect(&locked, 0), D3D_OK);
        std::vector<std::uint32_t> copy(static_cast<std::size_t>(targetWidth * targetHeight));
        for (int y = 0; y < targetHeight; ++y) {
            // Row by row, because the surface's pitch is in bytes and may be larger than the width
            // times 4, while the copy has no padding.
            std::memcpy(copy.data() + y * targetWidth,
                        static_cast<const std::byte*>(locked.pBits) + y * locked.Pitch,
                        static_cast<std::size_t>(targetWidth) * 4);
        }
        EXPECT_EQ(backBuffer->UnlockRect(), D3D_OK);
        return copy;
    }

    // Does no range check: x and y have to lie within the current target, and the image has to
    // come from it.
    std::uint32_t at(const std::vector<std::uint32_t>& image, int x, int y) const {
        return image[static_cast<std::size_t>(x + y * targetWidth)];
    }

    std::size_t countNot(const std::vector<std::uint32_t>& image, D3DCOLOR colour) const {
        return static_cast<std::size_t>(std::count_if(
            image.begin(), image.end(), [&](std::uint32_t p) { return p != colour; }));
    }

    // The pixel a world point lands on through the preview's view and projection.
    std::pair<int, int> previewPixel(float x, float y, float z) const {
        // The point is a row vector multiplied from the left, so the translation sits in row 3 of
        // the matrix. After the divide by w, -1 to 1 spans the target, with y turned over because
        // rows count downward: on 64 columns x = 0 gives 32. The world matrix is taken as
        // identity, and the point has to be in front of the eye, since w is neither checked nor
        // clipped.
        const float aspect = float(targetWidth) / float(targetHeight);
        const D3DMATRIX m =
            preview::multiply(preview::previewView(), preview::previewProjection(aspect));
        const double cx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
        const double cy = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
        const double cw = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
        return {int(std::floor((cx / cw + 1.0) * targetWidth / 2.0)),
                int(std::floor((1.0 - cy / cw) * targetHeight / 2.0))};
    }

    // Declared before the device, so it is destroyed after it.
    D3DRef<IDirect3D9> direct3D;
    D3DRef<IDirect3DDevice9> device;
    int targetWidth = 0, targetHeight = 0;
};

TEST_F(SoftwareDeviceTest, LineAcrossTheMiddleInterpolatesItsColours) {
    draw(D3DPT_LINELIST, std::vector<ColouredVertex>{{-1, 0, 0.5f, red}, {1, 0, 0.5f, blue}},
         colouredFormat);
    const auto image = pixels();
    // Normalised y = 0 is the boundary between rows 4 and 5 of 9; x spans all columns.
    for (int x = 0; x < 9; ++x) {
        EXPECT_NE(at(image, x, 4), background) << "column " << x;
    }
    // Together with the loop this proves that the row is complete and that no pixel off it was
    // touched.
    EXPECT_EQ(countNot(image, background), 9u);
    EXPECT_EQ(at(image, 0, 4), red);
    EXPECT_EQ(at(image, 8, 4), blue);
    // The end columns carry the pure end colours, so column 4 is 4/8 of the way: red and blue are
    // each 255 / 2 = 127.5, rounded up to 0x80.
    EXPECT_EQ(at(image, 4, 4), 0xFF800080u) << "half way mixes the two";
}

TEST_F(SoftwareDeviceTest, VerticesWithoutColourDrawWhiteAndLitVerticesBlack) {
    const std::vector<PlainVertex> line{{-1, 0, 0.5f}, {1, 0, 0.5f}};
    draw(D3DPT_LINELIST, line, D3DFVF_XYZ);
    EXPECT_EQ(at(pixels(), 3, 4), white);
    // No light is ever defined and the vertices bring no colour, so nothing contributes and the
    // result is black. The second line goes over the first without a clear, which is enough
    // because black differs from both white and the background.
    ASSERT_EQ(device->SetRenderState(D3DRS_LIGHTING, 1), D3D_OK);
    draw(D3DPT_LINELIST, line, D3DFVF_XYZ);
    EXPECT_EQ(at(pixels(), 3, 4), 0xFF000000u);
}

// One case of the culling test. The name becomes part of the test's name, so it has to be unique
// within the suite and made of letters and digits.
struct CullRow {
    const char* name;
    D3DCULL cull;
    bool clockwise;
    bool drawn;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the bytes of the struct.
void PrintTo(const CullRow& row, std::ostream* os) {
    *os << row.name;
}

class SoftwareDeviceCulling : public SoftwareDeviceTest,
                              public ::testing::WithParamInterface<CullRow> {};

TEST_P(SoftwareDeviceCulling, RemovesTrianglesByOnScreenWinding) {
    const CullRow& row = GetParam();
    // Clockwise on screen: top left, top right, bottom.
    std::vector<PlainVertex> triangle{{-0.8f, 0.8f, 0.5f}, {0.8f, 0.8f, 0.5f}, {0, -0.8f, 0.5f}};
    // Exchanging two corners reverses the winding but keeps the outline, so the pixel checks below
    // hold for both directions.
    if (!row.clockwise) {
        std::swap(triangle[1], triangle[2]);
    }
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, row.cull), D3D_OK);
    draw(D3DPT_TRIANGLELIST, triangle, D3DFVF_XYZ);
    const auto image = pixels();
    if (!row.drawn) {
        EXPECT_EQ(countNot(image, background), 0u);
        return;
    }
    // Wireframe: the three edges, not the inside.
    EXPECT_EQ(at(image, 1, 0), white) << "top edge";
    // On 9 pixels, -0.8 and 0.8 map to 0.9 and 8.1, so the corners land in pixels (0, 0), (8, 0)
    // and (4, 8). Columns 1 and 7 of row 0 therefore lie on the top edge, and (4, 3) is well clear
    // of both slanting edges.
    EXPECT_EQ(at(image, 7, 0), white);
    EXPECT_EQ(at(image, 4, 8), white) << "bottom corner";
    EXPECT_EQ(at(image, 4, 3), background) << "inside stays empty";
}

// D3DCULL_CCW names the winding that is removed, not the one that is kept. The last row shows that
// a triangle with the culled winding does appear once culling is off.
INSTANTIATE_TEST_SUITE_P(
    Windings, SoftwareDeviceCulling,
    ::testing::Values(CullRow{"ClockwiseKeptByCullCcw", D3DCULL_CCW, true, true},
                      CullRow{"CounterClockwiseCulledByCullCcw", D3DCULL_CCW, false, false},
                      CullRow{"ClockwiseCulledByCullCw", D3DCULL_CW, true, false},
                      CullRow{"CounterClockwiseKeptByCullNone", D3DCULL_NONE, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

// Adds the preview's camera to the device. SetUp replaces the base version instead of calling it,
// so only the 64 by 48 device is made.
class SoftwareDevicePreview : public SoftwareDeviceTest {
protected:
    void SetUp() override {
        makeDevice(64, 48);
        const D3DMATRIX view = preview::previewView();
        // Has to be the same aspect ratio that previewPixel() derives from the target size, or the
        // expected pixels would no longer match the drawn ones.
        const D3DMATRIX projection = preview::previewProjection(64.0f / 48.0f);
        ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &view), D3D_OK);
        ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    }

    // Draws three axes of 100 units from the world origin. The order matters: all three start on
    // the same pixel, no depth surface is bound, and so the last line drawn, blue, owns it. The
    // world matrix stays set afterwards.
    void drawAxes(const D3DMATRIX& world) {
        ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
        draw(D3DPT_LINELIST,
             std::vector<ColouredVertex>{{0, 0, 0, red},
                                         {100, 0, 0, red},
                                         {0, 0, 0, green},
                                         {0, 100, 0, green},
                                         {0, 0, 0, blue},
                                         {0, 0, 100, blue}},
             colouredFormat);
    }
};

TEST_F(SoftwareDevicePreview, IdentityAxesShowRedLeftGreenUpBlueAsAPoint) {
    drawAxes(preview::identity());
    const auto image = pixels();
    const auto [cx, cy] = previewPixel(0, 0, 0);
    const auto [redEnd, redRow] = previewPixel(100, 0, 0);
    const auto [greenColumn, greenEnd] = previewPixel(0, 100, 0);
    ASSERT_LT(redEnd, cx) << "world +x is on the left of the picture";
    ASSERT_LT(greenEnd, cy) << "world +y is up";
    EXPECT_EQ(redRow, cy);
    EXPECT_EQ(greenColumn, cx);
    // Stops before cx because the origin's pixel was painted over by the green and then the blue
    // line.
    for (int x = redEnd; x < cx; ++x) {
        EXPECT_EQ(at(image, x, cy), red) << "column " << x;
    }
    // Starts one row below the tip, so the colour of the end pixel is left open. The total further
    // down still counts that pixel as drawn.
    for (int y = greenEnd + 1; y < cy; ++y) {
        EXPECT_EQ(at(image, cx, y), green) << "row " << y;
    }
    // Blue runs straight at the eye: it covers only the origin's pixel, drawn last.
    EXPECT_EQ(at(image, cx, cy), blue);
    EXPECT_EQ(std::count(image.begin(), image.end(), blue), 1);
    // Red covers the columns from redEnd to cx - 1, green the rows from greenEnd to cy - 1, and
    // the origin adds one. With cx = 32 and redEnd = 20, for example, red would account for 12
    // pixels.
    EXPECT_EQ(countNot(image, background),
              static_cast<std::size_t>(cx - redEnd) + static_cast<std::size_t>(cy - greenEnd) + 1);
}

TEST_F(SoftwareDevicePreview, TranslationInTheFourthRowMovesTheAxes) {
    D3DMATRIX moved = preview::identity();
    // Vectors are rows, so entries [3][0] to [3][2] are added to the position. That is why
    // previewPixel(40, -30, 0), which knows no world matrix, still finds the moved origin.
    moved.m[3][0] = 40.0f; // world +x: to the left on screen
    moved.m[3][1] = -30.0f;
    drawAxes(moved);
    const auto image = pixels();
    const auto [ox, oy] = previewPixel(40, -30, 0);
    const auto [cx, cy] = previewPixel(0, 0, 0);
    ASSERT_LT(ox, cx);
    ASSERT_GT(oy, cy);
    EXPECT_EQ(at(image, ox, oy), blue);
    // Three pixels away from the origin is past the pixel that blue covers and still on the axis.
    EXPECT_EQ(at(image, ox, oy - 3), green);
    EXPECT_EQ(at(image, ox - 3, oy), red);
    EXPECT_EQ(at(image, cx, cy), background) << "nothing stays at the old origin";
}

TEST_F(SoftwareDevicePreview, LineReachingBehindTheEyeKeepsOnlyItsVisiblePart) {
    // Below the eye's height, from 100 units in front of the eye (at z = 500) to 100 behind it.
    // Projected without clipping, the far end would flip into the upper half of the picture.
    const D3DMATRIX world = preview::identity();
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    // The drop below the eye stays 20 while the distance shrinks from 100 to 0, so the visible
    // part runs down one column and leaves the picture at the bottom. Past the eye both signs
    // turn: -20 / -100 would give a point above the middle.
    draw(D3DPT_LINELIST, std::vector<ColouredVertex>{{0, -20, 400, red}, {0, -20, 600, red}},
         colouredFormat);
    const auto image = pixels();
    const auto [cx, cy] = previewPixel(0, -20, 400);
    for (int y = 0; y < targetHeight; ++y) {
        for (int x = 0; x < targetWidth; ++x) {
            // Every pixel is checked, so a stray piece in the upper half fails the test just as a
            // gap in the column does.
            const bool onVisiblePart = x == cx && y >= cy;
            EXPECT_EQ(at(image, x, y), onVisiblePart ? red : background) << x << ", " << y;
        }
    }
}

TEST_F(SoftwareDevicePreview, TriangleReachingBehindTheEyeIsCulledByItsFacing) {
    // A floor below the eye stretching from in front of it to behind it. Seen from above it is
    // clockwise (front-facing); the reversed triangle faces away.
    const D3DMATRIX world = preview::identity();
    // The cull mode is not set in this test. It depends on the device starting with D3DCULL_CCW,
    // the Direct3D default.
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    std::vector<PlainVertex> floor{{-50, -20, 300}, {0, -20, 700}, {50, -20, 300}};
    // Normal (v1 - v0) x (v2 - v0) points to +y, toward the eye above the floor.
    ASSERT_GT((floor[1].z - floor[0].z) * (floor[2].x - floor[0].x) -
                  (floor[1].x - floor[0].x) * (floor[2].z - floor[0].z),
              0.0f);
    draw(D3DPT_TRIANGLELIST, floor, D3DFVF_XYZ);
    EXPECT_GT(countNot(pixels(), background), 0u);

    // Without this the first triangle's lines would still be there when the reversed one is
    // expected to leave nothing.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    // Turns the y part of the normal from 400 * 100 = 40000 into -40000. One corner is behind the
    // eye, so the facing cannot be read from three directly projected corners.
    std::swap(floor[1], floor[2]);
    draw(D3DPT_TRIANGLELIST, floor, D3DFVF_XYZ);
    EXPECT_EQ(countNot(pixels(), background), 0u);
}

// One world matrix for the viewport test. A vertex leaves it with w equal to its y times poison
// plus the entry w, so these values can make w zero, negative or not finite before the view and
// projection apply.
struct HostileRow {
    const char* name;
    float scale;  // on the diagonal of the world matrix
    float poison; // written into entry [1][3]
    float w;      // entry [3][3]
};

void PrintTo(const HostileRow& row, std::ostream* os) {
    *os << row.name;
}

class SoftwareDeviceHostileMatrix : public SoftwareDeviceTest,
                                    public ::testing::WithParamInterface<HostileRow> {};

TEST_P(SoftwareDeviceHostileMatrix, NeverDrawsOutsideTheViewport) {
    const HostileRow& row = GetParam();
    // Replaces the 9 by 9 device from SetUp and leaves the entire new target in the background
    // colour.
    makeDevice(20, 20);
    // Covers columns 3 to 14 and rows 4 to 14, which leaves a border on all four sides where a
    // stray pixel would show.
    const D3DVIEWPORT9 inner{3, 4, 12, 11, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&inner), D3D_OK);
    // Clear is limited to the viewport, so the inside turns black while the border keeps the
    // background. A clear that spilled over would fail the loop at the end as well.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    D3DMATRIX world{};
    for (int i = 0; i < 3; ++i) {
        world.m[i][i] = row.scale;
    }
    world.m[1][3] = row.poison;
    world.m[3][3] = row.w;
    const D3DMATRIX projection = preview::previewProjection(1.0f);
    const D3DMATRIX view = preview::previewView();
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    // No triangle may drop out because of its facing, or its edges would not be put to the test.
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    std::vector<PlainVertex> shapes;
    // Eight sizes give 24 vertices. With scale 1, the values 499, 500 and 501 lie just before, at
    // and just behind the eye at z = 500, and the negative one mirrors its shape.
    for (float d : {1.0f, 50.0f, 400.0f, 499.0f, 500.0f, 501.0f, 5000.0f, -3000.0f}) {
        shapes.push_back({-d, -d, d});
        shapes.push_back({d, -d, -d});
        shapes.push_back({0, d, 0.5f * d});
    }
    draw(D3DPT_TRIANGLELIST, shapes, D3DFVF_XYZ);
    // The first 22 vertices make 11 lines. Pairs such as the third and fourth vertex join two
    // shapes of different size, which gives edges that the triangles do not have.
    draw(D3DPT_LINELIST, std::vector<PlainVertex>(shapes.begin(), shapes.end() - 2), D3DFVF_XYZ);
    const auto image = pixels();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Only the border is compared. What appears inside is left open, since some matrices,
            // such as the all-zero one, leave nothing sensible to draw. The draws themselves still
            // have to return D3D_OK.
            const bool inside = x >= 3 && x < 15 && y >= 4 && y < 15;
            if (!inside) {
                EXPECT_EQ(at(image, x, y), background) << x << ", " << y;
            }
        }
    }
}

constexpr float infinity = std::numeric_limits<float>::infinity();
// Each ordered comparison with NaN is false, so a test that rejects values below a minimum or
// above a maximum lets it through.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// LargestFloat overflows to infinity in float arithmetic as soon as a coordinate exceeds 1.
// InfiniteScale also produces NaN, because infinity times the zero x of each third corner is not a
// number. AllZero collapses each vertex to w = 0, where the divide would be 0 / 0.
INSTANTIATE_TEST_SUITE_P(
    Matrices, SoftwareDeviceHostileMatrix,
    ::testing::Values(
        HostileRow{"Ordinary", 1.0f, 0.0f, 1.0f}, HostileRow{"HugeScale", 1e30f, 0.0f, 1.0f},
        HostileRow{"LargestFloat", std::numeric_limits<float>::max(), 0.0f, 1.0f},
        HostileRow{"TinyScale", 1e-30f, 0.0f, 1.0f}, HostileRow{"AllZero", 0.0f, 0.0f, 0.0f},
        HostileRow{"NegativeW", 1.0f, 0.0f, -1.0f}, HostileRow{"WFromY", 1.0f, 1.0f, 0.0f},
        HostileRow{"NotANumber", 1.0f, notANumber, 1.0f},
        HostileRow{"Infinity", 1.0f, infinity, 1.0f},
        HostileRow{"InfiniteScale", infinity, 0.0f, 1.0f}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SoftwareDeviceTest, ClearFillsOnlyTheViewportAndTheDepthSurface) {
    D3DRef<IDirect3DSurface9> depth;
    ASSERT_EQ(device->CreateDepthStencilSurface(9, 9, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, true,
                                                depth.put(), nullptr),
              D3D_OK);
    // Creating a depth surface does not bind it, so at this point there is nothing for the depth
    // clear to act on.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL)
        << "no depth surface is bound yet";
    ASSERT_EQ(device->SetDepthStencilSurface(depth.get()), D3D_OK);
    // Two columns by three rows, hence the 6 changed pixels below, with (1, 2) the last of them.
    const D3DVIEWPORT9 corner{0, 0, 2, 3, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    // A stencil value of 7 is passed without D3DCLEAR_STENCIL, to show that the flags decide what
    // is written and not the arguments.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 0.5f, 7),
              D3D_OK);
    const auto image = pixels();
    EXPECT_EQ(countNot(image, background), 6u);
    EXPECT_EQ(at(image, 1, 2), blue);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(depth->LockRect(&locked, 0), D3D_OK);
    const auto* depthBits = static_cast<const std::uint32_t*>(locked.pBits);
    // D24S8 keeps the depth in the upper 24 bits and the stencil in the low 8. Half of 0xFFFFFF is
    // 8388607.5, which rounds to 0x800000.
    EXPECT_EQ(depthBits[0] >> 8, 0x800000u) << "half of the 24-bit range";
    EXPECT_EQ(depthBits[0] & 0xFF, 0u) << "the stencil was not asked for";
    ASSERT_EQ(depth->UnlockRect(), D3D_OK);

    // The height fits exactly, but 5 + 5 = 10 columns go beyond the 9 of the target.
    const D3DVIEWPORT9 tooLarge{5, 0, 5, 9, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&tooLarge), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, ResetWaitsUntilDeviceMemoryObjectsAreReleased) {
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 16;
    parameters.BackBufferHeight = 8;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The extra swap chain, its back buffer and the depth surface are held separately, so that
    // each can be released alone and be seen to block the reset by itself.
    D3DRef<IDirect3DSwapChain9> extra;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&parameters, extra.put()), D3D_OK);
    D3DRef<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(extra->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()), D3D_OK);
    D3DRef<IDirect3DSurface9> depth;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, true,
                                                depth.put(), nullptr),
              D3D_OK);
    D3DRef<IDirect3DVertexBuffer9> managed;
    ASSERT_EQ(
        device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, managed.put(), nullptr),
        D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(managed->Lock(0, 0, &data, 0), D3D_OK);
    // A known pattern, written before the reset, to be found again after it.
    std::memset(data, 0x5A, 64);
    ASSERT_EQ(managed->Unlock(), D3D_OK);

    D3DRef<IDirect3DSwapChain9> implicit;
    ASSERT_EQ(device->GetSwapChain(0, implicit.put()), D3D_OK);
    D3DPRESENT_PARAMETERS implicitParameters;
    ASSERT_EQ(implicit->GetPresentParameters(&implicitParameters), D3D_OK);
    // Let go before the first Reset, so that the refusals below come from the three objects under
    // test.
    implicit.reset();

    EXPECT_EQ(device->Reset(&implicitParameters), D3DERR_INVALIDCALL);
    extra.reset();
    EXPECT_EQ(device->Reset(&implicitParameters), D3DERR_INVALIDCALL) << "back buffer still held";
    backBuffer.reset();
    EXPECT_EQ(device->Reset(&implicitParameters), D3DERR_INVALIDCALL) << "depth still held";
    depth.reset();
    // The managed buffer is still held here. Managed objects do not stand in the way of a reset,
    // unlike those in device memory.
    EXPECT_EQ(device->Reset(&implicitParameters), D3D_OK);

    ASSERT_EQ(managed->Lock(0, 0, &data, 0), D3D_OK);
    // Byte 63 is the last of the 64 written.
    EXPECT_EQ(static_cast<const unsigned char*>(data)[63], 0x5A) << "managed data survives";
    ASSERT_EQ(managed->Unlock(), D3D_OK);
}

TEST_F(SoftwareDeviceTest, RejectsDrawsItCannotDoSafely) {
    D3DRef<IDirect3DVertexBuffer9> buffer;
    // Room for exactly one triangle. The contents are never filled in, because this test looks at
    // return codes and not at pixels.
    ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(PlainVertex), 0, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                         buffer.put(), nullptr),
              D3D_OK);
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, sizeof(PlainVertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL)
        << "outside a scene";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The refused second BeginScene leaves the first scene open, as the successful draw after it
    // shows.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Vertices 1 to 3 are asked for, but the last one in the buffer is number 2.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL)
        << "past the end of the buffer";
    // Three times 0x7FFFFFFF is 0x17FFFFFFD, more than 32 bits hold. A range check done in 32-bit
    // arithmetic would compare a wrapped number.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFF0u, 0x7FFFFFFF),
              D3DERR_INVALIDCALL);
    // The format now needs 16 bytes per vertex while the stream still advances by 12.
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL)
        << "stride shorter than the vertex";
    // Back to a matching format, so that the next refusal can only come from the lock.
    ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL) << "locked";
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID), D3D_OK);
    // A different code from the refusals above: the call is well formed, but solid filling is not
    // offered.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Offset 1 plus 36 bytes ends at 37, one past the end of the buffer.
    EXPECT_EQ(buffer->Lock(1, 3 * sizeof(PlainVertex), &data, 0), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDeviceTest, ObjectsCountTheirReferences) {
    D3DRef<IDirect3D9> fromDevice;
    // Hands out a counted reference, which fromDevice takes over and releases.
    ASSERT_EQ(device->GetDirect3D(fromDevice.put()), D3D_OK);
    EXPECT_EQ(fromDevice.get(), direct3D.get());
    // Ours, the device's and the one just handed out.
    EXPECT_EQ(direct3D->AddRef(), 4u);
    EXPECT_EQ(direct3D->Release(), 3u);
    D3DRef<IDirect3DDevice9> copy = device;
    // The member and the copy make two, and this call the third.
    EXPECT_EQ(device->AddRef(), 3u);
    EXPECT_EQ(device->Release(), 2u);
    // The device keeps the Direct3D object alive after every other reference is gone.
    fromDevice.reset();
    direct3D.reset();
    D3DRef<IDirect3D9> again;
    // Works only because the device holds a reference of its own; the test gave up its last one
    // just before.
    EXPECT_EQ(device->GetDirect3D(again.put()), D3D_OK);
    EXPECT_TRUE(again);
}

TEST_F(SoftwareDeviceTest, OnlySingleSampledSurfacesExist) {
    // Covers each of the explicit sample counts from 2 to 16. The caller may pass null when it
    // does not want the number of quality levels.
    for (int samples = 2; samples <= 16; ++samples) {
        EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true,
                                                       static_cast<D3DMULTISAMPLE_TYPE>(samples),
                                                       nullptr),
                  D3DERR_NOTAVAILABLE);
    }
    // Starts at 0, so the 1 expected below must have been written by the call.
    std::uint32_t levels = 0;
    EXPECT_EQ(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, true,
                                                   D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
}

TEST_F(SoftwareDevicePreview, InViewShortcutDrawsWhatClippingWouldDraw) {
    // The model without vertex colours takes the shortcut for the parts wholly in view; the same
    // positions with a white colour of their own go through the clipping path throughout.
    const D3DMATRIX world = preview::multiply(preview::modelBaseRotation(),
                                              preview::rotationPitchYawRoll(0.4f, 0.6f, -0.2f));
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    // Both paths have to make the same culling decisions too, not just place the edges alike.
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
    std::vector<PlainVertex> plain;
    std::vector<ColouredVertex> coloured;
    for (const ModelVertex& v : meshPart1Vertices) {
        plain.push_back({v.x, v.y, v.z});
        coloured.push_back({v.x, v.y, v.z, white});
    }
    draw(D3DPT_TRIANGLELIST, plain, D3DFVF_XYZ);
    const auto shortcut = pixels();
    // The second picture has to be built from nothing, or pixels missing from it would be hidden
    // by the first.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    draw(D3DPT_TRIANGLELIST, coloured, colouredFormat);
    const auto clipped = pixels();
    // Two empty pictures would also be equal. More than 300 of the 3072 pixels have to be drawn
    // before the comparison means anything.
    EXPECT_GT(countNot(shortcut, background), 300u);
    EXPECT_EQ(shortcut, clipped);
}

// The device may keep what it measured about a buffer's vertices between draws. Writing to the
// buffer has to discard that, or a triangle that has left the view would still be drawn as if it
// were wholly inside.
TEST_F(SoftwareDeviceTest, RewrittenVerticesAreMeasuredAgain) {
    makeDevice(20, 20);
    // Leaves two pixels free on each side, so a line that passes the viewport's edge still has
    // target to land on.
    const D3DVIEWPORT9 inner{2, 2, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&inner), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    std::vector<PlainVertex> triangle{{-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, -0.5f, 0.5f}};
    D3DRef<IDirect3DVertexBuffer9> buffer;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(PlainVertex) * 3, 0, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                         buffer.put(), nullptr),
              D3D_OK);
    // Overwrites the same buffer object in place. Making a new one here would defeat the test.
    auto fill = [&](const std::vector<PlainVertex>& vertices) {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), sizeof(PlainVertex) * 3);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    };
    auto drawBuffer = [&] {
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, sizeof(PlainVertex)), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    };
    fill(triangle);
    drawBuffer(); // in view: measured and drawn by the shortcut
    // Far off to the right now: the edges to it must be clipped, not bent onto the border.
    triangle[1] = {40.0f, 0.5f, 0.5f};
    // The second corner is now at column 2 + 41 * 8 = 330. Pulling it back to the border would
    // change the slope of both edges that meet there, which the comparison would show.
    fill(triangle);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    drawBuffer();
    const auto reused = pixels();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    // A new buffer carries no earlier measurement, so its picture is the reference.
    draw(D3DPT_TRIANGLELIST, triangle, D3DFVF_XYZ); // a fresh buffer with the same corners
    EXPECT_EQ(reused, pixels());
}

TEST(PresentPacerTest, AllowsOnePresentPerRefreshInterval) {
    using namespace std::chrono_literals;
    // A rate of 0 cannot be turned into an interval, so the pacer falls back to 60 Hz, about 16.67
    // ms.
    PresentPacer pacer(0.0); // unknown rate
    EXPECT_EQ(pacer.interval(), std::chrono::duration_cast<PresentPacer::Clock::duration>(
                                    std::chrono::duration<double>(1.0 / 60.0)));
    const PresentPacer::Clock::time_point start{1s};
    EXPECT_TRUE(pacer.tryPresent(start));
    EXPECT_FALSE(pacer.tryPresent(start + 1ms));
    EXPECT_FALSE(pacer.tryPresent(start + 16ms));
    EXPECT_TRUE(pacer.tryPresent(start + 17ms));
    // The next time counts from the present that was let through, at 17 ms, not from a fixed grid:
    // 17 + 16.67 = 33.67 ms. That is why 30 ms is refused and 34 ms passes below.
    EXPECT_EQ(pacer.nextDue(), start + 17ms + pacer.interval());
    // A refused present does not restart the interval.
    EXPECT_FALSE(pacer.tryPresent(start + 30ms));
    EXPECT_TRUE(pacer.tryPresent(start + 34ms));

    // 1 / 144 s is about 6.94 ms. The NaN that follows brings back the 60 Hz interval instead of
    // spoiling the pacing.
    pacer.setRefreshRate(144.0);
    EXPECT_LT(pacer.interval(), 7ms);
    pacer.setRefreshRate(std::numeric_limits<double>::quiet_NaN());
    EXPECT_GT(pacer.interval(), 16ms);
}

TEST(PresentPacerTest, SwapChainsPresentingWithinOneRefreshFallDueTogether) {
    using namespace std::chrono_literals;
    PresentPacer first(60.0), second(60.0);
    const auto interval = first.interval();
    // Rounds a time down to the start of the refresh it falls in; the two checks below pin it to
    // at most 5 s and less than one interval before it.
    const auto refresh = PresentPacer::refreshStart(PresentPacer::Clock::time_point{5s}, interval);
    EXPECT_LE(refresh, PresentPacer::Clock::time_point{5s});
    EXPECT_GT(refresh + interval, PresentPacer::Clock::time_point{5s});
    // Hands the pacer the start of the current refresh instead of the moment itself. Presents at 3
    // ms and 11 ms thus count as the same time, and both chains fall due at one interval. With the
    // raw times they would be due at about 19.67 and 27.67 ms.
    auto at = [&](PresentPacer& pacer, PresentPacer::Clock::duration sinceRefresh) {
        return pacer.tryPresent(PresentPacer::refreshStart(refresh + sinceRefresh, interval));
    };
    EXPECT_TRUE(at(first, 3ms));
    EXPECT_TRUE(at(second, 11ms));
    EXPECT_FALSE(at(first, 15ms));
    EXPECT_FALSE(at(second, 16ms));
    EXPECT_EQ(first.nextDue(), refresh + interval);
    EXPECT_EQ(second.nextDue(), refresh + interval);
    // About 17.67 ms after the refresh began, so in the next one. Both chains may present again,
    // although less than a full interval has passed since their last calls.
    EXPECT_TRUE(at(first, interval + 1ms));
    EXPECT_TRUE(at(second, interval + 2ms));
}

} // namespace
