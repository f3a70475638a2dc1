#pragma once
// The value types, constants and result codes of our Direct3D 9-shaped rendering layer. Only what
// the previews use is here; the values that matter to callers (result codes, vertex-format bits,
// flags passed by number) carry their well-known numbers, everything else is our own choice.

#include "D3DMatrix.h"

#include <cstdint>

namespace nem {

using HRESULT = std::int32_t;           // result code: negative = failure
using D3DCOLOR = std::uint32_t;         // 0xAARRGGBB
using D3DWindowHandle = std::uintptr_t; // native window id (QWidget::winId()); 0 = none

constexpr bool succeeded(HRESULT result) {
    return result >= 0;
}
constexpr bool failed(HRESULT result) {
    return result < 0;
}

// Builds a result code from its unsigned 32-bit image.
constexpr HRESULT resultCode(std::uint32_t image) {
    return static_cast<HRESULT>(image);
}

// Result codes the layer produces.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = resultCode(0x80004005);
constexpr HRESULT E_NOTIMPL = resultCode(0x80004001);
constexpr HRESULT E_OUTOFMEMORY = resultCode(0x8007000E);
constexpr HRESULT E_INVALIDARG = resultCode(0x80070057);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = resultCode(0x8876017C);
constexpr HRESULT D3DERR_WASSTILLDRAWING = resultCode(0x8876021C);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = resultCode(0x88760827);
constexpr HRESULT D3DERR_NOTFOUND = resultCode(0x88760866);
constexpr HRESULT D3DERR_DEVICELOST = resultCode(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = resultCode(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = resultCode(0x8876086A);
constexpr HRESULT D3DERR_INVALIDCALL = resultCode(0x8876086C);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = resultCode(0x8876086D);

constexpr unsigned D3D_SDK_VERSION = 32;
constexpr unsigned D3DADAPTER_DEFAULT = 0;

enum D3DDEVTYPE : std::uint32_t { D3DDEVTYPE_HAL = 1 };

// Device behaviour flags.
constexpr std::uint32_t D3DCREATE_FPU_PRESERVE = 0x02;
constexpr std::uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

enum D3DFORMAT : std::uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_D24S8 = 75,
};

enum D3DMULTISAMPLE_TYPE : std::int32_t {
    D3DMULTISAMPLE_NONE = 0,
    // 2 to 16 samples are the values 2 to 16.
};

enum D3DSWAPEFFECT : std::uint32_t { D3DSWAPEFFECT_DISCARD = 1 };

enum D3DBACKBUFFER_TYPE : std::uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DPOOL : std::uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1 };

// Present flags.
constexpr std::uint32_t D3DPRESENT_DONOTWAIT = 0x1;

// Clear flags.
constexpr std::uint32_t D3DCLEAR_TARGET = 0x1;
constexpr std::uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr std::uint32_t D3DCLEAR_STENCIL = 0x4;

// Lock flags.
constexpr std::uint32_t D3DLOCK_READONLY = 0x10; // the caller only reads

// Flexible vertex format bits: which fields a vertex record holds, in this order.
constexpr std::uint32_t D3DFVF_XYZ = 0x002;
constexpr std::uint32_t D3DFVF_NORMAL = 0x010;
constexpr std::uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr std::uint32_t D3DFVF_TEX1 = 0x100;

enum D3DRENDERSTATETYPE : std::uint32_t {
    D3DRS_FILLMODE = 8,
    D3DRS_CULLMODE = 22,
    D3DRS_LIGHTING = 137,
};

enum D3DFILLMODE : std::uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };

// Which on-screen winding is culled: CW = clockwise, CCW = counter-clockwise.
enum D3DCULL : std::uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DTRANSFORMSTATETYPE : std::uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

enum D3DPRIMITIVETYPE : std::uint32_t {
    D3DPT_LINELIST = 2,
    D3DPT_TRIANGLELIST = 4,
};

// Parameters of a swap chain (the device's implicit one or an additional one).
struct D3DPRESENT_PARAMETERS {
    std::uint32_t BackBufferWidth = 0;  // pixels; 0 = the window's width
    std::uint32_t BackBufferHeight = 0; // pixels; 0 = the window's height
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    std::uint32_t BackBufferCount = 0; // 0 counts as 1
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    std::uint32_t MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    D3DWindowHandle hDeviceWindow = 0;
    bool Windowed = true;
    bool EnableAutoDepthStencil = false;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    std::uint32_t Flags = 0;
    std::uint32_t FullScreen_RefreshRateInHz = 0;
    std::uint32_t PresentationInterval = 0; // 0 = default: one present per display refresh
};

struct D3DVIEWPORT9 {
    std::uint32_t X = 0;      // pixels
    std::uint32_t Y = 0;      // pixels
    std::uint32_t Width = 0;  // pixels
    std::uint32_t Height = 0; // pixels
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct D3DRECT {
    std::int32_t x1, y1, x2, y2; // pixels; x2 and y2 exclusive
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    std::uint32_t Width = 0;  // pixels
    std::uint32_t Height = 0; // pixels
};

struct D3DLOCKED_RECT {
    std::int32_t Pitch = 0; // bytes per row
    void* pBits = nullptr;
};

struct D3DVERTEXBUFFER_DESC {
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    std::uint32_t Size = 0; // bytes
    std::uint32_t Usage = 0;
    std::uint32_t FVF = 0;
};

} // namespace nem
