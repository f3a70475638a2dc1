/*
 * Gives callers a description of shared pixel storage and direct access to its memory. A lock
 * first brings the pixels up to date, then hands out a pointer into them; locks are counted in the
 * storage, so surfaces over the same storage share the count.
 */
#include "software/SoftwareSurface.h"

namespace nem {

SoftwareSurface::SoftwareSurface(std::shared_ptr<PixelStorage> storage_, Kind kind,
                                 std::shared_ptr<ResetBlockers> blockers)
    : storage(std::move(storage_)), surfaceKind(kind), blocker(std::move(blockers)) {}

HRESULT SoftwareSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    desc->Format = storage->format;
    desc->Pool = D3DPOOL_DEFAULT;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = storage->width;
    desc->Height = storage->height;
    return D3D_OK;
}

HRESULT SoftwareSurface::LockRect(D3DLOCKED_RECT* locked, std::uint32_t flags) {
    if (locked == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Queued drawing must land before the caller looks at the pixels, and before overwritten()
    // drops what is known about them. A read-only lock keeps that knowledge.
    storage->settle();
    if ((flags & D3DLOCK_READONLY) == 0) {
        storage->overwritten();
    }
    ++storage->lockCount;
    locked->pBits = storage->pixels.data();
    // The pitch is in bytes: a width of 640 gives 2560.
    locked->Pitch = static_cast<std::int32_t>(storage->width * sizeof(std::uint32_t));
    return D3D_OK;
}

HRESULT SoftwareSurface::UnlockRect() {
    if (storage->lockCount == 0) {
        return D3DERR_INVALIDCALL;
    }
    --storage->lockCount;
    return D3D_OK;
}

} // namespace nem
