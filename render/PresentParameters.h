#pragma once
// The presentation parameters every swap chain of the previews is made with: a 32-bit back
// buffer of the given size for the given window, discarded after each present, no automatic
// depth surface. Every field is set, so nothing depends on how the structure was initialised.

#include "D3D9Types.h"

#include <cstdint>

namespace nem {

inline D3DPRESENT_PARAMETERS windowPresentParameters(std::uint32_t width, std::uint32_t height,
                                                     D3DWindowHandle window,
                                                     D3DMULTISAMPLE_TYPE multiSampleType,
                                                     bool windowed) {
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 0;
    parameters.MultiSampleType = multiSampleType;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = windowed;
    parameters.EnableAutoDepthStencil = false;
    parameters.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval = 0;
    return parameters;
}

} // namespace nem
