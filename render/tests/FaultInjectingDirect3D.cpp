/*
 * Puts a layer of wrappers around the software Direct3D objects so that a shared FaultPlan can
 * answer chosen calls itself. A test fills the plan and installs it; the Direct3D wrapper then
 * hands out a wrapped device, and that device hands out wrapped swap chains, surfaces and vertex
 * buffers, which share the one plan. A call with a fault point first asks the plan: a forced
 * result goes straight back to the caller, otherwise the call is recorded where the tests need it
 * and passed to the inner object. Wrappers that come back as arguments are unwrapped before they
 * reach the software device.
 */
#include "FaultInjectingDirect3D.h"

#include "D3DRef.h"
#include "Direct3DPlatform.h"
#include "GlobalD3DDevice.h"
#include "software/RefCountedObject.h"
#include "software/SoftwareDirect3D.h"

#include <cstring>

namespace nem {

// Appends behind answers still waiting, so two scripts for one call play one after the other. An
// empty list leaves an empty queue, which onCall treats as no script.
void FaultPlan::script(const std::string& call, std::vector<HRESULT> results) {
    auto& queue = scripts[call];
    queue.insert(queue.end(), results.begin(), results.end());
}

// Replaces an earlier rule for the call whole, with whatever was left of its skip and times. With
// times 0 the rule forces nothing.
void FaultPlan::fail(const std::string& call, HRESULT result, int skip, int times) {
    rules[call] = Rule{result, skip, times};
}

// Counts and log stay as they are, so a test can still compare the calls made before and after
// healing.
void FaultPlan::heal(const std::string& call) {
    scripts.erase(call);
    rules.erase(call);
}

// A script goes before a rule, and a call it answers uses up neither skip nor times. With one
// scripted result A and a rule R of skip 1 and times 2, the first call gets A, the second nothing,
// the third and fourth R, and from the fifth on nothing is forced.
std::optional<HRESULT> FaultPlan::onCall(const std::string& call) {
    // Counted and logged before any answer is chosen, so forced calls show up in both as well as
    // forwarded ones.
    ++counts[call];
    log.push_back(call);
    if (auto it = scripts.find(call); it != scripts.end() && !it->second.empty()) {
        const HRESULT result = it->second.front();
        it->second.pop_front();
        return result;
    }
    if (auto it = rules.find(call); it != rules.end()) {
        Rule& rule = it->second;
        if (rule.skip > 0) {
            --rule.skip;
            return std::nullopt;
        }
        // A negative times is never counted down and so forces the result until the rule is healed
        // or replaced; a positive one stops at 0, where the rule stays in the map without effect.
        if (rule.times != 0) {
            if (rule.times > 0) {
                --rule.times;
            }
            return rule.result;
        }
    }
    return std::nullopt;
}

// Looks up with find, since operator[] would insert an entry and cannot be used in a const method.
int FaultPlan::count(const std::string& call) const {
    const auto it = counts.find(call);
    return it != counts.end() ? it->second : 0;
}

namespace {

// Returns from the method it stands in, and needs a member called plan there. Placed first, it
// keeps a forced call from the inner object, from the plan's records further down and from the
// output parameters, and this holds for a forced success code too. Plans know calls by name alone,
// so "Lock" covers the vertex buffers of a plan together, not one of them.
#define FAULT_POINT(name)                                                                          \
    if (auto forced = plan->onCall(name)) {                                                        \
        return *forced;                                                                            \
    }

// Has no fault points: its calls are neither counted nor logged. It exists as a wrapper that
// unwrap can recognise.
class FaultSurface final : public RefCountedObject<IDirect3DSurface9> {
public:
    FaultSurface(IDirect3DSurface9* inner_, std::shared_ptr<FaultPlan> plan_)
        : inner(D3DRef<IDirect3DSurface9>::adopt(inner_)), plan(std::move(plan_)) {}

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override { return inner->GetDesc(desc); }
    HRESULT LockRect(D3DLOCKED_RECT* locked, std::uint32_t flags) override {
        return inner->LockRect(locked, flags);
    }
    HRESULT UnlockRect() override { return inner->UnlockRect(); }

