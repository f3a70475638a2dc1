#pragma once
// The one rendering device shared by all previews: it creates the device on the process-wide
// Direct3D object, hands it to the render widgets and runs the device-loss and reset cycle,
// announcing it to every registered widget. GUI thread only.

#include "D3D9Interfaces.h"
#include "D3DRef.h"

#include <QObject>

class QWidget;

namespace nem {

class GlobalD3DDevice : public QObject {
    Q_OBJECT

public:
    // Creates the device with the window's native window as focus window; the window is also the
    // QObject parent. Throws DirectXErrorCodeException when the device cannot be created.
    explicit GlobalD3DDevice(QWidget* window);
    ~GlobalD3DDevice() override;

    // Connects the loss and reset signals to the widget's globalDeviceLost and globalDeviceReset
    // (once, however often it registers) and returns a new reference to the device. A template,
    // so that the device needs to know no more of a D3DRenderWidget than those two slots.
    template <typename Widget> D3DRef<IDirect3DDevice9> registerWidget(Widget* widget) {
        connect(this, &GlobalD3DDevice::deviceLost, widget, &Widget::globalDeviceLost,
                Qt::UniqueConnection);
        connect(this, &GlobalD3DDevice::deviceReset, widget, &Widget::globalDeviceReset,
                Qt::UniqueConnection);
        return device;
    }
    // True when drawing may proceed now; resets the device when it asks for it. Throws
    // DirectXErrorCodeException when a reset fails.
    bool checkDevice();
    // Releases every widget's buffers, resets the device and recreates them. False when the
    // device was lost again meanwhile. Throws DirectXErrorCodeException.
    bool resetDevice();

    // Releases the process-wide Direct3D object, if one is held.
    static void releaseDirect3D();

Q_SIGNALS:
    void deviceLost();
    void deviceReset();

private:
    QWidget* window;                 // not owned
    D3DRef<IDirect3DDevice9> device; // the shared device
};

} // namespace nem
