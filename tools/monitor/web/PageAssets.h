#pragma once
// The page's files, built into the program (EmbedPage.cmake), and the fixed paths they are served
// at. Nothing else is served: no path reaches the file system.

#include <span>
#include <string_view>

namespace nem {

// One file of tools/monitor/web/page as it was at build time.
struct PageFile {
    std::string_view name; // "index.html"
    std::string_view bytes;
};

// Every built-in file (generated PageFiles.cpp).
std::span<const PageFile> pageFiles();

struct PageAsset {
    std::string_view path;        // "/page.js"
    std::string_view contentType; // "text/javascript; charset=utf-8"
    std::string_view bytes;
};

// The WebSocket's path; the page's script opens it on its own origin.
inline constexpr std::string_view kStreamPath = "/stream";

// The asset served at `path` (a request target without its query), or null.
const PageAsset* findPageAsset(std::string_view path);

} // namespace nem
