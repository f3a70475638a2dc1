#pragma once
// A Direct3D object for tests: it wraps the software device and forwards every call, except the
// calls a FaultPlan scripts to answer otherwise (lost or not-reset device, failing resets, a busy
// display, failing creation calls). It also records what the logic asked for.

#include "D3D9Interfaces.h"

#include <QImage>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nem {

class FaultPlan {
public:
    // Answers the next calls of `call` with these results, in order, before anything else.
    void script(const std::string& call, std::vector<HRESULT> results);
    // Answers `call` with `result` from its (skip + 1)-th call on, `times` times (-1 = always).
    void fail(const std::string& call, HRESULT result, int skip = 0, int times = -1);
    // Forgets the scripts and failures of `call`.
    void heal(const std::string& call);

    // Counts and logs the call; the scripted answer, if there is one.
    std::optional<HRESULT> onCall(const std::string& call);
    int count(const std::string& call) const;

    // Multisample types reported as supported for the back-buffer and depth formats. Without
    // an entry the software device answers (no multisampling).
    std::optional<std::set<int>> colourSamples, depthSamples;

    // What the logic asked for.
    std::vector<std::string> log;
    std::vector<int> swapChainSamples;        // multisample type of each additional swap chain
    std::vector<int> depthSamplesRequested;   // multisample type of each depth surface
    std::vector<std::uint32_t> bufferLengths; // bytes of each vertex buffer
    std::vector<std::uint32_t> bufferFormats; // vertex format of each vertex buffer
    std::vector<D3DPOOL> bufferPools;
    std::map<D3DTRANSFORMSTATETYPE, std::vector<D3DMATRIX>> transforms;
    std::vector<std::pair<D3DPRIMITIVETYPE, std::uint32_t>> draws; // type, primitive count
    std::vector<std::pair<D3DRENDERSTATETYPE, std::uint32_t>> renderStates;
    QImage lastPresented; // copy of the back buffer at the latest forwarded present

private:
    struct Rule {
        HRESULT result;
        int skip;
        int times;
    };
    std::map<std::string, std::deque<HRESULT>> scripts;
    std::map<std::string, Rule> rules;
    std::map<std::string, int> counts;
};

// A wrapping Direct3D object (one reference) around a new software one.
IDirect3D9* createFaultInjectingDirect3D(std::shared_ptr<FaultPlan> plan);

// Makes Direct3DCreate9 hand out fault-injecting objects working to the plan, and releases the
// process-wide object so that the next GlobalD3DDevice picks the new source up.
void installFaultInjection(std::shared_ptr<FaultPlan> plan);
// Back to the plain software device.
void removeFaultInjection();

} // namespace nem
