#pragma once
// The Direct3D object of the software device: one adapter whose device draws on the CPU.

#include "D3D9Interfaces.h"
#include "software/RefCountedObject.h"

namespace nem {

class SoftwareDirect3D final : public RefCountedObject<IDirect3D9> {
public:
    SoftwareDirect3D() = default;

    HRESULT CreateDevice(std::uint32_t adapter, D3DDEVTYPE type, D3DWindowHandle focusWindow,
                         std::uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override;
    // Only single-sampled surfaces exist.
    HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT format,
                                       bool windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       std::uint32_t* qualityLevels) override;
};

// A new software Direct3D object (one reference), or null for an SDK version it does not serve.
IDirect3D9* createSoftwareDirect3D(unsigned sdkVersion);

// Switches the display pacing of every software swap chain on or off (on by default). Without it
// each present copies the frame at once: for measuring the cost of frames, not for the program.
void setSoftwarePresentPacing(bool enabled);

} // namespace nem
