#pragma once
// A vertex buffer of the software device: plain bytes in memory.

#include "D3D9Interfaces.h"
#include "software/RefCountedObject.h"
#include "software/ResetBlocker.h"
#include "software/VertexStorage.h"

#include <memory>

namespace nem {

class SoftwareVertexBuffer final : public RefCountedObject<IDirect3DVertexBuffer9> {
public:
    // blockers is null for managed buffers, which survive a reset.
    SoftwareVertexBuffer(std::shared_ptr<VertexStorage> storage, const D3DVERTEXBUFFER_DESC& desc,
                         std::shared_ptr<ResetBlockers> blockers);

    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    HRESULT Lock(std::uint32_t offset, std::uint32_t size, void** data,
                 std::uint32_t flags) override;
    HRESULT Unlock() override;

    const std::shared_ptr<VertexStorage>& bytes() const { return storage; }

private:
    std::shared_ptr<VertexStorage> storage;
    D3DVERTEXBUFFER_DESC description;
    ResetBlocker blocker;
};

} // namespace nem