    D3DRef<IDirect3DSurface9> inner;
    std::shared_ptr<FaultPlan> plan;
};

// The software device is to get its own surfaces, not wrappers. A null pointer fails the cast and
// is returned as null, so clearing a target still works, and a surface that was never wrapped
// passes unchanged. The result is borrowed: the wrapper goes on holding the reference.
IDirect3DSurface9* unwrap(IDirect3DSurface9* surface) {
    auto* wrapper = dynamic_cast<FaultSurface*>(surface);
    return wrapper != nullptr ? wrapper->inner.get() : surface;
}

class FaultVertexBuffer final : public RefCountedObject<IDirect3DVertexBuffer9> {
public:
    FaultVertexBuffer(IDirect3DVertexBuffer9* inner_, std::shared_ptr<FaultPlan> plan_)
        : inner(D3DRef<IDirect3DVertexBuffer9>::adopt(inner_)), plan(std::move(plan_)) {}

    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override { return inner->GetDesc(desc); }
    HRESULT Lock(std::uint32_t offset, std::uint32_t size, void** data,
                 std::uint32_t flags) override {
        FAULT_POINT("Lock");
        return inner->Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override {
        FAULT_POINT("Unlock");
        return inner->Unlock();
    }

    D3DRef<IDirect3DVertexBuffer9> inner;
    std::shared_ptr<FaultPlan> plan;
};

class FaultSwapChain final : public RefCountedObject<IDirect3DSwapChain9> {
public:
    FaultSwapChain(IDirect3DSwapChain9* inner_, std::shared_ptr<FaultPlan> plan_)
        : inner(D3DRef<IDirect3DSwapChain9>::adopt(inner_)), plan(std::move(plan_)) {}

    // The picture is taken before the inner present, while the back buffer still holds the frame
    // being shown. A forced result skips both, so lastPresented keeps the earlier frame.
    HRESULT Present(D3DWindowHandle destinationWindow, std::uint32_t flags) override {
        FAULT_POINT("Present");
        keepPicture();
        return inner->Present(destinationWindow, flags);
    }
    // Makes a new wrapper at each successful call, so two calls for the same back buffer give
    // different pointers; compare contents, not addresses.
    HRESULT GetBackBuffer(std::uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** backBuffer) override {
        FAULT_POINT("GetBackBuffer");
        IDirect3DSurface9* surface = nullptr;
        const HRESULT result = inner->GetBackBuffer(index, type, &surface);
        *backBuffer = succeeded(result) ? new FaultSurface(surface, plan) : nullptr;
        return result;
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override {
        FAULT_POINT("GetPresentParameters");
        return inner->GetPresentParameters(parameters);
    }
    HRESULT GetPresentDelay(std::uint32_t* microseconds) override {
        return inner->GetPresentDelay(microseconds);
    }

private:
    // Asks the inner swap chain directly, so taking the picture adds nothing to the log or the
    // counts and cannot be hit by a scripted GetBackBuffer. If a step fails, the previous picture
    // stays and the present goes ahead.
    void keepPicture() {
        D3DRef<IDirect3DSurface9> backBuffer;
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        if (failed(inner->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put())) ||
            failed(backBuffer->GetDesc(&desc)) || failed(backBuffer->LockRect(&locked, 0))) {
            return;
        }
        // The QImage built on locked.pBits only borrows that memory, with Pitch as its row length.
        // The deep copy has to be made before UnlockRect, after which the pointer may no longer be
        // used.
        plan->lastPresented =
            QImage(static_cast<const uchar*>(locked.pBits), static_cast<int>(desc.Width),
                   static_cast<int>(desc.Height), locked.Pitch, QImage::Format_RGB32)
                .copy();
        backBuffer->UnlockRect();
    }

    D3DRef<IDirect3DSwapChain9> inner;
    std::shared_ptr<FaultPlan> plan;
};

class FaultDirect3D;

// Holds the wrapping Direct3D object as owner besides the inner device, so that code going from
// the device back to its Direct3D object stays within fault injection.
class FaultDevice final : public RefCountedObject<IDirect3DDevice9> {
public:
    FaultDevice(IDirect3DDevice9* inner_, IDirect3D9* owner_, std::shared_ptr<FaultPlan> plan_)
        : inner(D3DRef<IDirect3DDevice9>::adopt(inner_)), owner(D3DRef<IDirect3D9>::share(owner_)),
          plan(std::move(plan_)) {}

