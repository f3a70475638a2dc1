/*
 * Guards access to the bytes behind a vertex buffer: Lock marks the storage locked and hands out a
 * pointer from beginWrite, and Unlock clears the mark. The mark sits in the shared VertexStorage,
 * so one lock at a time holds for everything using that storage.
 */
#include "software/SoftwareVertexBuffer.h"

namespace nem {

SoftwareVertexBuffer::SoftwareVertexBuffer(std::shared_ptr<VertexStorage> storage_,
                                           const D3DVERTEXBUFFER_DESC& desc,
                                           std::shared_ptr<ResetBlockers> blockers)
    : storage(std::move(storage_)), description(desc), blocker(std::move(blockers)) {}

HRESULT SoftwareVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *desc = description;
    return D3D_OK;
}

HRESULT SoftwareVertexBuffer::Lock(std::uint32_t offset, std::uint32_t size, void** data,
                                   std::uint32_t /*flags*/) {
    const std::size_t length = storage->content->bytes.size();
    // Subtracting keeps the sum from wrapping: with length 100, offset 90 and size 20, 20 > 10 is
    // refused.
    if (data == nullptr || storage->locked || offset > length ||
        (size != 0 && size > length - offset)) {
        return D3DERR_INVALIDCALL;
    }
    storage->locked = true;
    *data = storage->beginWrite() + offset;
    return D3D_OK;
}

HRESULT SoftwareVertexBuffer::Unlock() {
    if (!storage->locked) {
        return D3DERR_INVALIDCALL;
    }
    storage->locked = false;
    return D3D_OK;
}

} // namespace nem
