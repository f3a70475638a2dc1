#pragma once
// Symbolic names and one-line descriptions of the result codes the rendering layer may report:
// every Direct3D 9 code, the DirectDraw codes it shares, D3DX 9 mesh codes and the common COM
// and Win32 codes.

#include <cstdint>
#include <span>

namespace nem {

struct ResultCodeEntry {
    std::int32_t code;
    const wchar_t* name;        // symbolic constant name
    const wchar_t* description; // one line; null when the code has no description
};

// The symbolic name of the code; "Unknown" when it is not listed.
const wchar_t* errorCodeName(int code);
// A one-line English description of the code; "n/a" when it has none.
const wchar_t* errorCodeDescription(int code);
// The whole table, sorted by code (compared as signed values), one entry per code.
std::span<const ResultCodeEntry> resultCodeTable();

} // namespace nem
