#include "GlobalD3DDevice.h"

#include "Direct3DPlatform.h"
#include "ErrorCodeException.h"
#include "PresentParameters.h"

#include <QWidget>

namespace nem {

namespace {

constexpr const char* unitName = "GlobalD3DDevice";

// Shared by every GlobalD3DDevice of the process; created by the first one.
D3DRef<IDirect3D9>& processDirect3D() {
    static D3DRef<IDirect3D9> direct3D;
    return direct3D;
}

} // namespace

GlobalD3DDevice::GlobalD3DDevice(QWidget* window_) : QObject(window_), window(window_) {
    D3DRef<IDirect3D9>& direct3D = processDirect3D();
    if (!direct3D) {
        direct3D = D3DRef<IDirect3D9>::adopt(Direct3DCreate9(D3D_SDK_VERSION));
    }
    if (!direct3D) {
        // Without a Direct3D object no device can be made; report it like a failed creation.
        throw DirectXErrorCodeException(D3DERR_NOTAVAILABLE, unitName, __LINE__, directXErrorWhat);
    }

    // The implicit swap chain is never drawn to; its parameters are what a reset reuses.
    const auto nativeWindow = static_cast<D3DWindowHandle>(window->winId());
    D3DPRESENT_PARAMETERS parameters =
        windowPresentParameters(320, 240, nativeWindow, D3DMULTISAMPLE_NONE, true);

    const HRESULT result = direct3D->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nativeWindow,
        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &parameters, device.put());
    throwIfFailed(result, unitName, __LINE__);
}

GlobalD3DDevice::~GlobalD3DDevice() = default;

bool GlobalD3DDevice::checkDevice() {
    HRESULT result = device->TestCooperativeLevel();
    for (;;) {
        if (result == D3DERR_DEVICELOST) {
            return false;
        }
        if (result != D3DERR_DEVICENOTRESET) {
            // Any other failure shows up in the drawing calls that follow.
            return true;
        }
        if (!resetDevice()) {
            return false;
        }
        result = device->TestCooperativeLevel();
    }
}

bool GlobalD3DDevice::resetDevice() {
    // Direct connections: every widget has released its buffers when this returns.
    Q_EMIT deviceLost();

    D3DPRESENT_PARAMETERS parameters;
    {
        D3DRef<IDirect3DSwapChain9> implicitSwapChain;
        throwIfFailed(device->GetSwapChain(0, implicitSwapChain.put()), unitName, __LINE__);
        throwIfFailed(implicitSwapChain->GetPresentParameters(&parameters), unitName, __LINE__);
    }

    const HRESULT result = device->Reset(&parameters);
    if (result == D3DERR_DEVICELOST) {
        return false;
    }
    throwIfFailed(result, unitName, __LINE__);
    Q_EMIT deviceReset();
    return true;
}

void GlobalD3DDevice::releaseDirect3D() {
    processDirect3D().reset();
}

} // namespace nem
