#pragma once
// Whether the software rasterizer's loops take eight lanes at a time with AVX2. The build assumes
// no more than SSE2, so the processor is asked once; the narrower loops give the same pixels.

namespace nem {

// True when the processor has AVX2 and nothing turned the wide loops off.
bool rasterWideLoops();
// Turns the wide loops off or back on for every rasterizer, so that the narrower ones can be
// checked on a processor that has AVX2.
void allowRasterWideLoops(bool allowed);

} // namespace nem

// The wide loops are built for x86-64 with GCC or Clang, which compile a function for AVX2 on
// request and answer what the processor has.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NEM_RASTER_AVX2 1
#endif
