#pragma once
// The clip planes and colour arithmetic that the software rasterizer's stages share. Only the
// rasterizer's own files include it.

#include "D3D9Types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nem {

// Clip planes, each as "distance >= 0" inside. The w plane keeps the perspective divide finite
// whatever matrix produced the vertex.
constexpr std::uint32_t outLeft = 1u << 0;   // x < -w
constexpr std::uint32_t outRight = 1u << 1;  // x > w
constexpr std::uint32_t outBottom = 1u << 2; // y < -w
constexpr std::uint32_t outTop = 1u << 3;    // y > w
constexpr std::uint32_t outNear = 1u << 4;   // z < 0
constexpr std::uint32_t outFar = 1u << 5;    // z > w
constexpr std::uint32_t outW = 1u << 6;      // w < minimumW
// A coordinate is not finite: the vertex is rejected whatever its partners are.
constexpr std::uint32_t outInvalid = 0xFFFFFFFFu;

constexpr double minimumW = 1e-6;
constexpr int planeCount = 7;

inline double clipPlaneDistance(int plane, double x, double y, double z, double w) {
    switch (plane) {
    case 0:
        return w + x;
    case 1:
        return w - x;
    case 2:
        return w + y;
    case 3:
        return w - y;
    case 4:
        return z;
    case 5:
        return w - z;
    default:
        return w - minimumW;
    }
}

constexpr std::uint32_t opaqueColour(D3DCOLOR color) {
    return color | 0xFF000000u;
}

// Each channel of the colour t of the way from c0 to c1, rounded.
inline D3DCOLOR mixColours(D3DCOLOR c0, D3DCOLOR c1, double t) {
    D3DCOLOR result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = (c0 >> shift) & 0xFF;
        const double b = (c1 >> shift) & 0xFF;
        const auto channel = static_cast<std::uint32_t>(std::lround(a + (b - a) * t));
        result |= std::min<std::uint32_t>(channel, 255) << shift;
    }
    return result;
}

} // namespace nem
