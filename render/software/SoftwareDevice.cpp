/*
 * Keeps the bound drawing state and turns clears and draws into commands for the render target.
 * Clears of the target and draws are queued with the state they need, so later state changes leave
 * them alone, while depth and stencil clears write their pixels at once. Bound targets and streams
 * are held as shared storage rather than as interface objects. Creation and reset both build the
 * implicit swap chain first and then restore the default states, since the default target is that
 * chain's back buffer. Drawing needs an open scene, a position in the vertex format and an
 * unlocked stream.
 */
#include "software/SoftwareDevice.h"

#include "PreviewTransforms.h"
#include "software/SoftwareSurface.h"
#include "software/SoftwareSwapChain.h"
#include "software/SoftwareVertexBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace nem {

namespace {

using preview::identity;
using preview::multiply;

constexpr std::uint32_t supportedVertexBits =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Largest vertex buffer the software device makes.
constexpr std::uint32_t maxVertexBufferBytes = 256u << 20;

constexpr D3DCOLOR opaqueWhite = 0xFFFFFFFFu;
constexpr D3DCOLOR opaqueBlack = 0xFF000000u;

// Bytes of one vertex of the format, in the field order XYZ, NORMAL, DIFFUSE, TEX1.
std::uint32_t vertexSize(std::uint32_t fvf) {
    // Adds up the fields present: position with diffuse gives 12 + 4 = 16 bytes, all four fields
    // give 36.
    std::uint32_t size = 0;
    size += (fvf & D3DFVF_XYZ) != 0 ? 12 : 0;
    size += (fvf & D3DFVF_NORMAL) != 0 ? 12 : 0;
    size += (fvf & D3DFVF_DIFFUSE) != 0 ? 4 : 0;
    size += (fvf & D3DFVF_TEX1) != 0 ? 8 : 0;
    return size;
}

// The position's 12 bytes are counted without a check because DrawPrimitive refuses formats that
// lack it. The colour therefore starts at byte 12, or at 24 after a normal.
std::uint32_t diffuseOffset(std::uint32_t fvf) {
    return 12 + ((fvf & D3DFVF_NORMAL) != 0 ? 12u : 0u);
}

// Gives null both for a null surface and for one of another class, so callers test the result once
// for both.
SoftwareSurface* asSoftwareSurface(IDirect3DSurface9* surface) {
    return dynamic_cast<SoftwareSurface*>(surface);
}

} // namespace

// The reference on direct3D is taken last, after the allocations above it, so one that throws
// leaves no reference behind. The viewport gets its values later, in restoreDefaultStates.
SoftwareDevice::SoftwareDevice(IDirect3D9* direct3D_, D3DWindowHandle focusWindow_)
    : direct3D(direct3D_), focusWindow(focusWindow_), blockers(std::make_shared<ResetBlockers>()),
      world(identity()), view(identity()), projection(identity()),
      scratch(std::make_shared<RasterScratch>()) {
    direct3D->AddRef();
}

SoftwareDevice::~SoftwareDevice() {
    // The chain is still null when create gives up because the implicit swap chain could not be
    // made.
    if (implicitSwapChain != nullptr) {
        implicitSwapChain->Release();
    }
    direct3D->Release();
}

