// The software device's frames of the controller preview, pixel for pixel against the plain
// reference drawing: in view, partly outside every clip plane, behind the eye, with every cull
// mode, in inner viewports and odd target sizes, and with colours mixed along clipped edges.
#include "ControllerModel.h"
#include "D3DRef.h"
#include "PreviewTransforms.h"
#include "ReferenceWireframe.h"
#include "software/RasterWideLoops.h"
#include "software/SoftwareDirect3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace nem;

namespace {

// The device clears to this colour and the reference starts from it, so untouched pixels agree.
// Pictures are compared as whole 32-bit values, so the FF in the top byte has to match as well,
// even though the back buffer format is X8R8G8B8.
constexpr D3DCOLOR background = 0xFF102030;

// Laid out as colouredFormat describes it: 12 bytes of position, then 4 of diffuse colour. The 16
// bytes in total are also the stride that drawBuffer passes for formats without a normal, so a new
// field would break the draws.
struct ColouredVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr std::uint32_t colouredFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The rows in scenes() name these fields with designated initializers, which C++ accepts only in
// declaration order, so moving a field here means reordering it in the rows too.
struct Scene {
    std::string name;
    float pitch = 0, yaw = 0, roll = 0; // radians
    float tx = 0, ty = 0, tz = 0;       // world units
    float scale = 1;
    std::uint32_t width = 250, height = 150;
    std::optional<D3DVIEWPORT9> viewport = std::nullopt; // the whole target when empty
    D3DCULL cull = D3DCULL_CCW;
    bool colouredModel = false; // the model's vertices carry colours of their own

    // The scale goes into the upper 3x3 part alone, and the shift is written to the last row
    // afterwards. A scene with scale 7 therefore grows sevenfold about its own origin, while tx,
    // ty and tz stay in plain world units.
    D3DMATRIX orientation() const {
        D3DMATRIX m = preview::rotationPitchYawRoll(pitch, yaw, roll);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                m.m[row][column] *= scale;
            }
        }
        m.m[3][0] = tx;
        m.m[3][1] = ty;
        m.m[3][2] = tz;
        return m;
    }
};

// GoogleTest finds this by argument-dependent lookup and prints the scene's name for the parameter
// instead of a dump of its bytes.
void PrintTo(const Scene& scene, std::ostream* os) {
    *os << scene.name;
}

// Colours depend on the vertex's index, not on its position, so a corner repeated in another
// triangle generally gets another colour. Index 0 gives 0xFF000000 and index 1 gives 0xFF9E3779.
// For larger indices the product outgrows 32 bits, but the cast drops the excess and the OR keeps
// the alpha byte at FF.
std::vector<ReferenceVertex> modelPart(const ModelVertex* vertices, std::size_t count,
                                       bool coloured) {
    std::vector<ReferenceVertex> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Colours that differ between the corners of most triangles.
        const auto colour =
            coloured ? static_cast<D3DCOLOR>(0xFF000000u | (i * 2654435761u >> 8)) : 0xFFFFFFFFu;
        out.push_back({vertices[i].x, vertices[i].y, vertices[i].z, colour});
    }
    return out;
}

