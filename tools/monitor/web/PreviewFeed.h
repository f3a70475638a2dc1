#pragma once
// The controller preview as the page draws it: the window's model sent once, and per frame the
// matrices that take it and the axis lines to the canvas, made by the window's own transforms.

#include "D3DMatrix.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace nem {

// The page's preview canvas is square, as the window's preview widgets are.
inline constexpr float kPreviewAspect = 1.0f; // width / height

// Where the page fetches the model.
inline constexpr std::string_view kPreviewMeshPath = "/preview-mesh.json";

// The model as one JSON object, built once: each distinct corner's position once ("positions",
// x y z in model units), the triangles of both parts as index triples in the window's order
// ("triangles"), each edge once as its two corners and the triangles on either side, -1 for
// none ("edges"), and the axis lines ("axes": x y z and "#rrggbb" per end).
std::string_view previewMeshJson();

// The matrices of the window's preview (world, view, projection) for a slot turned by
// `rotation`, multiplied into one per drawing: the model's and the axis lines'.
struct PreviewClip {
    D3DMATRIX model;
    D3DMATRIX axes;
};
PreviewClip previewClip(const D3DMATRIX& rotation);

// {"model": [16 numbers, row by row], "axes": [...]}: a point p maps to p * M in clip space.
nlohmann::ordered_json previewFrameJson(const D3DMATRIX& rotation);

} // namespace nem