    HRESULT TestCooperativeLevel() override {
        FAULT_POINT("TestCooperativeLevel");
        return inner->TestCooperativeLevel();
    }
    // Answers with the wrapper, not with the object the inner device would name, and adds the
    // reference that the caller has to release.
    HRESULT GetDirect3D(IDirect3D9** direct3D) override {
        FAULT_POINT("GetDirect3D");
        owner->AddRef();
        *direct3D = owner.get();
        return D3D_OK;
    }
    HRESULT GetSwapChain(std::uint32_t index, IDirect3DSwapChain9** swapChain) override {
        FAULT_POINT("GetSwapChain");
        IDirect3DSwapChain9* made = nullptr;
        const HRESULT result = inner->GetSwapChain(index, &made);
        *swapChain = succeeded(result) ? new FaultSwapChain(made, plan) : nullptr;
        return result;
    }
    // When the plan forces a result, the software device is not reset at all and keeps its state.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        FAULT_POINT("Reset");
        return inner->Reset(parameters);
    }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                      IDirect3DSwapChain9** swapChain) override {
        FAULT_POINT("CreateAdditionalSwapChain");
        // Records the type the caller asked for, before it is replaced in the copy. The caller's
        // own structure keeps its sample type.
        plan->swapChainSamples.push_back(parameters->MultiSampleType);
        // The software device itself has no multisampling; pretend for the tests that want it.
        D3DPRESENT_PARAMETERS forwarded = *parameters;
        forwarded.MultiSampleType = D3DMULTISAMPLE_NONE;
        IDirect3DSwapChain9* made = nullptr;
        const HRESULT result = inner->CreateAdditionalSwapChain(&forwarded, &made);
        *swapChain = succeeded(result) ? new FaultSwapChain(made, plan) : nullptr;
        return result;
    }
    HRESULT CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSampleType,
                                      std::uint32_t multiSampleQuality, bool discard,
                                      IDirect3DSurface9** surface, void** sharedHandle) override {
        FAULT_POINT("CreateDepthStencilSurface");
        // As with swap chains, the requested type is recorded and the inner surface is made
        // without multisampling, so that it matches the unsampled back buffers it is used with.
        plan->depthSamplesRequested.push_back(multiSampleType);
        IDirect3DSurface9* made = nullptr;
        const HRESULT result =
            inner->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE,
                                             multiSampleQuality, discard, &made, sharedHandle);
        *surface = succeeded(result) ? new FaultSurface(made, plan) : nullptr;
        return result;
    }
    HRESULT CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                               D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               void** sharedHandle) override {
        FAULT_POINT("CreateVertexBuffer");
        // These three lists grow together, so one index describes the same request in each. They
        // are filled before the inner call and therefore include requests that the software device
        // itself refuses.
        plan->bufferLengths.push_back(length);
        plan->bufferFormats.push_back(fvf);
        plan->bufferPools.push_back(pool);
        IDirect3DVertexBuffer9* made = nullptr;
        const HRESULT result =
            inner->CreateVertexBuffer(length, usage, fvf, pool, &made, sharedHandle);
        *buffer = succeeded(result) ? new FaultVertexBuffer(made, plan) : nullptr;
        return result;
    }
    HRESULT SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) override {
        FAULT_POINT("SetRenderTarget");
        return inner->SetRenderTarget(index, unwrap(surface));
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        FAULT_POINT("SetDepthStencilSurface");
        return inner->SetDepthStencilSurface(unwrap(surface));
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        FAULT_POINT("SetViewport");
        return inner->SetViewport(viewport);
    }
    HRESULT Clear(std::uint32_t rectCount, const D3DRECT* rects, std::uint32_t flags,
                  D3DCOLOR color, float z, std::uint32_t stencil) override {
        FAULT_POINT("Clear");
        return inner->Clear(rectCount, rects, flags, color, z, stencil);
    }
    HRESULT BeginScene() override {
        FAULT_POINT("BeginScene");
        return inner->BeginScene();
    }
    HRESULT EndScene() override {
        FAULT_POINT("EndScene");
        return inner->EndScene();
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) override {
        FAULT_POINT("SetRenderState");
        plan->renderStates.push_back({state, value});
        return inner->SetRenderState(state, value);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        FAULT_POINT("SetTransform");
        // Appends to a history for each transform state, so the last element is the matrix now
        // set. The matrix is read here and must not be null.
        plan->transforms[state].push_back(*matrix);
        return inner->SetTransform(state, matrix);
    }
    HRESULT SetFVF(std::uint32_t fvf) override {
        FAULT_POINT("SetFVF");
        return inner->SetFVF(fvf);
    }
    HRESULT SetStreamSource(std::uint32_t stream, IDirect3DVertexBuffer9* buffer,
                            std::uint32_t offset, std::uint32_t stride) override {
        FAULT_POINT("SetStreamSource");
        // The same unwrapping as for surfaces: a null or unwrapped buffer is forwarded as it is.
        auto* wrapper = dynamic_cast<FaultVertexBuffer*>(buffer);
        return inner->SetStreamSource(stream, wrapper != nullptr ? wrapper->inner.get() : buffer,
                                      offset, stride);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                          std::uint32_t primitiveCount) override {
        FAULT_POINT("DrawPrimitive");
        plan->draws.push_back({type, primitiveCount});
        return inner->DrawPrimitive(type, startVertex, primitiveCount);
    }