// A software device drawing the preview's frame into its implicit back buffer.
class PreviewFrames {
public:
    // The vectors part1, part2 and axes stay in memory for expected(), while the buffers hold the
    // same vertices for draw(). The device has to be created before the first makeBuffer call.
    // Checks here are EXPECT_EQ because the fatal ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit PreviewFrames(const Scene& scene_) : scene(scene_) {
        direct3D = D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = scene.width;
        parameters.BackBufferHeight = scene.height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0x42, &parameters, device.put()),
                  D3D_OK);
        part1 = modelPart(meshPart1Vertices, meshPart1VertexCount, scene.colouredModel);
        // The second part stays white even in a coloured scene, which matches part2Buffer: it is
        // always filled from the mesh in modelVertexFormat.
        part2 = modelPart(meshPart2Vertices, meshPart2VertexCount, false);
        for (const AxisVertex& v : axesVertices) {
            axes.push_back({v.x, v.y, v.z, v.color});
        }
        // The coloured buffer is filled from part1 itself, so the device and the reference read
        // identical colours. It has no normals, so draw() has to pick colouredFormat for this part
        // under the same condition.
        if (scene.colouredModel) {
            std::vector<ColouredVertex> vertices;
            for (const ReferenceVertex& v : part1) {
                vertices.push_back({v.x, v.y, v.z, v.colour});
            }
            part1Buffer = makeBuffer(vertices.data(), vertices.size() * sizeof(ColouredVertex),
                                     colouredFormat);
        } else {
            part1Buffer =
                makeBuffer(meshPart1Vertices, sizeof meshPart1Vertices, modelVertexFormat);
        }
        part2Buffer = makeBuffer(meshPart2Vertices, sizeof meshPart2Vertices, modelVertexFormat);
        axesBuffer = makeBuffer(axesVertices, sizeof axesVertices, axisVertexFormat);
    }

    // One frame as the preview draws it, with the model and axes turned by the orientation.
    void draw(const D3DMATRIX& orientation) {
        // The viewport has to be set before the clear, because Clear without rectangles fills only
        // the current viewport. Pixels outside it keep what the new back buffer held, and
        // expected() counts on that being opaque black.
        if (scene.viewport) {
            ASSERT_EQ(device->SetViewport(&*scene.viewport), D3D_OK);
        }
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRS_CULLMODE, scene.cull);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        // The base rotation applies to the model alone; the axes are drawn further down with the
        // bare orientation. expected() forms the same product in the same order, and a change to
        // one needs the same change in the other.
        const D3DMATRIX modelWorld = preview::multiply(preview::modelBaseRotation(), orientation);
        device->SetTransform(D3DTS_WORLD, &modelWorld);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // The order of the three draws matters: where lines cross, the later one decides the
        // pixel. expected() draws part one, part two and the axes in this order too.
        drawBuffer(part1Buffer, scene.colouredModel ? colouredFormat : modelVertexFormat,
                   D3DPT_TRIANGLELIST, part1.size() / 3);
        drawBuffer(part2Buffer, modelVertexFormat, D3DPT_TRIANGLELIST, part2.size() / 3);
        device->SetTransform(D3DTS_WORLD, &orientation);
        // The count is fixed at three lines, whereas expected() draws everything in axes, so the
        // two agree only while axesVertices holds six vertices.
        drawBuffer(axesBuffer, axisVertexFormat, D3DPT_LINELIST, 3);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // The same frame by the reference drawing.
    std::vector<std::uint32_t> expected(const D3DMATRIX& orientation) const {
        // The picture starts as opaque black and only the viewport's rectangle is then painted
        // with the background, which mirrors a clear limited to the viewport. In the InnerViewport
        // scene this leaves a black border around the 250 by 150 area.
        std::vector<std::uint32_t> pixels(std::size_t{scene.width} * scene.height, 0xFF000000u);
        const D3DVIEWPORT9 vp =
            scene.viewport.value_or(D3DVIEWPORT9{0, 0, scene.width, scene.height, 0.0f, 1.0f});
        for (std::uint32_t y = vp.Y; y < vp.Y + vp.Height; ++y) {
            for (std::uint32_t x = vp.X; x < vp.X + vp.Width; ++x) {
                pixels[std::size_t{y} * scene.width + x] = background;
            }
        }
        ReferenceTarget target{pixels,    int(scene.width), int(scene.height), int(vp.X),
                               int(vp.Y), int(vp.Width),    int(vp.Height)};
        const D3DMATRIX modelWorld = preview::multiply(preview::modelBaseRotation(), orientation);
        const D3DMATRIX model = referenceTransform(modelWorld, view, projection);
        referenceWireTriangles(target, part1, model, scene.cull);
        referenceWireTriangles(target, part2, model, scene.cull);
        referenceLines(target, axes, referenceTransform(orientation, view, projection));
        return pixels;
    }

    // Reads back the frame that draw() left in the back buffer. The result has no padding between
    // rows, so pixel (x, y) is at y * width + x, just as in the picture from expected().
    std::vector<std::uint32_t> pixels() {
        D3DRef<IDirect3DSwapChain9> swapChain;
        D3DRef<IDirect3DSurface9> backBuffer;
        EXPECT_EQ(device->GetSwapChain(0, swapChain.put()), D3D_OK);
        EXPECT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(backBuffer->LockRect(&locked, 0), D3D_OK);
        std::vector<std::uint32_t> copy(std::size_t{scene.width} * scene.height);
        // Rows are copied one at a time because Pitch, the distance in bytes between rows of the
        // surface, may be more than width * 4. At width 37 each row takes 148 bytes, wherever the
        // next one starts.
        for (std::uint32_t y = 0; y < scene.height; ++y) {
            std::memcpy(copy.data() + std::size_t{y} * scene.width,
                        static_cast<const std::byte*>(locked.pBits) +
                            std::size_t{y} * static_cast<std::size_t>(locked.Pitch),
                        std::size_t{scene.width} * 4);
        }
        EXPECT_EQ(backBuffer->UnlockRect(), D3D_OK);
        return copy;
    }

    // Where two pictures first differ, for the failure message.
    std::string firstDifference(const std::vector<std::uint32_t>& actual,
                                const std::vector<std::uint32_t>& wanted) const {
        // Both pictures must have the same size, since the loop runs over one and indexes both. An
        // index turns back into a position by the scene's width: at width 250, index 1003 is
        // reported as (3, 4).
        std::size_t count = 0, first = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            if (actual[i] != wanted[i]) {
                // The index is taken only while the count is still zero, so later differences
                // raise the count without moving the reported position.
                first = count == 0 ? i : first;
                ++count;
            }
        }
        if (count == 0) {
            return "none";
        }
        char text[160];
        std::snprintf(text, sizeof text, "%zu pixels, first at (%zu, %zu): %08X instead of %08X",
                      count, first % scene.width, first / scene.width, actual[first],
                      wanted[first]);
        return text;
    }

