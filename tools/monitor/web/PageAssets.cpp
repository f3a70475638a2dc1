#include "PageAssets.h"

#include "PreviewFeed.h"
#include "ReferencePage.h"

#include <array>
#include <stdexcept>
#include <string>

namespace nem {

namespace {

struct Route {
    std::string_view path;
    std::string_view file;
    std::string_view contentType;
};

constexpr std::array kRoutes = {
    Route{"/", "index.html", "text/html; charset=utf-8"},
    Route{"/page.css", "page.css", "text/css; charset=utf-8"},
    Route{"/page.js", "page.js", "text/javascript; charset=utf-8"},
    Route{"/preview.js", "preview.js", "text/javascript; charset=utf-8"},
    Route{"/check.js", "check.js", "text/javascript; charset=utf-8"},
    Route{"/plots.js", "plots.js", "text/javascript; charset=utf-8"},
};

std::string_view fileBytes(std::string_view name) {
    for (const PageFile& file : pageFiles())
        if (file.name == name)
            return file.bytes;
    // A route without its file is a build fault, found by the first test that asks.
    throw std::logic_error(std::string("the page has no built-in file ") + std::string(name));
}

std::array<PageAsset, kRoutes.size()> buildAssets() {
    std::array<PageAsset, kRoutes.size()> assets{};
    for (std::size_t i = 0; i < kRoutes.size(); ++i)
        assets[i] = {kRoutes[i].path, kRoutes[i].contentType, fileBytes(kRoutes[i].file)};
    return assets;
}

} // namespace

const PageAsset* findPageAsset(std::string_view path) {
    static const std::array<PageAsset, kRoutes.size()> assets = buildAssets();
    for (const PageAsset& asset : assets)
        if (asset.path == path)
            return &asset;
    // The controller model is built from the window's tables rather than from a page file.
    static const PageAsset mesh{kPreviewMeshPath, "application/json", previewMeshJson()};
    if (path == mesh.path)
        return &mesh;
    if (path == kReferencePath)
        return &referencePage();
    return nullptr;
}

} // namespace nem
