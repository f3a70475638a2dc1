#pragma once
// The objects of our Direct3D 9-shaped rendering layer. The preview logic talks only to these
// interfaces; the software device implements them on any platform, and the tests wrap them to
// inject faults. Every object is reference counted: created with one reference, AddRef adds one,
// Release drops one and destroys the object at zero. Out-parameters receive a new reference.

#include "D3D9Types.h"

namespace nem {

class IRefCounted {
public:
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0; // returns the references left

protected:
    virtual ~IRefCounted() = default;
};

// A 2D pixel surface: a swap chain's back buffer or a depth-stencil surface.
class IDirect3DSurface9 : public IRefCounted {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Maps the pixels for direct access (read or write) until UnlockRect.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, std::uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DVertexBuffer9 : public IRefCounted {
public:
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
    // Maps bytes [offset, offset + size) for writing; size 0 maps to the end of the buffer.
    virtual HRESULT Lock(std::uint32_t offset, std::uint32_t size, void** data,
                         std::uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DSwapChain9 : public IRefCounted {
public:
    // Shows back buffer 0 in the destination window (0 = the swap chain's device window).
    // With D3DPRESENT_DONOTWAIT a present that would have to wait for the display answers
    // D3DERR_WASSTILLDRAWING instead.
    virtual HRESULT Present(D3DWindowHandle destinationWindow, std::uint32_t flags) = 0;
    virtual HRESULT GetBackBuffer(std::uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** backBuffer) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
    // How long from now until a present refused with D3DERR_WASSTILLDRAWING would be taken, so
    // that a caller can wait once instead of polling. E_NOTIMPL when the swap chain cannot tell.
    virtual HRESULT GetPresentDelay(std::uint32_t* microseconds) {
        static_cast<void>(microseconds);
        return E_NOTIMPL;
    }
};

class IDirect3DDevice9;

// The entry object: the adapters and device creation.
class IDirect3D9 : public IRefCounted {
public:
    virtual HRESULT CreateDevice(std::uint32_t adapter, D3DDEVTYPE type,
                                 D3DWindowHandle focusWindow, std::uint32_t behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
    // D3D_OK when surfaces of the format can have the multisample type; qualityLevels may be
    // null.
    virtual HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type,
                                               D3DFORMAT format, bool windowed,
                                               D3DMULTISAMPLE_TYPE multiSampleType,
                                               std::uint32_t* qualityLevels) = 0;
};

class IDirect3DDevice9 : public IRefCounted {
public:
    // D3D_OK, D3DERR_DEVICELOST (nothing can be done yet) or D3DERR_DEVICENOTRESET (Reset now).
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3D) = 0;
    // Swap chain 0 is the implicit one made with the device.
    virtual HRESULT GetSwapChain(std::uint32_t index, IDirect3DSwapChain9** swapChain) = 0;
    // Recreates the implicit swap chain and returns every state to its default. Fails while
    // any additional swap chain, surface or default-pool buffer is still held.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;

    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                              IDirect3DSwapChain9** swapChain) = 0;
    virtual HRESULT CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height,
                                              D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSampleType,
                                              std::uint32_t multiSampleQuality, bool discard,
                                              IDirect3DSurface9** surface, void** sharedHandle) = 0;
    virtual HRESULT CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                       D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                       void** sharedHandle) = 0;

    // Binding a render target also sets a viewport covering all of it.
    virtual HRESULT SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    // Fills the viewport (or the given rectangles inside it) of the bound surfaces.
    virtual HRESULT Clear(std::uint32_t rectCount, const D3DRECT* rects, std::uint32_t flags,
                          D3DCOLOR color, float z, std::uint32_t stencil) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetFVF(std::uint32_t fvf) = 0;
    virtual HRESULT SetStreamSource(std::uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                    std::uint32_t offset, std::uint32_t stride) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                                  std::uint32_t primitiveCount) = 0;
};

} // namespace nem