private:
    // Copies the data into the buffer, so the caller's array may go away afterwards, as the
    // constructor's local vertices do. A size of 0 in Lock means the whole buffer. The checks are
    // not fatal because ASSERT macros need a function that returns void.
    D3DRef<IDirect3DVertexBuffer9> makeBuffer(const void* data, std::size_t bytes,
                                              std::uint32_t fvf) {
        D3DRef<IDirect3DVertexBuffer9> buffer;
        EXPECT_EQ(device->CreateVertexBuffer(static_cast<std::uint32_t>(bytes), 0, fvf,
                                             D3DPOOL_MANAGED, buffer.put(), nullptr),
                  D3D_OK);
        void* mapped = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &mapped, 0), D3D_OK);
        std::memcpy(mapped, data, bytes);
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        return buffer;
    }

    // The count is in primitives, not vertices, which is why callers divide triangle lists by
    // three.
    void drawBuffer(const D3DRef<IDirect3DVertexBuffer9>& buffer, std::uint32_t fvf,
                    D3DPRIMITIVETYPE type, std::size_t count) {
        D3DVERTEXBUFFER_DESC desc;
        ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
        // The stride follows from the format: 32 bytes for vertices with a normal, 16 for a
        // position with a colour. A format of any other size would need a case of its own here.
        const std::uint32_t stride = (fvf & D3DFVF_NORMAL) != 0 ? 32 : 16;
        ASSERT_EQ(device->SetFVF(fvf), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, stride), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(type, 0, static_cast<std::uint32_t>(count)), D3D_OK);
    }

    // Members are initialized in the order they are declared, and the initializer of projection
    // reads scene, so scene has to stay ahead of it.
    const Scene scene;
    const D3DMATRIX view = preview::previewView();
    // The aspect ratio comes from the viewport when there is one. InnerViewport therefore uses 250
    // / 150, about 1.67, and not the 300 / 200 = 1.5 of its target.
    const D3DMATRIX projection =
        preview::previewProjection(float(scene.viewport ? scene.viewport->Width : scene.width) /
                                   float(scene.viewport ? scene.viewport->Height : scene.height));
    std::vector<ReferenceVertex> part1, part2, axes;
    // Members are destroyed in reverse order, so the buffers let go of their references before the
    // device does, and the device before the Direct3D object.
    D3DRef<IDirect3D9> direct3D;
    D3DRef<IDirect3DDevice9> device;
    D3DRef<IDirect3DVertexBuffer9> part1Buffer, part2Buffer, axesBuffer;
};

class SoftwareDeviceMatchesReference : public ::testing::TestWithParam<Scene> {
protected:
    // Draws the scene's frame and compares it with the reference, pixel for pixel.
    static void expectTheReferenceFrame(const Scene& scene) {
        PreviewFrames frames(scene);
        const D3DMATRIX orientation = scene.orientation();
        frames.draw(orientation);
        const auto actual = frames.pixels();
        const auto wanted = frames.expected(orientation);
        // Two empty pictures would agree as well, so the reference must first contain at least one
        // pixel that is neither background nor the black outside the viewport. The OnePixel scene
        // passes only if its single pixel is hit.
        EXPECT_GT(
            std::count_if(wanted.begin(), wanted.end(),
                          [](std::uint32_t p) { return p != background && p != 0xFF000000u; }),
            0)
            << "the scene shows something";
        // Comparing inside EXPECT_TRUE keeps the pixel vectors out of the failure message; the
        // text from firstDifference, built only on failure, takes their place.
        EXPECT_TRUE(actual == wanted) << frames.firstDifference(actual, wanted);
    }
};

