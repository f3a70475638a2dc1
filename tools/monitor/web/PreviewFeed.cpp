#include "PreviewFeed.h"

#include "ControllerModel.h"
#include "PreviewTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
    // Each edge once with the triangles on either side: the page draws it when either faces the
    // camera, the same lines as each front triangle's three edges, at half the strokes.
    struct Edge {
        std::size_t first, second; // corners
        std::int64_t left, right;  // triangles; -1 for none
    };
    std::vector<Edge> edges;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> edgeIndices;
    for (std::size_t corner = 0; corner < triangles.size(); ++corner) {
        const std::size_t triangle = corner / 3;
        const auto a = triangles[corner].get<std::size_t>();
        const auto b = triangles[triangle * 3 + (corner + 1) % 3].get<std::size_t>();
        const auto [found, added] =
            edgeIndices.try_emplace({std::min(a, b), std::max(a, b)}, edges.size());
        const auto side = static_cast<std::int64_t>(triangle);
        if (added)
            edges.push_back({a, b, side, -1});
        else if (edges[found->second].right < 0)
            edges[found->second].right = side;
    }
    Json edgeList = Json::array();
    for (const Edge& edge : edges)
        for (const Json& value :
             {Json(edge.first), Json(edge.second), Json(edge.left), Json(edge.right)})
            edgeList.push_back(value);
    Json axes = Json::array();
    for (const AxisVertex& v : axesVertices)
        axes.push_back({v.x, v.y, v.z, colourText(v.color)});
    const Json mesh = {{"type", "previewMesh"},
                       {"positions", std::move(positions)},
                       {"triangles", std::move(triangles)},
                       {"edges", std::move(edgeList)},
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
