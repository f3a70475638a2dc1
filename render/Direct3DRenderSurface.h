#pragma once
// One widget's additional swap chain with its back buffer and depth surface: made at the widget's
// size, bound as the render target for a frame and presented into the widget's native window.
// Swap chain, back buffer and depth surface are either all held or all empty.

#include "D3D9Interfaces.h"
#include "D3DRef.h"
#include "ErrorCodeException.h"

#include <cstdint>
#include <optional>

namespace nem {

class Direct3DRenderSurface {
public:
    // Errors of the surface carry the scope name instead of a unit and line.
    class Error : public DirectXErrorCodeException {
    public:
        explicit Error(int code);
    };
    class CreationError : public Error {
    public:
        explicit CreationError(int code);
    };
    class RuntimeError : public Error {
    public:
        explicit RuntimeError(int code);
    };

    // With multisample, picks the highest multisample type from 16 down to 2 that both the back
    // buffer and depth formats support. Throws CreationError.
    Direct3DRenderSurface(D3DRef<IDirect3DDevice9> device, D3DWindowHandle window,
                          std::uint32_t width, std::uint32_t height, bool windowed,
                          bool multisample);
    ~Direct3DRenderSurface();
    Direct3DRenderSurface(const Direct3DRenderSurface&) = delete;
    Direct3DRenderSurface& operator=(const Direct3DRenderSurface&) = delete;

    // Recreates swap chain, back buffer and depth surface at the size (even the same size).
    // Throws CreationError, leaving all three empty.
    void resize(std::uint32_t width, std::uint32_t height);
    // Binds back buffer and depth surface with a viewport over all of them. Throws RuntimeError.
    void setAsRenderTarget();
    // Presents without waiting: true when presented or the device is lost, false when the
    // display is still busy. Throws RuntimeError.
    bool presentFrame();
    // After presentFrame answered false: when to try again, in whole milliseconds (at least one):
    // when the swap chain says the display will take the frame, otherwise one millisecond.
    int presentRetryDelay() const; // milliseconds
    // Until the display's next refresh, in whole milliseconds (at least one), where the swap
    // chain can say; nothing where it cannot.
    std::optional<int> refreshDelay() const; // milliseconds
    // Releases swap chain, back buffer and depth surface; the device stays.
    void releaseBuffers();

    bool hasBuffers() const { return static_cast<bool>(swapChain); }
    std::int32_t multiSampleTypeInUse() const { return multiSampleType; }
    std::uint32_t bufferWidth() const { return width; }   // pixels
    std::uint32_t bufferHeight() const { return height; } // pixels

private:
    bool windowed;
    std::uint32_t width;  // pixels
    std::uint32_t height; // pixels
    std::int32_t multiSampleType = 0;
    D3DWindowHandle window;
    D3DRef<IDirect3DDevice9> device;
    D3DRef<IDirect3DSwapChain9> swapChain;
    D3DRef<IDirect3DSurface9> backBuffer;
    D3DRef<IDirect3DSurface9> depthSurface;
};

} // namespace nem
