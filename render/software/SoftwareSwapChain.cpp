/*
 * Keeps one back buffer in memory and shows it in a Qt window at the pace of the display. Present
 * finds the window, waits for or refuses an early refresh, and then lets copyToWindow paint the
 * buffer into the next of several frames in a backing store. A record kept for each stored frame
 * tells which pixels it holds, so an unchanged buffer is only flushed again and a slightly changed
 * one is repainted in part. Those records must be cleared whenever the backing store is replaced
 * or resized.
 */
#include "software/SoftwareSwapChain.h"

#include "software/FrameCopy.h"
#include "software/SoftwareSurface.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace nem {

namespace {

// Shared by all swap chains and read afresh by each Present and GetPresentDelay, so a switch takes
// effect at their next call.
std::atomic<bool> pacingEnabled{true};

} // namespace

void SoftwareSwapChain::setPacing(bool enabled) {
    pacingEnabled = enabled;
}

// The blocker is initialised from the member blockers, not from the moved-from argument, which
// relies on blockers being declared before it. The counter is kept even when this chain does not
// block a reset, because GetBackBuffer passes it to the surfaces.
SoftwareSwapChain::SoftwareSwapChain(const D3DPRESENT_PARAMETERS& parameters,
                                     std::shared_ptr<PixelStorage> buffer_,
                                     std::shared_ptr<ResetBlockers> blockers_, bool blocksReset)
    : presentParameters(parameters), buffer(std::move(buffer_)), blockers(std::move(blockers_)),
      blocker(blocksReset ? blockers : nullptr) {}

// Defined here because the header only forward-declares QBackingStore, and destroying the
// unique_ptr needs the complete type.
SoftwareSwapChain::~SoftwareSwapChain() = default;

QWindow* SoftwareSwapChain::findWindow(D3DWindowHandle handle) {
    if (handle == 0) {
        return nullptr;
    }
    for (QWindow* window : QGuiApplication::allWindows()) {
        // Only windows that already have a platform window: asking others for their id would
        // create one.
        if (window->handle() != nullptr && window->winId() == handle) {
            return window;
        }
    }
    return nullptr;
}

