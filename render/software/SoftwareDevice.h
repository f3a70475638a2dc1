#pragma once
// The software device: the fixed-function subset the previews use, drawn on the CPU. Row-vector
// world, view and projection transforms; clipping to the view volume; culling by winding;
// wireframe triangle lists and line lists; per-vertex colour (white when a vertex has none);
// clears of target and depth; a viewport. There is no depth test, no lighting (lit vertices
// come out black, as with no lights switched on), no texturing and no solid fill. Clears and
// draws are queued on the render target and carried out when its pixels are looked at (a present
// or a lock); a frame that repeats the previous one exactly leaves the pixels as they are.

#include "D3D9Interfaces.h"
#include "software/PixelStorage.h"
#include "software/RasterScratch.h"
#include "software/RefCountedObject.h"
#include "software/ResetBlocker.h"
#include "software/VertexStorage.h"

#include <memory>
#include <optional>
#include <vector>

namespace nem {

class SoftwareSwapChain;

class SoftwareDevice final : public RefCountedObject<IDirect3DDevice9> {
public:
    // Makes the implicit swap chain from the parameters (which receive the values used).
    static HRESULT create(IDirect3D9* direct3D, D3DWindowHandle focusWindow,
                          D3DPRESENT_PARAMETERS* parameters, SoftwareDevice** device);

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetSwapChain(std::uint32_t index, IDirect3DSwapChain9** swapChain) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;

    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                      IDirect3DSwapChain9** swapChain) override;
    HRESULT CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSampleType,
                                      std::uint32_t multiSampleQuality, bool discard,
                                      IDirect3DSurface9** surface, void** sharedHandle) override;
    HRESULT CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                               D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               void** sharedHandle) override;

    HRESULT SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT Clear(std::uint32_t rectCount, const D3DRECT* rects, std::uint32_t flags,
                  D3DCOLOR color, float z, std::uint32_t stencil) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetFVF(std::uint32_t fvf) override;
    HRESULT SetStreamSource(std::uint32_t stream, IDirect3DVertexBuffer9* buffer,
                            std::uint32_t offset, std::uint32_t stride) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                          std::uint32_t primitiveCount) override;

private:
    SoftwareDevice(IDirect3D9* direct3D, D3DWindowHandle focusWindow);
    ~SoftwareDevice() override;

    HRESULT makeImplicitSwapChain(D3DPRESENT_PARAMETERS* parameters);
    void restoreDefaultStates();
    // Clears what is given of depth and stencil in the area; skipped where the surface already
    // holds the cleared value everywhere.
    static void clearDepthStencil(PixelStorage& surface, const D3DRECT& area,
                                  std::optional<std::uint32_t> depthBits,
                                  std::optional<std::uint32_t> stencilBits);

    IDirect3D9* direct3D; // one reference held
    D3DWindowHandle focusWindow;
    std::shared_ptr<ResetBlockers> blockers;
    SoftwareSwapChain* implicitSwapChain = nullptr; // one reference held

    // Bound state.
    std::shared_ptr<PixelStorage> renderTarget;
    std::shared_ptr<PixelStorage> depthStencil;
    D3DVIEWPORT9 viewport;
    D3DFILLMODE fillMode = D3DFILL_SOLID;
    D3DCULL cullMode = D3DCULL_CCW;
    bool lighting = true;
    D3DMATRIX world, view, projection;
    std::uint32_t vertexFormat = 0;
    std::shared_ptr<VertexStorage> stream;
    std::uint32_t streamOffset = 0; // bytes
    std::uint32_t streamStride = 0; // bytes
    bool inScene = false;

    // Working memory of the drawing, shared by every target the device queues steps on.
    std::shared_ptr<RasterScratch> scratch;
};

} // namespace nem
