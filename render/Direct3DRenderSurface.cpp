/*
 * Builds a swap chain with matching back buffer and depth surface for one window, binds them for
 * drawing and presents the result without blocking. The constructor settles the multisample type
 * once, then hands over to resize, which reuses that type whenever the buffers are remade. After
 * releaseBuffers, presentFrame reports success and refreshDelay has no answer, but
 * setAsRenderTarget needs the buffers, so hasBuffers must be true before it is called. Failures
 * become CreationError while building and RuntimeError while drawing.
 */
#include "Direct3DRenderSurface.h"

#include "PresentParameters.h"

#include <algorithm>
#include <utility>

namespace nem {

namespace {

constexpr const char* errorScope = "Direct3DRenderSurface::Error";

} // namespace

Direct3DRenderSurface::Error::Error(int code)
    : DirectXErrorCodeException(code, errorScope, -1, directXErrorWhat) {}

Direct3DRenderSurface::CreationError::CreationError(int code) : Error(code) {}

Direct3DRenderSurface::RuntimeError::RuntimeError(int code) : Error(code) {}

Direct3DRenderSurface::Direct3DRenderSurface(D3DRef<IDirect3DDevice9> device_,
                                             D3DWindowHandle window_, std::uint32_t width_,
                                             std::uint32_t height_, bool windowed_,
                                             bool multisample)
    : windowed(windowed_), width(width_), height(height_), window(window_),
      device(std::move(device_)) {
    if (multisample) {
        D3DRef<IDirect3D9> direct3D;
        const HRESULT result = device->GetDirect3D(direct3D.put());
        if (failed(result)) {
            throw CreationError(result);
        }
        // Both formats must accept the type, because the back buffer and depth surface are created
        // with the same one. If colour supports 8 but depth stops at 4, the loop goes on down to
        // 4; if nothing passes, multiSampleType stays 0 and the buffers are not multisampled.
        for (std::int32_t n = 16; n >= 2; --n) {
            const auto type = static_cast<D3DMULTISAMPLE_TYPE>(n);
            if (succeeded(direct3D->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                               D3DFMT_X8R8G8B8, windowed, type,
                                                               nullptr)) &&
                succeeded(direct3D->CheckDeviceMultiSampleType(
                    D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_D24S8, windowed, type, nullptr))) {
                multiSampleType = n;
                break;
            }
        }
    }
    resize(width, height);
}

Direct3DRenderSurface::~Direct3DRenderSurface() {
    depthSurface.reset();
    backBuffer.reset();
    swapChain.reset();
    device.reset();
}

void Direct3DRenderSurface::resize(std::uint32_t width_, std::uint32_t height_) {
    // Emptied before anything can throw, so a failure below leaves hasBuffers false rather than
    // old buffers under the new width and height.
    releaseBuffers();
    width = width_;
    height = height_;

    D3DPRESENT_PARAMETERS parameters = windowPresentParameters(
        width, height, window, static_cast<D3DMULTISAMPLE_TYPE>(multiSampleType), windowed);

    // What is made here is released again by the references if a later step fails.
    D3DRef<IDirect3DSwapChain9> newSwapChain;
    HRESULT result = device->CreateAdditionalSwapChain(&parameters, newSwapChain.put());
    if (failed(result)) {
        throw CreationError(result);
    }
    D3DRef<IDirect3DSurface9> newBackBuffer;
    result = newSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, newBackBuffer.put());
    if (failed(result)) {
        throw CreationError(result);
    }
    D3DRef<IDirect3DSurface9> newDepthSurface;
    result = device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8,
                                               static_cast<D3DMULTISAMPLE_TYPE>(multiSampleType), 0,
                                               true, newDepthSurface.put(), nullptr);
    if (failed(result)) {
        throw CreationError(result);
    }
    // Reached only once all three exist, and these moves cannot throw, so the members go from all
    // empty to all held.
    swapChain = std::move(newSwapChain);
    backBuffer = std::move(newBackBuffer);
    depthSurface = std::move(newDepthSurface);
}

void Direct3DRenderSurface::setAsRenderTarget() {
    HRESULT result = device->SetRenderTarget(0, backBuffer.get());
    if (failed(result)) {
        throw RuntimeError(result);
    }
    result = device->SetDepthStencilSurface(depthSurface.get());
    if (failed(result)) {
        throw RuntimeError(result);
    }
    const D3DVIEWPORT9 viewport{0, 0, width, height, 0.0f, 1.0f};
    result = device->SetViewport(&viewport);
    if (failed(result)) {
        throw RuntimeError(result);
    }
}

bool Direct3DRenderSurface::presentFrame() {
    if (!swapChain) {
        // Released for a device reset that has not completed: there is nothing to show.
        return true;
    }
    const HRESULT result = swapChain->Present(window, D3DPRESENT_DONOTWAIT);
    // Tested first because this is itself a failure code and would otherwise end in the throw
    // below.
    if (result == D3DERR_WASSTILLDRAWING) {
        return false;
    }
    // A lost device counts as presented, so the widget queues another paint, which begins with the
    // device check, instead of ending the application.
    if (succeeded(result) || result == D3DERR_DEVICELOST) {
        return true;
    }
    throw RuntimeError(result);
}

int Direct3DRenderSurface::presentRetryDelay() const {
    return refreshDelay().value_or(1);
}

std::optional<int> Direct3DRenderSurface::refreshDelay() const {
    constexpr std::uint32_t microsecondsPerMillisecond = 1000;
    std::uint32_t microseconds = 0;
    if (!swapChain || failed(swapChain->GetPresentDelay(&microseconds))) {
        return std::nullopt;
    }
    // Rounded up so that a timer does not fire before the refresh: 16667 microseconds become 17
    // milliseconds, not 16. Zero stays 0 here and is raised to 1 below.
    const std::uint32_t milliseconds =
        (microseconds + microsecondsPerMillisecond - 1) / microsecondsPerMillisecond;
    return static_cast<int>(std::max<std::uint32_t>(milliseconds, 1));
}

void Direct3DRenderSurface::releaseBuffers() {
    depthSurface.reset();
    backBuffer.reset();
    swapChain.reset();
}

} // namespace nem
