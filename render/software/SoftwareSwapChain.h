#pragma once
// A swap chain of the software device: one back buffer in memory, presented by painting it into a
// backing store made on the destination window and flushing that to the screen.
//
// The backing store holds several frames, one below the other, and each present paints the next
// of them and shows it from there. Qt's X backing store waits for the X server to finish reading
// an area an earlier flush showed before it lets that area be painted again, and it forgets what
// was shown only at such a wait: with one frame in the store, that is a round trip to the server
// at every present; with several, one every few presents.

#include "D3D9Interfaces.h"
#include "software/PixelStorage.h"
#include "software/PresentPacer.h"
#include "software/RefCountedObject.h"
#include "software/ResetBlocker.h"

#include <QPointer>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

class QBackingStore;
class QWindow;

namespace nem {

class SoftwareSwapChain final : public RefCountedObject<IDirect3DSwapChain9> {
public:
    // Checks the parameters and makes the back buffer. A zero width or height is taken from the
    // window. The implicit swap chain of a device passes false for blocksReset.
    static HRESULT create(const D3DPRESENT_PARAMETERS& parameters,
                          std::shared_ptr<ResetBlockers> blockers, bool blocksReset,
                          SoftwareSwapChain** swapChain);

    HRESULT Present(D3DWindowHandle destinationWindow, std::uint32_t flags) override;
    HRESULT GetBackBuffer(std::uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** backBuffer) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;
    // Until the next display refresh while paced; E_NOTIMPL with pacing off.
    HRESULT GetPresentDelay(std::uint32_t* microseconds) override;

    const std::shared_ptr<PixelStorage>& backBuffer() const { return buffer; }

    // The Qt window whose native handle is the given one, or null.
    static QWindow* findWindow(D3DWindowHandle handle);

    // Switches the display pacing of every software swap chain on or off (on by default).
    static void setPacing(bool enabled);

private:
    SoftwareSwapChain(const D3DPRESENT_PARAMETERS& parameters, std::shared_ptr<PixelStorage> buffer,
                      std::shared_ptr<ResetBlockers> blockers, bool blocksReset);
    ~SoftwareSwapChain() override;

    void copyToWindow(QWindow* window);

    // What one of the frames held in the backing store shows.
    struct StoredFrame {
        // The back buffer's change count when its pixels were painted there.
        std::optional<std::uint64_t> changes;
        // The background and drawn area of those pixels.
        std::optional<D3DCOLOR> background;
        PixelArea area;
    };
    static constexpr std::size_t storedFrameCount = 4;

    D3DPRESENT_PARAMETERS presentParameters;
    std::shared_ptr<PixelStorage> buffer;
    std::shared_ptr<ResetBlockers> blockers;
    ResetBlocker blocker;
    PresentPacer pacer;
    QPointer<QWindow> presentWindow;
    D3DWindowHandle presentHandle = 0;
    std::unique_ptr<QBackingStore> backingStore;
    std::array<StoredFrame, storedFrameCount> storedFrames;
    std::size_t shownFrame = 0; // the stored frame the window was last shown
};

} // namespace nem