TEST_P(SoftwareDeviceMatchesReference, PreviewFrame) {
    expectTheReferenceFrame(GetParam());
}

// The rasterizer's narrower loops, which processors without AVX2 take, held to the reference as
// well: on a processor with AVX2 the test above sees only the wide ones.
TEST_P(SoftwareDeviceMatchesReference, PreviewFrameWithoutTheWideLoops) {
    // The destructor turns the wide loops back on however the test body ends, so that later tests
    // in the same process do not run with them still off. The object needs its name: an unnamed
    // temporary would be destroyed before the frame is drawn.
    struct NarrowLoops {
        NarrowLoops() { allowRasterWideLoops(false); }
        ~NarrowLoops() { allowRasterWideLoops(true); }
        // A copy would turn the wide loops back on as soon as it was destroyed, while the original
        // still expects them off.
        NarrowLoops(const NarrowLoops&) = delete;
        NarrowLoops& operator=(const NarrowLoops&) = delete;
    } narrow;
    expectTheReferenceFrame(GetParam());
}

// Triangles over a small grid of shared corners, picked at random: edges shared by many
// triangles in either direction, repeated triangles, corners used twice in one triangle, and
// parts reaching out of view.
TEST(SoftwareDeviceTriangleSoup, MatchesTheReferenceWithEveryCullMode) {
    // The fixed seed makes each run with the same standard library draw the same triangles.
    // Another library may turn the generator's numbers into other picks, so the checks below rely
    // on no particular triangle.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 35);
    std::vector<ReferenceVertex> soup;
    // Maps 0 to 35 onto a grid of six by six points, x from -120 to 180 and y from -90 to 135,
    // with depths that vary from 0 to 80. Index 8 is column 2 of row 1 and gives (0, -45, 80).
    // Equal indices give bit-identical corners, which is what makes edges truly shared.
    auto corner = [](int i) {
        return ReferenceVertex{-120.0f + 60.0f * float(i % 6), -90.0f + 45.0f * float(i / 6),
                               float((i * 37) % 11) * 8.0f, 0xFFFFFFFFu};
    };
    // Every seventh triangle, beginning with the first, is added twice in a row. That makes 43
    // repeats, so 343 triangles and 1029 vertices in all. Equal picks are kept on purpose, giving
    // triangles that collapse to a line or a point.
    for (int t = 0; t < 300; ++t) {
        const int a = pick(random), b = pick(random), c = pick(random);
        for (int repeat = t % 7 == 0 ? 2 : 1; repeat > 0; --repeat) {
            soup.push_back(corner(a));
            soup.push_back(corner(b));
            soup.push_back(corner(c));
        }
    }
    std::vector<ColouredVertex> vertices;
    for (const ReferenceVertex& v : soup) {
        vertices.push_back({v.x, v.y, v.z, v.colour});
    }
    const std::uint32_t width = 96, height = 64;
    const D3DMATRIX view = preview::previewView();
    const D3DMATRIX projection = preview::previewProjection(float(width) / float(height));
    const D3DMATRIX world = preview::rotationPitchYawRoll(0.3f, -0.5f, 0.2f);
    for (const D3DCULL cull : {D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE}) {
        // Each cull mode gets its own device, so no picture or render state carries over from the
        // mode before.
        D3DRef<IDirect3D9> direct3D =
            D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
        D3DRef<IDirect3DDevice9> device;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0x42, &parameters, device.put()),
                  D3D_OK);
        D3DRef<IDirect3DVertexBuffer9> buffer;
        const auto bytes = static_cast<std::uint32_t>(vertices.size() * sizeof(ColouredVertex));
        ASSERT_EQ(device->CreateVertexBuffer(bytes, 0, colouredFormat, D3DPOOL_MANAGED,
                                             buffer.put(), nullptr),
                  D3D_OK);
        void* mapped = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &mapped, 0), D3D_OK);
        std::memcpy(mapped, vertices.data(), bytes);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetRenderState(D3DRS_CULLMODE, cull);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // Positions only: the same corners without colours of their own take the shared-corner
        // drawing.
        ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
        // The stride is 16 although the format describes only 12 bytes: the device steps over the
        // colour stored in each vertex. With lighting off and no diffuse colour, Direct3D draws in
        // white, which is the colour the reference corners carry.
        ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, sizeof(ColouredVertex)), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0,
                                        static_cast<std::uint32_t>(vertices.size() / 3)),
                  D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);

        // No viewport is set in this test, so the clear covers the whole target and the reference
        // can start from the background everywhere.
        std::vector<std::uint32_t> wanted(std::size_t{width} * height, background);
        ReferenceTarget target{wanted, int(width), int(height), 0, 0, int(width), int(height)};
        referenceWireTriangles(target, soup, referenceTransform(world, view, projection), cull);

        D3DRef<IDirect3DSwapChain9> swapChain;
        D3DRef<IDirect3DSurface9> backBuffer;
        ASSERT_EQ(device->GetSwapChain(0, swapChain.put()), D3D_OK);
        ASSERT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(backBuffer->LockRect(&locked, 0), D3D_OK);
        const auto* first = static_cast<const std::uint32_t*>(locked.pBits);
        const std::vector<std::uint32_t> actual(first, first + wanted.size());
        ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
        // The count is taken from the reference, so a pose or cull mode that hides nearly
        // everything fails here instead of passing as two matching empty pictures.
        EXPECT_GT(std::count(wanted.begin(), wanted.end(), 0xFFFFFFFFu), 200) << cull;
        EXPECT_TRUE(actual == wanted) << "cull mode " << cull;
    }
}

