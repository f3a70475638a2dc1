/*
 * Draws one wireframe frame of the controller model and its axis lines on a software Direct3D
 * device made for the call, then copies the back buffer into a QImage. filledBuffer loads the
 * vertex data into buffers and drawList draws from them. A buffer that could not be filled comes
 * back empty and makes its draw fail, which ends in a null image.
 */
#include "PreviewPicture.h"

#include "ControllerModel.h"
#include "D3DRef.h"
#include "PreviewTransforms.h"
#include "software/SoftwareDirect3D.h"

#include <cstring>

namespace nem {

namespace {

constexpr D3DCOLOR kBackground = 0xFF000000; // the preview's black

D3DRef<IDirect3DVertexBuffer9> filledBuffer(IDirect3DDevice9* device, const void* data,
                                            std::uint32_t bytes, std::uint32_t format) {
    D3DRef<IDirect3DVertexBuffer9> buffer;
    void* mapped = nullptr;
    // The test stops at the first failure, so Lock is not reached without a buffer. Offset and
    // size of zero lock the whole buffer.
    if (!succeeded(
            device->CreateVertexBuffer(bytes, 0, format, D3DPOOL_MANAGED, buffer.put(), nullptr)) ||
        !succeeded(buffer->Lock(0, 0, &mapped, 0)))
        return {};
    std::memcpy(mapped, data, bytes);
    if (!succeeded(buffer->Unlock()))
        return {};
    return buffer;
}

bool drawList(IDirect3DDevice9* device, const D3DRef<IDirect3DVertexBuffer9>& buffer,
              std::uint32_t format, std::uint32_t stride, D3DPRIMITIVETYPE type,
              std::uint32_t count) {
    // Catches the empty reference filledBuffer returns on failure, which is why the caller does
    // not check its buffers.
    return buffer.get() != nullptr && succeeded(device->SetFVF(format)) &&
           succeeded(device->SetStreamSource(0, buffer.get(), 0, stride)) &&
           succeeded(device->DrawPrimitive(type, 0, count));
}

} // namespace

QImage drawPreviewPicture(const D3DMATRIX& rotation, QSize size) {
    // Turns away negative sides too, which the unsigned casts below would make huge, and a zero
    // height, by which the aspect ratio would divide.
    if (size.isEmpty())
        return {};
    // A software device of its own: the pictures never touch the previews' shared device.
    const auto direct3D = D3DRef<IDirect3D9>::adopt(createSoftwareDirect3D(D3D_SDK_VERSION));
    if (direct3D.get() == nullptr)
        return {};
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = static_cast<std::uint32_t>(size.width());
    parameters.BackBufferHeight = static_cast<std::uint32_t>(size.height());
    // The same 32-bit pixel layout as QImage::Format_RGB32, so the rows can be copied without
    // conversion.
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    D3DRef<IDirect3DDevice9> device;
    if (!succeeded(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, 0,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                          device.put())))
        return {};
    IDirect3DDevice9* d = device.get();

    const auto part1 =
        filledBuffer(d, meshPart1Vertices, sizeof meshPart1Vertices, modelVertexFormat);
    const auto part2 =
        filledBuffer(d, meshPart2Vertices, sizeof meshPart2Vertices, modelVertexFormat);
    const auto axes = filledBuffer(d, axesVertices, sizeof axesVertices, axisVertexFormat);

    // The preview's frame, step for step.
    if (!succeeded(d->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0)) ||
        !succeeded(d->BeginScene()))
        return {};
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    const D3DMATRIX modelWorld = preview::multiply(preview::modelBaseRotation(), rotation);
    d->SetTransform(D3DTS_WORLD, &modelWorld);
    const D3DMATRIX view = preview::previewView();
    d->SetTransform(D3DTS_VIEW, &view);
    // Both sides become float before the division: 320 by 240 gives about 1.33, where whole
    // numbers would give 1.
    const D3DMATRIX projection = preview::previewProjection(static_cast<float>(size.width()) /
                                                            static_cast<float>(size.height()));
    d->SetTransform(D3DTS_PROJECTION, &projection);
    // A triangle list takes three vertices for each primitive and the line list below two, hence
    // the divisors.
    bool drawn = drawList(d, part1, modelVertexFormat, sizeof(ModelVertex), D3DPT_TRIANGLELIST,
                          meshPart1VertexCount / 3) &&
                 drawList(d, part2, modelVertexFormat, sizeof(ModelVertex), D3DPT_TRIANGLELIST,
                          meshPart2VertexCount / 3);
    // The axis lines turn with the pose alone, without the model's base rotation, so the world
    // matrix changes between the draws.
    d->SetTransform(D3DTS_WORLD, &rotation);
    drawn = drawn && drawList(d, axes, axisVertexFormat, sizeof(AxisVertex), D3DPT_LINELIST,
                              axesVertexCount / 2);
    // EndScene comes first in the test so that the scene is closed even when a draw failed.
    if (!succeeded(d->EndScene()) || !drawn)
        return {};

    // Nothing is presented; the finished frame is read straight from the back buffer.
    D3DRef<IDirect3DSwapChain9> swapChain;
    D3DRef<IDirect3DSurface9> backBuffer;
    D3DLOCKED_RECT locked;
    if (!succeeded(d->GetSwapChain(0, swapChain.put())) ||
        !succeeded(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put())) ||
        !succeeded(backBuffer->LockRect(&locked, D3DLOCK_READONLY)))
        return {};
    // Copied out before the surface is unlocked and released.
    QImage picture = QImage(static_cast<const uchar*>(locked.pBits), size.width(), size.height(),
                            locked.Pitch, QImage::Format_RGB32)
                         .copy();
    backBuffer->UnlockRect();
    return picture;
}

} // namespace nem
