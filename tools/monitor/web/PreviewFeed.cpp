#include "PreviewFeed.h"

#include "ControllerModel.h"
#include "PreviewTransforms.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace nem {

namespace {

using Json = nlohmann::ordered_json;

// Hundredths of a model unit: well under a pixel on the page's canvas, and a third of the bytes.
double rounded(float value) {
    return std::round(static_cast<double>(value) * 100.0) / 100.0;
}

Json matrixJson(const D3DMATRIX& m) {
    Json numbers = Json::array();
    for (const auto& row : m.m)
        for (const float value : row)
            numbers.push_back(value);
    return numbers;
}

std::string colourText(D3DCOLOR colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}

std::string buildMeshJson() {
    using Corner = std::tuple<float, float, float>;
    std::map<Corner, std::size_t> indices;
    Json positions = Json::array();
    Json triangles = Json::array();
    const auto add = [&](const ModelVertex* vertices, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const ModelVertex& v = vertices[i];
            const auto [found, added] = indices.try_emplace({v.x, v.y, v.z}, indices.size());
            if (added) {
                positions.push_back(rounded(v.x));
                positions.push_back(rounded(v.y));
                positions.push_back(rounded(v.z));
            }
            triangles.push_back(found->second);
        }
    };
    add(meshPart1Vertices, meshPart1VertexCount);
    add(meshPart2Vertices, meshPart2VertexCount);
    Json axes = Json::array();
    for (const AxisVertex& v : axesVertices)
        axes.push_back({v.x, v.y, v.z, colourText(v.color)});
    const Json mesh = {{"type", "previewMesh"},
                       {"positions", std::move(positions)},
                       {"triangles", std::move(triangles)},
                       {"axes", std::move(axes)}};
    return mesh.dump();
}

} // namespace

std::string_view previewMeshJson() {
    static const std::string json = buildMeshJson();
    return json;
}

PreviewClip previewClip(const D3DMATRIX& rotation) {
    const D3DMATRIX viewProjection =
        preview::multiply(preview::previewView(), preview::previewProjection(kPreviewAspect));
    // As the window draws: the model turned upright first, the axis lines by the rotation alone.
    const D3DMATRIX modelWorld = preview::multiply(preview::modelBaseRotation(), rotation);
    return {preview::multiply(modelWorld, viewProjection),
            preview::multiply(rotation, viewProjection)};
}

Json previewFrameJson(const D3DMATRIX& rotation) {
    const PreviewClip clip = previewClip(rotation);
    return {{"model", matrixJson(clip.model)}, {"axes", matrixJson(clip.axes)}};
}

} // namespace nem