// Lines between random points of a box far larger than the view volume: most cross one or more
// of its bounds, some pass behind the eye or beyond the far plane, and the colours mixed at their
// clipped ends must land as the reference mixes them.
TEST(SoftwareDeviceLineSoup, MatchesTheReferenceThroughEveryClipPlane) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-900.0f, 900.0f);
    std::uniform_real_distribution<float> deep(-5600.0f, 1200.0f);
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
    std::vector<ReferenceVertex> lines;
    // Makes 1200 end points, used in pairs as 600 lines. The braces evaluate their elements from
    // left to right, so x, y, depth and colour always take their random numbers in that order.
    for (int i = 0; i < 2 * 600; ++i) {
        lines.push_back(
            {across(random), across(random), deep(random), 0xFF000000u | colour(random)});
    }
    std::vector<ColouredVertex> vertices;
    for (const ReferenceVertex& v : lines) {
        vertices.push_back({v.x, v.y, v.z, v.colour});
    }
    const std::uint32_t width = 120, height = 80;
    // With the identity as world matrix, the random points are world coordinates already, and only
    // the preview's view and projection act on them.
    const D3DMATRIX world = preview::identity();
    const D3DMATRIX view = preview::previewView();
    const D3DMATRIX projection = preview::previewProjection(float(width) / float(height));
    D3DRef<IDirect3D9> direct3D =
        D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
    D3DRef<IDirect3DDevice9> device;
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0x42, &parameters, device.put()),
              D3D_OK);
    D3DRef<IDirect3DVertexBuffer9> buffer;
    const auto bytes = static_cast<std::uint32_t>(vertices.size() * sizeof(ColouredVertex));
    ASSERT_EQ(device->CreateVertexBuffer(bytes, 0, colouredFormat, D3DPOOL_MANAGED, buffer.put(),
                                         nullptr),
              D3D_OK);
    void* mapped = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &mapped, 0), D3D_OK);
    std::memcpy(mapped, vertices.data(), bytes);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Cull and fill mode are left alone because they apply to triangles, not to line lists.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Unlike the triangle soup, the format here includes the diffuse colour, so the colours of the
    // two ends are blended along each line and clipping has to produce the right mix at a cut end.
    ASSERT_EQ(device->SetFVF(colouredFormat), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, sizeof(ColouredVertex)), D3D_OK);
    ASSERT_EQ(
        device->DrawPrimitive(D3DPT_LINELIST, 0, static_cast<std::uint32_t>(vertices.size() / 2)),
        D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    std::vector<std::uint32_t> wanted(std::size_t{width} * height, background);
    ReferenceTarget target{wanted, int(width), int(height), 0, 0, int(width), int(height)};
    // The lines go in with the order of the vertex buffer, so where two of them cross, the same
    // one ends up on top in both pictures.
    referenceLines(target, lines, referenceTransform(world, view, projection));

    D3DRef<IDirect3DSwapChain9> swapChain;
    D3DRef<IDirect3DSurface9> backBuffer;
    ASSERT_EQ(device->GetSwapChain(0, swapChain.put()), D3D_OK);
    ASSERT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(backBuffer->LockRect(&locked, 0), D3D_OK);
    const auto* first = static_cast<const std::uint32_t*>(locked.pBits);
    const std::vector<std::uint32_t> actual(first, first + wanted.size());
    ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
    // The colours are random, so any pixel that differs from the background counts. More than 500
    // of the 9600 pixels must be covered.
    EXPECT_GT(std::count_if(wanted.begin(), wanted.end(),
                            [](std::uint32_t p) { return p != background; }),
              500)
        << "the lines show";
    EXPECT_TRUE(actual == wanted);
}

