// The software device's wireframe triangles of one colour, pixel for pixel against the plain
// reference drawing, for edges of every short extent: both ends in one pixel, lines that fill a
// block of writes or need more, the ends of the block and list tables, lines walked one way or
// both, and edges running out of the viewport across each of its borders, in targets whose rows
// are wider than the viewport.
#include "D3DRef.h"
#include "PreviewTransforms.h"
#include "ReferenceWireframe.h"
#include "software/SoftwareDirect3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace nem;

namespace {

constexpr D3DCOLOR background = 0xFF102030;
constexpr D3DCOLOR white = 0xFFFFFFFF;
// Extents from -reach to reach pixels either way: beyond the 8 of a block and the 15 of the
// listed lines.
constexpr int reach = 17;
constexpr int cellWidth = 2 * reach + 4; // pixels between the edges of one row

struct PlainVertex {
    float x, y, z;
};

struct EdgeCase {
    std::string name;
    std::uint32_t width, height; // of the target, pixels
    D3DVIEWPORT9 viewport;       // where the rows are drawn
    float rowX, rowY;            // pixel of the first edge's first end in each row
};

void PrintTo(const EdgeCase& row, std::ostream* os) {
    *os << row.name;
}

// Takes pixel coordinates of the viewport's target to clip space: x across the viewport from -1
// to 1, y from 1 at its top to -1 at its bottom.
D3DMATRIX pixelsToClipSpace(const D3DVIEWPORT9& vp) {
    D3DMATRIX m = preview::identity();
    const float width = float(vp.Width), height = float(vp.Height);
    m.m[0][0] = 2.0f / width;
    m.m[1][1] = -2.0f / height;
    m.m[2][2] = 0.0f;
    m.m[3][0] = -1.0f - 2.0f * float(vp.X) / width;
    m.m[3][1] = 1.0f + 2.0f * float(vp.Y) / height;
    m.m[3][2] = 0.5f;
    return m;
}

// One row of edges with the vertical extent dy and every horizontal one, each shared by two
// triangles that run along it in opposite directions. Every other edge has the two on either
// side of it, facing the same way, so that it is walked both ways when they are kept; the others
// have them on one side, facing opposite ways, so that culling keeps one walk. The ends sit at
// varied places within their pixels, so that some edges start and end in one pixel.
std::vector<ReferenceVertex> rowOfEdges(const EdgeCase& row, int dy) {
    std::vector<ReferenceVertex> vertices;
    for (int dx = -reach; dx <= reach; ++dx) {
        const float fx = 0.125f * float((dx + 3 * dy + 64) % 8);
        const float fy = 0.125f * float((5 * dx + dy + 64) % 8);
        const float ax = row.rowX + float((dx + reach) * cellWidth) + fx, ay = row.rowY + fy;
        const float bx = ax + float(dx) + 0.5f * fy, by = ay + float(dy) + 0.5f * fx;
        // Corners off the edge, a few pixels out.
        const float sideX = float(-dy) * 0.3f + 2.5f, sideY = float(dx) * 0.3f + 1.5f;
        const float across = (dx + dy) % 2 == 0 ? -1.0f : 1.0f;
        const ReferenceVertex a{ax, ay, 0.0f, white}, b{bx, by, 0.0f, white};
        const ReferenceVertex c{ax + sideX, ay + sideY, 0.0f, white};
        const ReferenceVertex d{ax + across * sideX + 0.25f, ay + across * sideY - 0.5f, 0.0f,
                                white};
        vertices.insert(vertices.end(), {a, b, c, b, a, d});
    }
    return vertices;
}

class SoftwareDeviceShortEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SoftwareDeviceShortEdges, MatchTheReferenceWithEveryCullMode) {
    const EdgeCase& row = GetParam();
    D3DRef<IDirect3D9> direct3D =
        D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
    D3DRef<IDirect3DDevice9> device;
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = row.width;
    parameters.BackBufferHeight = row.height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0x42, &parameters, device.put()),
              D3D_OK);
    const D3DMATRIX world = pixelsToClipSpace(row.viewport);
    const D3DMATRIX same = preview::identity();
    const D3DMATRIX transform = referenceTransform(world, same, same);
    for (const D3DCULL cull : {D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE}) {
        for (int dy = -reach; dy <= reach; ++dy) {
            const std::vector<ReferenceVertex> edges = rowOfEdges(row, dy);
            std::vector<PlainVertex> positions;
            for (const ReferenceVertex& v : edges) {
                positions.push_back({v.x, v.y, v.z});
            }
            D3DRef<IDirect3DVertexBuffer9> buffer;
            const auto bytes = static_cast<std::uint32_t>(positions.size() * sizeof(PlainVertex));
            ASSERT_EQ(device->CreateVertexBuffer(bytes, 0, D3DFVF_XYZ, D3DPOOL_MANAGED,
                                                 buffer.put(), nullptr),
                      D3D_OK);
            void* mapped = nullptr;
            ASSERT_EQ(buffer->Lock(0, 0, &mapped, 0), D3D_OK);
            std::memcpy(mapped, positions.data(), bytes);
            ASSERT_EQ(buffer->Unlock(), D3D_OK);

            const D3DVIEWPORT9 whole{0, 0, row.width, row.height, 0.0f, 1.0f};
            ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
            ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
            ASSERT_EQ(device->SetViewport(&row.viewport), D3D_OK);
            ASSERT_EQ(device->BeginScene(), D3D_OK);
            device->SetRenderState(D3DRS_CULLMODE, cull);
            device->SetRenderState(D3DRS_LIGHTING, 0);
            device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
            device->SetTransform(D3DTS_WORLD, &world);
            device->SetTransform(D3DTS_VIEW, &same);
            device->SetTransform(D3DTS_PROJECTION, &same);
            ASSERT_EQ(device->SetFVF(D3DFVF_XYZ), D3D_OK);
            ASSERT_EQ(device->SetStreamSource(0, buffer.get(), 0, sizeof(PlainVertex)), D3D_OK);
            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0,
                                            static_cast<std::uint32_t>(positions.size() / 3)),
                      D3D_OK);
            ASSERT_EQ(device->EndScene(), D3D_OK);

            std::vector<std::uint32_t> wanted(std::size_t{row.width} * row.height, background);
            ReferenceTarget target{wanted,
                                   int(row.width),
                                   int(row.height),
                                   int(row.viewport.X),
                                   int(row.viewport.Y),
                                   int(row.viewport.Width),
                                   int(row.viewport.Height)};
            referenceWireTriangles(target, edges, transform, cull);

            D3DRef<IDirect3DSwapChain9> swapChain;
            D3DRef<IDirect3DSurface9> backBuffer;
            ASSERT_EQ(device->GetSwapChain(0, swapChain.put()), D3D_OK);
            ASSERT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put()),
                      D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(backBuffer->LockRect(&locked, 0), D3D_OK);
            std::vector<std::uint32_t> actual(wanted.size());
            for (std::uint32_t y = 0; y < row.height; ++y) {
                std::memcpy(actual.data() + std::size_t{y} * row.width,
                            static_cast<const std::byte*>(locked.pBits) +
                                std::size_t{y} * static_cast<std::size_t>(locked.Pitch),
                            std::size_t{row.width} * 4);
            }
            ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
            ASSERT_GT(std::count(wanted.begin(), wanted.end(), white), reach)
                << "the edges show with cull mode " << cull << ", dy " << dy;
            std::size_t differing = 0, first = 0;
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if (actual[i] != wanted[i] && differing++ == 0) {
                    first = i;
                }
            }
            EXPECT_EQ(differing, 0u) << "cull " << cull << ", dy " << dy << ": first at ("
                                     << first % row.width << ", " << first / row.width << ")";
        }
    }
}

