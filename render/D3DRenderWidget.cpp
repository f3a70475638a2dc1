#include "D3DRenderWidget.h"

#include "Direct3DRenderSurface.h"
#include "ErrorCodeException.h"
#include "GlobalD3DDevice.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace nem {

D3DRenderWidget::D3DRenderWidget(GlobalD3DDevice* sharedDevice_, bool multisample_, QWidget* parent)
    : QWidget(parent), sharedDevice(sharedDevice_), multisample(multisample_) {
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NativeWindow);
    direct3DDevice = sharedDevice->registerWidget(this);
    // Still a D3DRenderWidget here, so the onResized this calls is the base one.
    handleResize(nullptr);
    retryTimer = new QTimer(this);
    // The retry aims at the display's next refresh; a coarse timer could fire before it and
    // find the display still busy.
    retryTimer->setTimerType(Qt::PreciseTimer);
    connect(retryTimer, &QTimer::timeout, this, &D3DRenderWidget::present);
    nextFrameTimer = new QTimer(this);
    nextFrameTimer->setSingleShot(true);
    nextFrameTimer->setTimerType(Qt::PreciseTimer);
    connect(nextFrameTimer, &QTimer::timeout, this, [this] { update(); });
}

D3DRenderWidget::~D3DRenderWidget() {
    surface.reset();
    direct3DDevice.reset();
}

void D3DRenderWidget::handleResize(const QSize* newSize) {
    try {
        const QSize size = newSize != nullptr ? *newSize : this->size();
        // A collapsed widget still gets a one-pixel surface rather than a failed creation.
        const auto width = static_cast<std::uint32_t>(std::max(size.width(), 1));
        const auto height = static_cast<std::uint32_t>(std::max(size.height(), 1));
        if (surface) {
            surface->resize(width, height);
        } else {
            surface = std::make_unique<Direct3DRenderSurface>(direct3DDevice,
                                                              static_cast<D3DWindowHandle>(winId()),
                                                              width, height, true, multisample);
        }
        onResized(size.width(), size.height());
    } catch (const ErrorCodeException& error) {
        reportError("Error during resizeEvent", error);
    }
}

void D3DRenderWidget::resizeEvent(QResizeEvent* event) {
    const QSize size = event->size();
    handleResize(&size);
}

void D3DRenderWidget::paintEvent(QPaintEvent* /*event*/) {
    // The paint that enabling updates after a retry queued: the frame at the next refresh
    // takes its place.
    if (std::exchange(paintLeftToNextFrame, false) && nextFrameTimer->isActive())
        return;
    try {
        render();
    } catch (const ErrorCodeException& error) {
        reportError("Error during paintEvent", error);
    }
}

bool D3DRenderWidget::beginFrame() {
    if (!sharedDevice->checkDevice()) {
        return false;
    }
    if (!surface || !surface->hasBuffers()) {
        // Creating the buffers failed and the application is already ending (a message box may
        // be open): skip frames rather than draw without a target.
        return false;
    }
    surface->setAsRenderTarget();
    Q_EMIT frameBegun();
    return true;
}

void D3DRenderWidget::render() {
    if (!beginFrame()) {
        return;
    }
    direct3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    present();
}

void D3DRenderWidget::present() {
    bool presented = true;
    try {
        presented = surface ? surface->presentFrame() : true;
    } catch (const ErrorCodeException& error) {
        // A retry runs from the timer, outside any paint; it is still part of a frame.
        reportError("Error during paintEvent", error);
        return;
    }
    if (presented) {
        Q_EMIT framePresented();
        // A frame drawn now would wait for the next refresh anyway, showing what is already
        // old by then: it is drawn at that refresh instead, and presented at once.
        const std::optional<int> delay = surface ? surface->refreshDelay() : std::nullopt;
        if (delay)
            nextFrameTimer->start(*delay);
        // Enabling updates again queues a paint at once, which would draw the next frame a
        // refresh early, have it refused and retried, and so on for every frame after it.
        paintLeftToNextFrame = delay.has_value() && !updatesEnabled();
        setUpdatesEnabled(true);
        if (!delay)
            update();
    } else {
        setUpdatesEnabled(false);
        retryTimer->setSingleShot(true);
        // Once, when the display takes the frame, rather than every millisecond until then:
        // polling woke the program some sixteen times a frame for each preview.
        retryTimer->start(surface ? surface->presentRetryDelay() : 1);
    }
}

void D3DRenderWidget::globalDeviceLost() {
    onDeviceLost();
    if (surface) {
        surface->releaseBuffers();
    }
}

void D3DRenderWidget::globalDeviceReset() {
    handleResize(nullptr);
    onDeviceReset();
}

void D3DRenderWidget::onDeviceLost() {}

void D3DRenderWidget::onDeviceReset() {}

void D3DRenderWidget::onResized(int /*width*/, int /*height*/) {}

void D3DRenderWidget::reportError(const char* title, const ErrorCodeException& error) {
    QMessageBox::critical(this, QString::fromLatin1(title),
                          QString::fromStdWString(error.fullText()), QMessageBox::Ok);
    QCoreApplication::exit(-1);
}

} // namespace nem
