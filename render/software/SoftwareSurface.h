#pragma once
// A surface of the software device: a swap chain's back buffer or a depth-stencil surface.

#include "D3D9Interfaces.h"
#include "software/PixelStorage.h"
#include "software/RefCountedObject.h"
#include "software/ResetBlocker.h"

#include <memory>

namespace nem {

class SoftwareSurface final : public RefCountedObject<IDirect3DSurface9> {
public:
    enum class Kind { renderTarget, depthStencil };

    SoftwareSurface(std::shared_ptr<PixelStorage> storage, Kind kind,
                    std::shared_ptr<ResetBlockers> blockers);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, std::uint32_t flags) override;
    HRESULT UnlockRect() override;

    const std::shared_ptr<PixelStorage>& pixels() const { return storage; }
    Kind kind() const { return surfaceKind; }

private:
    std::shared_ptr<PixelStorage> storage;
    Kind surfaceKind;
    ResetBlocker blocker;
};

} // namespace nem
