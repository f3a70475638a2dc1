#include "ReferencePage.h"

#include "CheckReport.h"

#include <cctype>

namespace nem {

namespace {

// The anchor a Markdown renderer gives a heading: lower case, spaces as hyphens, punctuation
// but hyphens and underscores left out ("### reports.sequence": "reportssequence").
std::string anchorOf(std::string_view heading) {
    std::string anchor;
    for (const char c : heading) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80)
            anchor += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

} // namespace

std::string renderReferencePage(std::string_view markdown) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<meta name=\"color-scheme\" content=\"light dark\">\n"
                       "<title>The NEM protocol: nem-monitor's reference</title>\n"
                       "<link rel=\"stylesheet\" href=\"/page.css\">\n</head>\n<body>\n"
                       "<p><a href=\"/\">Back to the slots</a></p>\n<pre class=\"reference\">";
    bool fenced = false; // inside ``` a '#' starts no heading
    std::size_t at = 0;
    while (at < markdown.size()) {
        const std::size_t end = std::min(markdown.find('\n', at), markdown.size());
        const std::string_view line = markdown.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("```"))
            fenced = !fenced;
        const std::size_t hashes = line.find_first_not_of('#');
        if (!fenced && hashes > 0 && hashes != std::string_view::npos && line[hashes] == ' ')
            page += "<b id=\"" + anchorOf(line.substr(hashes + 1)) + "\">" + xmlEscaped(line) +
                    "</b>\n";
        else
            page += xmlEscaped(line) + '\n';
    }
    page += "</pre>\n</body>\n</html>\n";
    return page;
}

const PageAsset& referencePage() {
    static const std::string bytes = [] {
        for (const PageFile& file : pageFiles())
            if (file.name == "protocol.md")
                return renderReferencePage(file.bytes);
        return renderReferencePage("protocol.md was not built in");
    }();
    static const PageAsset asset{kReferencePath, "text/html; charset=utf-8", bytes};
    return asset;
}

} // namespace nem
