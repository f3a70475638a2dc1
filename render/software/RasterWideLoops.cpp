/*
 * Combines a processor check made once, on first use, with a process-wide switch; both must hold,
 * so turning the switch on cannot force wide loops.
 */
#include "software/RasterWideLoops.h"

#include <atomic>

namespace nem {

namespace {

std::atomic<bool> wideLoopsAllowed{true};

bool processorHasAvx2() {
#if defined(NEM_RASTER_AVX2)
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
#else
    return false;
#endif
}

} // namespace

bool rasterWideLoops() {
    return processorHasAvx2() && wideLoopsAllowed.load(std::memory_order_relaxed);
}

void allowRasterWideLoops(bool allowed) {
    wideLoopsAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace nem
