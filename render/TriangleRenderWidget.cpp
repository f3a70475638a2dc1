/*
 * Draws the controller model as a wireframe, together with three axis lines, turned by a rotation
 * matrix supplied from outside. The constructor fills three vertex buffers once; each render call
 * then clears the frame, sets the transforms, draws both mesh parts and the axes, and presents.
 * setRotMatrix only stores the matrix, which takes effect at the next render. The buffers live in
 * Direct3D's managed pool, which is why the device loss and reset handlers have nothing to do.
 */
#include "TriangleRenderWidget.h"

#include "ControllerModel.h"
#include "ErrorCodeException.h"
#include "PreviewTransforms.h"

#include <QMouseEvent>

#include <cstring>

namespace nem {

namespace {

constexpr const char* unitName = "TriangleRenderWidget";

constexpr auto meshPart1Bytes = static_cast<std::uint32_t>(sizeof(meshPart1Vertices));
constexpr auto meshPart2Bytes = static_cast<std::uint32_t>(sizeof(meshPart2Vertices));
constexpr auto axesBytes = static_cast<std::uint32_t>(sizeof(axesVertices));
// Pins the sizes of the vertex data, so that an altered array or vertex layout stops the build.
// The axes take 96 bytes: six vertices, two for each of three lines, at 16 bytes each.
static_assert(meshPart1Bytes == 899616 && meshPart2Bytes == 859392 && axesBytes == 96);

// A triangle list uses three vertices per triangle without sharing, so 28113 vertices make 9371
// triangles.
constexpr auto meshPart1Triangles = static_cast<std::uint32_t>(meshPart1VertexCount / 3);
constexpr auto meshPart2Triangles = static_cast<std::uint32_t>(meshPart2VertexCount / 3);
static_assert(meshPart1Triangles == 9371 && meshPart2Triangles == 8952);

} // namespace

TriangleRenderWidget::TriangleRenderWidget(GlobalD3DDevice* sharedDevice_, QWidget* parent)
    : D3DRenderWidget(sharedDevice_, true, parent), rotMatrix(preview::identity()) {
    // Needs direct3DDevice to be set by now. A failed Direct3D call throws from here, and the
    // widget is then not constructed.
    createResources();
}

TriangleRenderWidget::~TriangleRenderWidget() {
    axesBuffer.reset();
    meshPart2Buffer.reset();
    meshPart1Buffer.reset();
}

void TriangleRenderWidget::createResources() {
    void* mapped = nullptr;

    // Managed buffers keep a system memory copy from which Direct3D restores them, so they survive
    // a device reset and need filling only once.
    throwIfFailed(direct3DDevice->CreateVertexBuffer(axesBytes, 0, axisVertexFormat,
                                                     D3DPOOL_MANAGED, axesBuffer.put(), nullptr),
                  unitName, __LINE__);
    // Offset 0 and size 0 lock the whole buffer. The pointer is valid only until Unlock, and the
    // variable is reused for the next buffer.
    throwIfFailed(axesBuffer->Lock(0, 0, &mapped, 0), unitName, __LINE__);
    std::memcpy(mapped, axesVertices, axesBytes);
    throwIfFailed(axesBuffer->Unlock(), unitName, __LINE__);

    throwIfFailed(direct3DDevice->CreateVertexBuffer(meshPart1Bytes, 0, modelVertexFormat,
                                                     D3DPOOL_MANAGED, meshPart1Buffer.put(),
                                                     nullptr),
                  unitName, __LINE__);
    throwIfFailed(meshPart1Buffer->Lock(0, 0, &mapped, 0), unitName, __LINE__);
    std::memcpy(mapped, meshPart1Vertices, meshPart1Bytes);
    throwIfFailed(meshPart1Buffer->Unlock(), unitName, __LINE__);

    throwIfFailed(direct3DDevice->CreateVertexBuffer(meshPart2Bytes, 0, modelVertexFormat,
                                                     D3DPOOL_MANAGED, meshPart2Buffer.put(),
                                                     nullptr),
                  unitName, __LINE__);
    throwIfFailed(meshPart2Buffer->Lock(0, 0, &mapped, 0), unitName, __LINE__);
    std::memcpy(mapped, meshPart2Vertices, meshPart2Bytes);
    throwIfFailed(meshPart2Buffer->Unlock(), unitName, __LINE__);
}

// Copies the matrix, so the caller's object need not outlive the call. The pointer must refer to a
// complete matrix, and no repaint is requested here.
void TriangleRenderWidget::setRotMatrix(const D3DMATRIX* matrixSrc) {
    std::memcpy(&rotMatrix, matrixSrc, sizeof rotMatrix);
}

void TriangleRenderWidget::render() {
    // When no frame can be started, this one is skipped entirely: nothing is drawn or presented.
    if (!beginFrame()) {
        return;
    }
    IDirect3DDevice9* device = direct3DDevice.get();
    // Clears to opaque black and to the farthest depth. Direct3D rejects the depth flag when no
    // depth buffer is attached, so the frame must have one.
    throwIfFailed(
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
        unitName, __LINE__);
    throwIfFailed(device->BeginScene(), unitName, __LINE__);

    // Depth testing stays at the device's default (off); nothing is lit or textured.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Lighting is on by default in Direct3D 9, so it has to be switched off explicitly.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);

    const D3DMATRIX rotation = rotMatrix;
    // The base rotation comes first: the model's top (0, 0, 1) becomes (0, 1, 0), and only then is
    // the supplied rotation applied.
    const D3DMATRIX modelWorld = preview::multiply(preview::modelBaseRotation(), rotation);
    device->SetTransform(D3DTS_WORLD, &modelWorld);
    const D3DMATRIX view = preview::previewView();
    device->SetTransform(D3DTS_VIEW, &view);
    // Computed for each frame from the current widget size, so the proportions follow a resize.
    const D3DMATRIX projection =
        preview::previewProjection(static_cast<float>(width()) / static_cast<float>(height()));
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // The vertex format stays set for both mesh parts; only the stream source changes between the
    // two draws.
    throwIfFailed(device->SetFVF(modelVertexFormat), unitName, __LINE__);
    throwIfFailed(device->SetStreamSource(0, meshPart1Buffer.get(), 0, sizeof(ModelVertex)),
                  unitName, __LINE__);
    throwIfFailed(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, meshPart1Triangles), unitName,
                  __LINE__);
    throwIfFailed(device->SetStreamSource(0, meshPart2Buffer.get(), 0, sizeof(ModelVertex)),
                  unitName, __LINE__);
    throwIfFailed(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, meshPart2Triangles), unitName,
                  __LINE__);

    // The axes take the supplied rotation without the model's base rotation, so they turn with the
    // model while their vertices are already in world orientation.
    device->SetTransform(D3DTS_WORLD, &rotation);
    throwIfFailed(device->SetFVF(axisVertexFormat), unitName, __LINE__);
    throwIfFailed(device->SetStreamSource(0, axesBuffer.get(), 0, sizeof(AxisVertex)), unitName,
                  __LINE__);
    // The count is in lines, not vertices: three lines read six vertices.
    throwIfFailed(device->DrawPrimitive(D3DPT_LINELIST, 0, 3), unitName, __LINE__);

    throwIfFailed(device->EndScene(), unitName, __LINE__);
    present();
}

// Managed buffers need not be released before a reset, so they are kept.
void TriangleRenderWidget::onDeviceLost() {}

// Direct3D restores the managed buffers itself, and render sets its states and transforms anew in
// each frame.
void TriangleRenderWidget::onDeviceReset() {}

void TriangleRenderWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Passes the widget itself, so one receiver connected to several previews can tell which
        // was pressed. The signal is sent on press, without waiting for the release.
        Q_EMIT mouseClicked(this);
    }
    // Other buttons are ignored and, the event staying accepted, not passed to the parent.
}

} // namespace nem
