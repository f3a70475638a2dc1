/*
 * Hands out the Direct3D object of the CPU renderer and refuses unsupported requests before any
 * device is built. Device creation is passed on to SoftwareDevice::create, and pacing to a switch
 * shared by the software swap chains.
 */
#include "software/SoftwareDirect3D.h"

#include "software/SoftwareDevice.h"
#include "software/SoftwareSwapChain.h"

#include <new>

namespace nem {

HRESULT SoftwareDirect3D::CreateDevice(std::uint32_t adapter, D3DDEVTYPE type,
                                       D3DWindowHandle focusWindow, std::uint32_t /*behaviorFlags*/,
                                       D3DPRESENT_PARAMETERS* parameters,
                                       IDirect3DDevice9** device) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    // The output is already null here, so the failures from this point on leave the caller no
    // stale pointer.
    if (adapter != D3DADAPTER_DEFAULT || parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (type != D3DDEVTYPE_HAL) {
        return D3DERR_NOTAVAILABLE;
    }
    SoftwareDevice* made = nullptr;
    const HRESULT result = SoftwareDevice::create(this, focusWindow, parameters, &made);
    if (failed(result)) {
        return result;
    }
    *device = made;
    return D3D_OK;
}

HRESULT SoftwareDirect3D::CheckDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type,
                                                     D3DFORMAT format, bool /*windowed*/,
                                                     D3DMULTISAMPLE_TYPE multiSampleType,
                                                     std::uint32_t* qualityLevels) {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL ||
        (format != D3DFMT_X8R8G8B8 && format != D3DFMT_D24S8)) {
        return D3DERR_INVALIDCALL;
    }
    if (multiSampleType != D3DMULTISAMPLE_NONE) {
        return D3DERR_NOTAVAILABLE;
    }
    // The level count is optional and written only on success; the refusals above leave it
    // untouched.
    if (qualityLevels != nullptr) {
        *qualityLevels = 1;
    }
    return D3D_OK;
}

IDirect3D9* createSoftwareDirect3D(unsigned sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    // Running out of memory also gives null instead of an exception, so null alone does not tell
    // the caller which of the two went wrong.
    return new (std::nothrow) SoftwareDirect3D();
}

void setSoftwarePresentPacing(bool enabled) {
    SoftwareSwapChain::setPacing(enabled);
}

} // namespace nem