HRESULT SoftwareDevice::create(IDirect3D9* direct3D, D3DWindowHandle focusWindow,
                               D3DPRESENT_PARAMETERS* parameters, SoftwareDevice** device) {
    if (device == nullptr || parameters == nullptr || direct3D == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    SoftwareDevice* made = nullptr;
    try {
        made = new SoftwareDevice(direct3D, focusWindow);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const HRESULT result = made->makeImplicitSwapChain(parameters);
    if (failed(result)) {
        // The count starts at one, so this Release deletes the half-made device and gives back its
        // reference on direct3D.
        made->Release();
        return result;
    }
    made->restoreDefaultStates();
    *device = made;
    return D3D_OK;
}

// Used by both create and Reset. The old chain is released only once the new one exists, so a
// failure leaves the device with the chain it had.
HRESULT SoftwareDevice::makeImplicitSwapChain(D3DPRESENT_PARAMETERS* parameters) {
    D3DPRESENT_PARAMETERS wanted = *parameters;
    if (wanted.hDeviceWindow == 0) {
        wanted.hDeviceWindow = focusWindow;
    }
    SoftwareSwapChain* swapChain = nullptr;
    const HRESULT result = SoftwareSwapChain::create(wanted, blockers, false, &swapChain);
    if (failed(result)) {
        return result;
    }
    if (implicitSwapChain != nullptr) {
        implicitSwapChain->Release();
    }
    implicitSwapChain = swapChain;
    // Writes the values in use back to the caller; on failure the caller's structure is not
    // touched here.
    implicitSwapChain->GetPresentParameters(parameters);
    return D3D_OK;
}

// Needs an implicit swap chain, whose back buffer becomes the target. After a reset the depth
// surface, stream, vertex format and transforms must all be set again, even if the vertex buffer
// itself survived.
void SoftwareDevice::restoreDefaultStates() {
    renderTarget = implicitSwapChain->backBuffer();
    depthStencil.reset();
    viewport = D3DVIEWPORT9{0, 0, renderTarget->width, renderTarget->height, 0.0f, 1.0f};
    fillMode = D3DFILL_SOLID;
    cullMode = D3DCULL_CCW;
    lighting = true;
    world = view = projection = identity();
    vertexFormat = 0;
    stream.reset();
    streamOffset = streamStride = 0;
    inScene = false;
}

HRESULT SoftwareDevice::TestCooperativeLevel() {
    return D3D_OK;
}

HRESULT SoftwareDevice::GetDirect3D(IDirect3D9** result) {
    if (result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    direct3D->AddRef();
    *result = direct3D;
    return D3D_OK;
}

HRESULT SoftwareDevice::GetSwapChain(std::uint32_t index, IDirect3DSwapChain9** swapChain) {
    if (swapChain == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *swapChain = nullptr;
    if (index != 0) {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives its own reference and must release it.
    implicitSwapChain->AddRef();
    *swapChain = implicitSwapChain;
    return D3D_OK;
}

HRESULT SoftwareDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Like a hardware device, refuse while objects that live in the device's memory are held.
    if (blockers->count.load() != 0) {
        return D3DERR_INVALIDCALL;
    }
    // If this fails, the bound states stay as they were, because the defaults are restored only
    // after success.
    const HRESULT result = makeImplicitSwapChain(parameters);
    if (failed(result)) {
        return result;
    }
    restoreDefaultStates();
    return D3D_OK;
}

HRESULT SoftwareDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                                  IDirect3DSwapChain9** swapChain) {
    if (parameters == nullptr || swapChain == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *swapChain = nullptr;
    // Works on a copy, so filling in the focus window does not show in the caller's structure
    // unless the chain is made.
    D3DPRESENT_PARAMETERS wanted = *parameters;
    if (wanted.hDeviceWindow == 0) {
        wanted.hDeviceWindow = focusWindow;
    }
    SoftwareSwapChain* made = nullptr;
    const HRESULT result = SoftwareSwapChain::create(wanted, blockers, true, &made);
    if (failed(result)) {
        return result;
    }
    made->GetPresentParameters(parameters);
    *swapChain = made;
    return D3D_OK;
}

HRESULT SoftwareDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height,
                                                  D3DFORMAT format,
                                                  D3DMULTISAMPLE_TYPE multiSampleType,
                                                  std::uint32_t /*multiSampleQuality*/,
                                                  bool /*discard*/, IDirect3DSurface9** surface,
                                                  void** sharedHandle) {
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    // A sharedHandle pointer is accepted as long as the handle it points to is null; sharing
    // itself is refused.
    if (width == 0 || height == 0 || format != D3DFMT_D24S8 ||
        (sharedHandle != nullptr && *sharedHandle != nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    if (multiSampleType != D3DMULTISAMPLE_NONE) {
        return D3DERR_NOTAVAILABLE;
    }
    if (width > maxSurfaceSide || height > maxSurfaceSide) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Either allocation may throw; the storage is then freed by its shared pointer and the
    // caller's pointer stays null.
    try {
        auto storage = std::make_shared<PixelStorage>(width, height, format);
        *surface =
            new SoftwareSurface(std::move(storage), SoftwareSurface::Kind::depthStencil, blockers);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT SoftwareDevice::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage,
                                           std::uint32_t fvf, D3DPOOL pool,
                                           IDirect3DVertexBuffer9** buffer, void** sharedHandle) {
    if (buffer == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    if (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) ||
        (sharedHandle != nullptr && *sharedHandle != nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    if (length > maxVertexBufferBytes) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    try {
        auto storage = std::make_shared<VertexStorage>(length);
        // The usage and format are recorded without being checked; draws go by the format given to
        // SetFVF, not by this one.
        const D3DVERTEXBUFFER_DESC desc{pool, length, usage, fvf};
        // Managed buffers keep a copy in system memory and survive a reset.
        *buffer = new SoftwareVertexBuffer(std::move(storage), desc,
                                           pool == D3DPOOL_DEFAULT ? blockers : nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

// A null surface fails the cast and is refused, so a target can be replaced but not unbound.
HRESULT SoftwareDevice::SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) {
    SoftwareSurface* target = asSoftwareSurface(surface);
    if (index != 0 || target == nullptr || target->kind() != SoftwareSurface::Kind::renderTarget) {
        return D3DERR_INVALIDCALL;
    }
    renderTarget = target->pixels();
    // Changing the target discards the previous viewport, so SetViewport has to come after
    // SetRenderTarget.
    viewport = D3DVIEWPORT9{0, 0, renderTarget->width, renderTarget->height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT SoftwareDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    // Null is valid here and unbinds the surface; depth and stencil clears are then refused.
    if (surface == nullptr) {
        depthStencil.reset();
        return D3D_OK;
    }
    SoftwareSurface* depth = asSoftwareSurface(surface);
    if (depth == nullptr || depth->kind() != SoftwareSurface::Kind::depthStencil) {
        return D3DERR_INVALIDCALL;
    }
    depthStencil = depth->pixels();
    return D3D_OK;
}

HRESULT SoftwareDevice::SetViewport(const D3DVIEWPORT9* wanted) {
    if (wanted == nullptr || !renderTarget) {
        return D3DERR_INVALIDCALL;
    }
    // The sums are 64 bits wide so that they cannot wrap: X = 0xFFFFFFFF with Width = 2 would come
    // to 1 in 32 bits and pass the test below.
    const std::uint64_t right = std::uint64_t{wanted->X} + wanted->Width;
    const std::uint64_t bottom = std::uint64_t{wanted->Y} + wanted->Height;
    // The depth range is tested as a negated whole so that a NaN, which fails every comparison, is
    // refused too.
    if (right > renderTarget->width || bottom > renderTarget->height ||
        !(wanted->MinZ >= 0.0f && wanted->MinZ <= wanted->MaxZ && wanted->MaxZ <= 1.0f)) {
        return D3DERR_INVALIDCALL;
    }
    viewport = *wanted;
    return D3D_OK;
}

// Each rectangle is cut to the viewport and then to the surface being cleared, as target and depth
// surface may differ in size. All arguments are checked first, so a refused call clears nothing.
HRESULT SoftwareDevice::Clear(std::uint32_t rectCount, const D3DRECT* rects, std::uint32_t flags,
                              D3DCOLOR color, float z, std::uint32_t stencil) {
    const bool target = (flags & D3DCLEAR_TARGET) != 0;
    const bool depth = (flags & D3DCLEAR_ZBUFFER) != 0;
    const bool stencilToo = (flags & D3DCLEAR_STENCIL) != 0;
    if ((flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 ||
        (target && !renderTarget) || ((depth || stencilToo) && !depthStencil) ||
        (rectCount > 0 && rects == nullptr) || !(z >= 0.0f && z <= 1.0f)) {
        return D3DERR_INVALIDCALL;
    }
    const D3DRECT whole{static_cast<std::int32_t>(viewport.X),
                        static_cast<std::int32_t>(viewport.Y),
                        static_cast<std::int32_t>(viewport.X + viewport.Width),
                        static_cast<std::int32_t>(viewport.Y + viewport.Height)};
    // Depth fills the upper 24 bits and stencil the lower 8. For z = 0.5 the product 8388607.5
    // rounds to 0x800000, which shifts to 0x80000000; z = 1 gives 0xFFFFFF00. Double keeps the
    // product exact before rounding.
    const std::uint32_t depthBits = static_cast<std::uint32_t>(std::lround(double(z) * 0xFFFFFF))
                                    << 8;
    // With no rectangles the loop runs once over the whole viewport.
    const std::uint32_t count = rectCount > 0 ? rectCount : 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const D3DRECT& wanted = rectCount > 0 ? rects[i] : whole;
        // A reversed or outlying rectangle ends up with its left edge at or past its right, or its
        // top past its bottom, and onSurface drops it.
        const std::int32_t x1 = std::max(wanted.x1, whole.x1);
        const std::int32_t y1 = std::max(wanted.y1, whole.y1);
        const std::int32_t x2 = std::min(wanted.x2, whole.x2);
        const std::int32_t y2 = std::min(wanted.y2, whole.y2);
        // The part of the rectangle on the surface, or nothing.
        auto onSurface = [&](const PixelStorage& surface) -> std::optional<D3DRECT> {
            // Compared as 64-bit signed values, so a negative x2 stays negative instead of
            // becoming a huge unsigned number.
            const auto right = static_cast<std::int32_t>(std::min<std::int64_t>(x2, surface.width));
            const auto bottom =
                static_cast<std::int32_t>(std::min<std::int64_t>(y2, surface.height));
            if (x1 >= right || y1 >= bottom) {
                return std::nullopt;
            }
            return D3DRECT{x1, y1, right, bottom};
        };
        if (target) {
            if (const auto area = onSurface(*renderTarget)) {
                DrawCommand fill;
                fill.kind = DrawCommand::Kind::fill;
                fill.rect = *area;
                // Alpha is forced to opaque: 0x00FF0000 is stored as 0xFFFF0000.
                fill.colour = color | 0xFF000000u;
                renderTarget->queue(std::move(fill), scratch);
            }
        }
        if (depth || stencilToo) {
            if (const auto area = onSurface(*depthStencil)) {
                clearDepthStencil(*depthStencil, *area,
                                  depth ? std::optional(depthBits) : std::nullopt,
                                  stencilToo ? std::optional(stencil & 0xFFu) : std::nullopt);
            }
        }
    }
    return D3D_OK;
}

void SoftwareDevice::clearDepthStencil(PixelStorage& surface, const D3DRECT& area,
                                       std::optional<std::uint32_t> depthBits,
                                       std::optional<std::uint32_t> stencilBits) {
    // A part that is not given keeps its old bits: clearing depth alone to 0x80000000 turns
    // 0xFFFFFF07 into 0x80000007.
    auto cleared = [&](std::uint32_t old) {
        return (depthBits ? *depthBits : (old & 0xFFFFFF00u)) |
               (stencilBits ? *stencilBits : (old & 0xFFu));
    };
    const bool whole = area.x1 == 0 && area.y1 == 0 &&
                       area.x2 == static_cast<std::int32_t>(surface.width) &&
                       area.y2 == static_cast<std::int32_t>(surface.height);
    // Uniform holds the value shared by every pixel, or nothing when they may differ. Code that
    // writes these pixels must keep it true, or the shortcut below would skip a clear that is
    // needed.
    const std::optional<std::uint32_t> before = surface.uniform;
    if (before && cleared(*before) == *before) {
        return; // already holds the cleared value everywhere
    }
    for (std::int32_t y = area.y1; y < area.y2; ++y) {
        std::uint32_t* row = surface.pixels.data() + static_cast<std::size_t>(y) * surface.width;
        for (std::int32_t x = area.x1; x < area.x2; ++x) {
            row[x] = cleared(row[x]);
        }
    }
    // The result is known to be uniform if the whole surface was uniform before, or if both parts
    // were overwritten. Clearing only depth over unknown pixels may leave differing stencil bits,
    // and a partial clear may leave two values.
    if (whole && before) {
        surface.uniform = cleared(*before);
    } else if (whole && depthBits && stencilBits) {
        surface.uniform = *depthBits | *stencilBits;
    } else {
        surface.uniform.reset();
    }
}

HRESULT SoftwareDevice::BeginScene() {
    // Scenes do not nest; a second begin is refused and leaves the first one open.
    if (inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = true;
    return D3D_OK;
}

HRESULT SoftwareDevice::EndScene() {
    if (!inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = false;
    return D3D_OK;
}

HRESULT SoftwareDevice::SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) {
    switch (state) {
    case D3DRS_FILLMODE:
        // The range is checked before the cast, so the stored mode is a valid enumerator. Point
        // and solid are accepted here, though DrawPrimitive turns down triangle lists in those
        // modes.
        if (value < D3DFILL_POINT || value > D3DFILL_SOLID) {
            return D3DERR_INVALIDCALL;
        }
        fillMode = static_cast<D3DFILLMODE>(value);
        return D3D_OK;
    case D3DRS_CULLMODE:
        if (value < D3DCULL_NONE || value > D3DCULL_CCW) {
            return D3DERR_INVALIDCALL;
        }
        cullMode = static_cast<D3DCULL>(value);
        return D3D_OK;
    case D3DRS_LIGHTING:
        lighting = value != 0;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

// Stores a copy; the three matrices are multiplied only when a draw is made, so they may be set in
// any order.
HRESULT SoftwareDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (matrix == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    switch (state) {
    case D3DTS_WORLD:
        world = *matrix;
        return D3D_OK;
    case D3DTS_VIEW:
        view = *matrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        projection = *matrix;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT SoftwareDevice::SetFVF(std::uint32_t fvf) {
    // Only unknown bits are refused. A format without a position is stored and makes later draws
    // fail instead.
    if ((fvf & ~supportedVertexBits) != 0) {
        return D3DERR_INVALIDCALL;
    }
    vertexFormat = fvf;
    return D3D_OK;
}

HRESULT SoftwareDevice::SetStreamSource(std::uint32_t index, IDirect3DVertexBuffer9* buffer,
                                        std::uint32_t offset, std::uint32_t stride) {
    if (index != 0) {
        return D3DERR_INVALIDCALL;
    }
    if (buffer == nullptr) {
        stream.reset();
        streamOffset = streamStride = 0;
        return D3D_OK;
    }
    auto* software = dynamic_cast<SoftwareVertexBuffer*>(buffer);
    if (software == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Offset and stride are stored unchecked, because whether they fit depends on the vertex
    // format and range known only at the draw.
    stream = software->bytes();
    streamOffset = offset;
    streamStride = stride;
    return D3D_OK;
}

HRESULT SoftwareDevice::DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                                      std::uint32_t primitiveCount) {
    std::uint64_t verticesPerPrimitive = 0;
    switch (type) {
    case D3DPT_LINELIST:
        verticesPerPrimitive = 2;
        break;
    case D3DPT_TRIANGLELIST:
        verticesPerPrimitive = 3;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    const std::uint32_t size = vertexSize(vertexFormat);
    // The stride may exceed the vertex size, which leaves a gap between vertices, but a smaller
    // one would make them overlap.
    if (!inScene || !renderTarget || !stream || stream->locked ||
        (vertexFormat & D3DFVF_XYZ) == 0 || streamStride < size) {
        return D3DERR_INVALIDCALL;
    }
    // Returns before the arithmetic below, where a vertex count of zero would make vertexCount - 1
    // wrap.
    if (primitiveCount == 0) {
        return D3D_OK;
    }
    const std::uint64_t vertexCount = verticesPerPrimitive * primitiveCount;
    // The last vertex needs only its own size, not a full stride. One line from vertex 0 with
    // stride 32 and size 16 ends at 1 * 32 + 16 = 48 bytes.
    const std::uint64_t end =
        std::uint64_t{streamOffset} + (startVertex + vertexCount - 1) * streamStride + size;
    if (end > stream->content->bytes.size()) {
        return D3DERR_INVALIDCALL;
    }
    // Line lists are drawn whatever the fill mode is.
    if (type == D3DPT_TRIANGLELIST && fillMode != D3DFILL_WIREFRAME) {
        return D3DERR_NOTAVAILABLE; // only wireframe triangles are drawn
    }

    // Everything that decides the pixels goes with the draw; it is carried out when the target's
    // pixels are looked at.
    DrawCommand command;
    command.kind =
        type == D3DPT_LINELIST ? DrawCommand::Kind::lines : DrawCommand::Kind::wireTriangles;
    // Only the rectangle goes with the draw; MinZ and MaxZ are not passed on.
    command.viewport =
        RasterViewport{static_cast<int>(viewport.X), static_cast<int>(viewport.Y),
                       static_cast<int>(viewport.Width), static_cast<int>(viewport.Height)};
    // With row vectors the leftmost matrix applies first, so a vertex goes through world, view and
    // projection in that order.
    command.transform = multiply(multiply(world, view), projection);
    command.cull = cullMode;
    command.stride = streamStride;
    // Nothing lights the scene, so lit vertices are black.
    command.hasColour = !lighting && (vertexFormat & D3DFVF_DIFFUSE) != 0;
    command.colourOffset = diffuseOffset(vertexFormat);
    // Used for the whole draw when vertices bring no colour: black when lit, even if the format
    // has diffuse, and white when unlit without diffuse.
    command.fixedColour = lighting ? opaqueBlack : opaqueWhite;
    // With offset 32, start vertex 3 and stride 16, reading starts at byte 80.
    command.firstByte = streamOffset + std::size_t{startVertex} * streamStride;
    command.primitiveCount = primitiveCount;
    command.content = stream->content;
    // Records which version of the vertex data was current when the draw was queued, since the
    // command is carried out later.
    command.contentVersion = stream->content->version;
    renderTarget->queue(std::move(command), scratch);
    return D3D_OK;
}

} // namespace nem
