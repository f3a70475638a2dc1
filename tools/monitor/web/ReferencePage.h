#pragma once
// docs/protocol.md, built into the program and served as a simple page at a fixed path, so that
// a check's "docs/protocol.md#reportssequence" opens its section from the page on every system,
// without the installed documentation or a file: link a browser would refuse from http.

#include "PageAssets.h"

#include <string>
#include <string_view>

namespace nem {

inline constexpr std::string_view kReferencePath = "/docs/protocol.md";

// The Markdown as preformatted text, each heading carrying the id a Markdown renderer gives it.
std::string renderReferencePage(std::string_view markdown);
// Rendered once from the built-in protocol.md.
const PageAsset& referencePage();

} // namespace nem
