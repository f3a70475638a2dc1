#pragma once
// The 3D preview of one controller slot: the controller model in wireframe, turned by the slot's
// orientation, with its three axis lines, redrawn continuously. GUI thread only.

#include "D3DMatrix.h"
#include "D3DRenderWidget.h"

namespace nem {

class TriangleRenderWidget : public D3DRenderWidget {
    Q_OBJECT

public:
    // Uploads the model and axes once. Throws DirectXErrorCodeException when a buffer cannot be
    // created or filled.
    TriangleRenderWidget(GlobalD3DDevice* sharedDevice, QWidget* parent);
    ~TriangleRenderWidget() override;

    // The orientation drawn by the next frame.
    const D3DMATRIX& rotation() const { return rotMatrix; }

Q_SIGNALS:
    // A left-button press on the preview.
    void mouseClicked(TriangleRenderWidget* theWidget);

public Q_SLOTS:
    // Copies the matrix (row vectors, translation in the fourth row) for the next frame.
    void setRotMatrix(const D3DMATRIX* matrixSrc);

protected:
    void render() override;
    // The buffers live in the managed pool and survive a reset: nothing to do.
    void onDeviceLost() override;
    void onDeviceReset() override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void createResources();

    D3DRef<IDirect3DVertexBuffer9> meshPart1Buffer;
    D3DRef<IDirect3DVertexBuffer9> meshPart2Buffer;
    D3DRef<IDirect3DVertexBuffer9> axesBuffer;
    D3DMATRIX rotMatrix; // identity until the first setRotMatrix
};

} // namespace nem