std::vector<Scene> scenes() {
    // Lies fully inside the 300 by 200 target of its scene: it ends at x = 280 and y = 170,
    // leaving a border on all four sides where a stray pixel would show.
    const D3DVIEWPORT9 inner{30, 20, 250, 150, 0.0f, 1.0f};
    std::vector<Scene> rows = {
        {.name = "NeutralPose"},
        {.name = "TiltedLikeALiveSlot", .pitch = 0.4f, .yaw = 0.6f, .roll = -0.2f},
        {.name = "TiltedAtTwiceTheSize",
         .pitch = 0.4f,
         .yaw = 0.6f,
         .roll = -0.2f,
         .width = 500,
         .height = 300},
        {.name = "UpsideDown", .pitch = 3.1f, .yaw = 0.2f},
        {.name = "SideOn", .yaw = 1.5708f},
        {.name = "SmallestPreview", .pitch = -0.5f, .yaw = 2.0f, .width = 50, .height = 50},
        {.name = "TallAndNarrow", .pitch = 1.0f, .roll = 0.7f, .width = 37, .height = 91},
        {.name = "OnePixel", .yaw = 0.3f, .width = 1, .height = 1},
        {.name = "InnerViewport",
         .pitch = 0.3f,
         .yaw = -0.8f,
         .width = 300,
         .height = 200,
         .viewport = inner},
        {.name = "CullClockwise", .pitch = 0.4f, .yaw = 0.6f, .roll = -0.2f, .cull = D3DCULL_CW},
        {.name = "CullNone", .pitch = 0.4f, .yaw = 0.6f, .roll = -0.2f, .cull = D3DCULL_NONE},
        {.name = "PartlyOffTheLeft", .yaw = 0.5f, .tx = 280},
        {.name = "PartlyOffTheRight", .pitch = 0.9f, .tx = -300},
        {.name = "PartlyOffTheTopAndBottom", .roll = 1.4f, .ty = 60, .width = 250, .height = 80},
        {.name = "ReachingBehindTheEye", .pitch = 1.2f, .yaw = 0.4f, .tz = 420},
        {.name = "BeyondTheFarPlane", .pitch = 0.2f, .yaw = 1.0f, .tz = -4650},
        {.name = "CloseUpWithLongClippedEdges", .pitch = 0.3f, .yaw = 0.2f, .scale = 7},
        {.name = "ColoursMixedAlongClippedEdges",
         .pitch = 0.6f,
         .yaw = -0.4f,
         .tx = 150,
         .tz = 300,
         .colouredModel = true},
    };
    // The poses depend on the seed and on the order of the draws. Another draw put into the loop
    // would change every pose after it.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
    std::uniform_real_distribution<float> shift(-150.0f, 150.0f);
    for (int i = 0; i < 8; ++i) {
        Scene scene{.name = "RandomPose" + std::to_string(i)};
        scene.pitch = angle(random);
        scene.yaw = angle(random);
        scene.roll = angle(random);
        scene.tx = shift(random);
        scene.ty = shift(random);
        // Depth is shifted over twice the range of the other two directions, from -300 to 300.
        scene.tz = 2.0f * shift(random);
        rows.push_back(scene);
    }
    return rows;
}

// Each of the 26 scenes, 18 written out and 8 random, runs through both parameterized tests. The
// scene's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, SoftwareDeviceMatchesReference, ::testing::ValuesIn(scenes()),
                         [](const auto& row) { return row.param.name; });

} // namespace
