#pragma once
// Where the process's Direct3D object comes from: the software device unless another source has
// been installed (the tests install a fault-injecting one).

#include "D3D9Interfaces.h"

#include <functional>

namespace nem {

using Direct3DSource = std::function<IDirect3D9*(unsigned sdkVersion)>;

// A new Direct3D object holding one reference, or null when none can be made.
IDirect3D9* Direct3DCreate9(unsigned sdkVersion);

// Replaces the source of Direct3DCreate9; an empty function restores the software device.
// Returns the previous source.
Direct3DSource setDirect3DSource(Direct3DSource source);

} // namespace nem