private:
    D3DRef<IDirect3DDevice9> inner;
    D3DRef<IDirect3D9> owner;
    std::shared_ptr<FaultPlan> plan;
};

class FaultDirect3D final : public RefCountedObject<IDirect3D9> {
public:
    FaultDirect3D(IDirect3D9* inner_, std::shared_ptr<FaultPlan> plan_)
        : inner(D3DRef<IDirect3D9>::adopt(inner_)), plan(std::move(plan_)) {}

    HRESULT CreateDevice(std::uint32_t adapter, D3DDEVTYPE type, D3DWindowHandle focusWindow,
                         std::uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override {
        FAULT_POINT("CreateDevice");
        IDirect3DDevice9* made = nullptr;
        // Passing this as owner makes the device keep its Direct3D wrapper, so GetDirect3D still
        // has an object to return after the caller has released its own reference.
        const HRESULT result =
            inner->CreateDevice(adapter, type, focusWindow, behaviorFlags, parameters, &made);
        *device = succeeded(result) ? new FaultDevice(made, this, plan) : nullptr;
        return result;
    }
    HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT format,
                                       bool windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                       std::uint32_t* qualityLevels) override {
        FAULT_POINT("CheckDeviceMultiSampleType");
        // D3DFMT_D24S8 is looked up in the depth set, every other format in the colour set. With
        // colourSamples holding only 4, a query for 4 gives D3D_OK and one for 2 gives
        // D3DERR_NOTAVAILABLE. A set that is present but empty refuses all multisampling, whereas
        // an absent one leaves the answer to the software device, as does D3DMULTISAMPLE_NONE.
        const auto& supported = format == D3DFMT_D24S8 ? plan->depthSamples : plan->colourSamples;
        if (supported && multiSampleType != D3DMULTISAMPLE_NONE) {
            return supported->count(multiSampleType) != 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        return inner->CheckDeviceMultiSampleType(adapter, type, format, windowed, multiSampleType,
                                                 qualityLevels);
    }

private:
    D3DRef<IDirect3D9> inner;
    std::shared_ptr<FaultPlan> plan;
};

} // namespace

IDirect3D9* createFaultInjectingDirect3D(std::shared_ptr<FaultPlan> plan) {
    return new FaultDirect3D(createSoftwareDirect3D(D3D_SDK_VERSION), std::move(plan));
}

// The source keeps its own share of the plan and wraps a new software object each time it is
// asked, so counts, scripts and rules carry on across objects created one after another.
void installFaultInjection(std::shared_ptr<FaultPlan> plan) {
    GlobalD3DDevice::releaseDirect3D();
    setDirect3DSource([plan](unsigned) { return createFaultInjectingDirect3D(plan); });
}

// Releases the process-wide object first, as installing does, so that the next use creates one
// from the restored source. Wrappers still held elsewhere go on following their plan.
void removeFaultInjection() {
    GlobalD3DDevice::releaseDirect3D();
    setDirect3DSource({});
}

} // namespace nem
