/*
 * Routes each request for a Direct3D object through one replaceable function shared by the whole
 * process.
 */
#include "Direct3DPlatform.h"

#include "software/SoftwareDirect3D.h"

#include <utility>

namespace nem {

namespace {

Direct3DSource& installedSource() {
    // Built on first use, so a call during static initialisation still finds it.
    static Direct3DSource source;
    return source;
}

} // namespace

IDirect3D9* Direct3DCreate9(unsigned sdkVersion) {
    if (const Direct3DSource& source = installedSource()) {
        return source(sdkVersion);
    }
    return createSoftwareDirect3D(sdkVersion);
}

Direct3DSource setDirect3DSource(Direct3DSource source) {
    return std::exchange(installedSource(), std::move(source));
}

} // namespace nem
