#pragma once
// Base of every widget drawn through the shared rendering device. Qt never paints the widget
// itself: it owns a native window that its surface presents into. Each paint draws a frame and
// presents it; a presented frame queues the next paint, a busy display is retried when it will
// take the frame (every millisecond when it cannot say), so a visible widget redraws
// continuously at the display's pace. Where the display says when it refreshes next, the next
// frame is drawn then rather than at once, so that a frame shows what came until just before it
// is presented, not what came until the previous refresh. Any rendering
// error ends in a message box and the end of the application. GUI thread only.

#include "D3D9Interfaces.h"
#include "D3DRef.h"

#include <QWidget>

#include <memory>

class QTimer;

namespace nem {

class Direct3DRenderSurface;
class ErrorCodeException;
class GlobalD3DDevice;

class D3DRenderWidget : public QWidget {
    Q_OBJECT

public:
    D3DRenderWidget(GlobalD3DDevice* sharedDevice, bool multisample, QWidget* parent);
    ~D3DRenderWidget() override;

    // No engine: everything on screen comes from the surface.
    QPaintEngine* paintEngine() const override { return nullptr; }

Q_SIGNALS:
    // A frame begins drawing: what its owner handed over until now is in it. Direct, on the GUI
    // thread, so a receiver can note the moment.
    void frameBegun();
    // The frame drawn last was presented (the display took it).
    void framePresented();

public Q_SLOTS:
    // Calls onDeviceLost, then releases the surface's buffers.
    void globalDeviceLost();
    // Recreates the surface's buffers at the current size, then calls onDeviceReset.
    void globalDeviceReset();

protected Q_SLOTS:
    // Presents the drawn frame; queues the next paint, or, while the display is busy, retries
    // when the display says it will take the frame (in 1 ms when it cannot say).
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Hooks for subclasses; the base ones do nothing.
    virtual void onDeviceLost();
    virtual void onDeviceReset();
    virtual void onResized(int width, int height); // pixels
    // One frame: clear to black and present. Subclasses draw their own frame the same way.
    virtual void render();
    // The start of every frame: false when the frame is to be skipped (the device is not ready,
    // or the surface has no buffers); otherwise the surface is made the render target.
    bool beginFrame();

    GlobalD3DDevice* sharedDevice;                  // not owned
    D3DRef<IDirect3DDevice9> direct3DDevice;        // from registerWidget
    std::unique_ptr<Direct3DRenderSurface> surface; // empty until the first resize handling
    bool multisample;
    QTimer* retryTimer = nullptr; // single-shot present retry; child of the widget
    // Single-shot: the next frame, at the display's next refresh; child of the widget.
    QTimer* nextFrameTimer = nullptr;
    // The next paint is the one that enabling updates after a retry queued.
    bool paintLeftToNextFrame = false;

private:
    // Resizes (or creates) the surface to the given size or, without one, the widget's size.
    void handleResize(const QSize* newSize);
    // Shows the error in a critical message box and ends the application with exit code -1.
    void reportError(const char* title, const ErrorCodeException& error);
};

} // namespace nem