std::vector<EdgeCase> edgeCases() {
    constexpr std::uint32_t rowWidth = (2 * reach + 1) * cellWidth;
    return {
        {.name = "AllInView",
         .width = rowWidth + 40,
         .height = 2 * reach + 12,
         .viewport = {0, 0, rowWidth + 40, 2 * reach + 12, 0.0f, 1.0f},
         .rowX = 20.0f,
         .rowY = float(reach + 5)},
        {.name = "InnerViewportOfAWiderTarget",
         .width = rowWidth + 97,
         .height = 2 * reach + 31,
         .viewport = {53, 17, rowWidth + 11, 2 * reach + 9, 0.0f, 1.0f},
         .rowX = 60.0f,
         .rowY = float(reach + 21)},
        // The first and last edges reach past the left and right borders, the tall ones past the
        // top and bottom.
        {.name = "AcrossEveryBorder",
         .width = rowWidth + 23,
         .height = reach + 14,
         .viewport = {9, 4, rowWidth - 2 * reach, reach, 0.0f, 1.0f},
         .rowX = 9.0f - float(reach) + 0.5f,
         .rowY = 4.0f + float(reach) / 2},
        {.name = "ViewportOfOneRow",
         .width = rowWidth + 5,
         .height = 9,
         .viewport = {2, 4, rowWidth, 1, 0.0f, 1.0f},
         .rowX = 2.0f,
         .rowY = 4.25f},
    };
}

INSTANTIATE_TEST_SUITE_P(Rows, SoftwareDeviceShortEdges, ::testing::ValuesIn(edgeCases()),
                         [](const auto& row) { return row.param.name; });

} // namespace