HRESULT SoftwareSwapChain::create(const D3DPRESENT_PARAMETERS& parameters,
                                  std::shared_ptr<ResetBlockers> blockers, bool blocksReset,
                                  SoftwareSwapChain** swapChain) {
    if (swapChain == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *swapChain = nullptr;
    if (!parameters.Windowed) {
        return D3DERR_NOTAVAILABLE; // the software device only draws into windows
    }
    if (parameters.BackBufferFormat != D3DFMT_X8R8G8B8 &&
        parameters.BackBufferFormat != D3DFMT_UNKNOWN) {
        return D3DERR_NOTAVAILABLE;
    }
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE || parameters.BackBufferCount > 1 ||
        parameters.EnableAutoDepthStencil) {
        return D3DERR_NOTAVAILABLE;
    }
    if (parameters.SwapEffect != D3DSWAPEFFECT_DISCARD) {
        return D3DERR_INVALIDCALL;
    }
    // The filled-in values go into a copy, which GetPresentParameters later reports; the caller's
    // structure stays as it was.
    D3DPRESENT_PARAMETERS actual = parameters;
    actual.BackBufferFormat = D3DFMT_X8R8G8B8;
    actual.BackBufferCount = 1;
    // Each zero side is filled on its own: width 0 and height 600 with an 800 by 500 window give
    // 800 by 600. Without a window a zero side becomes 1.
    if (actual.BackBufferWidth == 0 || actual.BackBufferHeight == 0) {
        const QWindow* window = findWindow(actual.hDeviceWindow);
        const QSize size = window != nullptr ? window->size() : QSize(1, 1);
        if (actual.BackBufferWidth == 0) {
            actual.BackBufferWidth = static_cast<std::uint32_t>(std::max(size.width(), 1));
        }
        if (actual.BackBufferHeight == 0) {
            actual.BackBufferHeight = static_cast<std::uint32_t>(std::max(size.height(), 1));
        }
    }
    // Checked before allocating, this caps the pixels at 16384 x 16384 x 4 bytes, which is 1 GiB.
    if (actual.BackBufferWidth > maxSurfaceSide || actual.BackBufferHeight > maxSurfaceSide) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    try {
        auto storage = std::make_shared<PixelStorage>(actual.BackBufferWidth,
                                                      actual.BackBufferHeight, D3DFMT_X8R8G8B8);
        *swapChain =
            new SoftwareSwapChain(actual, std::move(storage), std::move(blockers), blocksReset);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT SoftwareSwapChain::GetBackBuffer(std::uint32_t index, D3DBACKBUFFER_TYPE type,
                                         IDirect3DSurface9** backBuffer) {
    if (backBuffer == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *backBuffer = nullptr;
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        return D3DERR_INVALIDCALL;
    }
    // Each call makes a new surface object over the same pixels. It counts as a reset blocker
    // until it is destroyed, even when the swap chain itself does not.
    try {
        *backBuffer = new SoftwareSurface(buffer, SoftwareSurface::Kind::renderTarget, blockers);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}

HRESULT SoftwareSwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *parameters = presentParameters;
    return D3D_OK;
}

HRESULT SoftwareSwapChain::GetPresentDelay(std::uint32_t* microseconds) {
    if (microseconds == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (!pacingEnabled) {
        return E_NOTIMPL; // whatever refused the present, it was not the display's pace
    }
    // Before any present nothing is due: no wait (and no subtraction from the clock's minimum).
    const auto due = pacer.nextDue();
    const auto now = PresentPacer::Clock::now();
    const auto wait = due > now ? due - now : PresentPacer::Clock::duration::zero();
    // Rounded up so that a caller who waits this long does not come back early: 1200.3 becomes
    // 1201. The cap of one second keeps the value within 32 bits.
    const auto waitMicroseconds = std::chrono::ceil<std::chrono::microseconds>(wait).count();
    *microseconds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
        waitMicroseconds, 0, std::chrono::microseconds(std::chrono::seconds(1)).count()));
    return D3D_OK;
}

HRESULT SoftwareSwapChain::Present(D3DWindowHandle destinationWindow, std::uint32_t flags) {
    const D3DWindowHandle handle =
        destinationWindow != 0 ? destinationWindow : presentParameters.hDeviceWindow;
    // A backing store belongs to one window, so a new handle or a destroyed window discards it
    // together with the records of its frames. While no window is found the pointer stays null,
    // and the search is repeated at each present.
    if (handle != presentHandle || presentWindow.isNull()) {
        backingStore.reset();
        storedFrames = {};
        presentWindow = findWindow(handle);
        presentHandle = handle;
    }
    QWindow* window = presentWindow.data();
    // Without a window the primary screen sets the pace, so such presents are still paced.
    const QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    pacer.setRefreshRate(screen != nullptr ? screen->refreshRate() : 0.0);

    // Like a swap that waits for the display: one present per refresh, refreshes coming at the
    // same moments for every swap chain. Previews refused together retry together.
    const auto interval = pacer.interval();
    if (pacingEnabled &&
        !pacer.tryPresent(PresentPacer::refreshStart(PresentPacer::Clock::now(), interval))) {
        // Refused before anything is copied, so the caller can simply present again later;
        // GetPresentDelay tells how long to wait.
        if ((flags & D3DPRESENT_DONOTWAIT) != 0) {
            return D3DERR_WASSTILLDRAWING;
        }
        std::this_thread::sleep_until(pacer.nextDue());
        // The later of the two times is used, so a clock reading just short of the due time still
        // counts as due. The result is not checked: after the wait the frame is shown either way.
        pacer.tryPresent(PresentPacer::refreshStart(
            std::max(PresentPacer::Clock::now(), pacer.nextDue()), interval));
    }
    // A hidden or missing window still counts as a successful present, but nothing is painted and
    // the buffer's queued steps are not carried out here.
    if (window != nullptr && window->isExposed()) {
        copyToWindow(window);
    }
    return D3D_OK;
}

void SoftwareSwapChain::copyToWindow(QWindow* window) {
    if (!backingStore) {
        backingStore = std::make_unique<QBackingStore>(window);
    }
    const QSize size = window->size();
    if (size.isEmpty()) {
        return;
    }
    // The frames are stacked downwards: an 800 by 600 window needs a store of 800 by 2400, with
    // frames at y 0, 600, 1200 and 1800.
    const QSize storeSize(size.width(), size.height() * static_cast<int>(storedFrameCount));
    if (backingStore->size() != storeSize) {
        backingStore->resize(storeSize);
        storedFrames = {};
    }
    // Where stored frame `index` lies in the backing store.
    const auto placeOf = [&size](std::size_t index) {
        return QPoint(0, size.height() * static_cast<int>(index));
    };
    const QRect area(QPoint(0, 0), size);
    // This must come before the comparison, since carrying out queued steps is what raises the
    // change count. A frame never painted has no count and so never matches.
    buffer->settle();
    if (storedFrames[shownFrame].changes == buffer->changes) {
        // The backing store already holds these pixels: only show them again.
        backingStore->flush(area, window, placeOf(shownFrame));
        return;
    }
    // The frames are reused in a ring, 3 being followed by 0. The next frame holds an older
    // picture than the one on screen, so what to repaint is judged against its own record.
    const std::size_t next = (shownFrame + 1) % storedFrameCount;
    StoredFrame& stored = storedFrames[next];
    // The back buffer is wrapped, not copied; its pixels are always opaque.
    const QImage image(reinterpret_cast<const uchar*>(buffer->pixels.data()),
                       static_cast<int>(buffer->width), static_cast<int>(buffer->height),
                       static_cast<qsizetype>(buffer->width * sizeof(std::uint32_t)),
                       QImage::Format_RGB32);
    // Where both the stored frame and this one are a background colour with something drawn on
    // it, only the two drawn areas can differ.
    QRect changed = area;
    // The sizes must match because drawnArea is in buffer pixels, which a stretched image would
    // put elsewhere in the window.
    if (stored.changes && image.size() == size && buffer->background &&
        stored.background == buffer->background) {
        PixelArea both = stored.area;
        both.add(buffer->drawnArea);
        // QRect takes its last pixel inclusively while right and bottom lie one past the end: left
        // 10 and right 50 become columns 10 to 49.
        changed = QRect(QPoint(both.left, both.top), QPoint(both.right - 1, both.bottom - 1));
    }
    // With nothing to repaint, the stored frame already shows the right pixels and only needs
    // recording and flushing.
    if (!changed.isEmpty()) {
        const QPoint place = placeOf(next);
        backingStore->beginPaint(changed.translated(place));
        if (QPaintDevice* device = backingStore->paintDevice()) {
            if (image.size() == size) {
                copyFrame(*device, place, image, changed);
            } else {
                QPainter painter(device);
                // Source mode replaces the older picture in this frame instead of blending with
                // it.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(area.translated(place), image); // another size is stretched
            }
        }
        backingStore->endPaint();
    }
    // The record has to describe exactly what the frame now holds; otherwise a later partial
    // repaint would leave old pixels behind.
    stored = {buffer->changes, buffer->background, buffer->drawnArea};
    shownFrame = next;
    // The area is in window coordinates, and the offset selects the frame within the store.
    backingStore->flush(area, window, placeOf(next));
}

} // namespace nem
