#pragma once
// What the browser view answers to one HTTP request, decided from the request's lines alone:
// only GET, only the built-in paths, only under the Host it serves (a page of another site that
// a rebinding name points here names that site), and the stream only to its own page's Origin.

#include "PageAssets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nem {

struct RequestFacts {
    bool get = false;        // the method is GET
    std::string_view target; // "/page.js?v=1"
    std::string_view host;   // the Host header; empty when none came
    std::string_view origin; // the Origin header; empty when none came
    bool upgrade = false;    // asks for a WebSocket
};

struct RequestVerdict {
    unsigned status = 200;            // 101 for the stream
    std::string reason;               // for a refusal: what was wrong and what to do instead
    const PageAsset* asset = nullptr; // status 200: what to send
    bool openStream() const { return status == 101; }
};

// The Host values a request may carry to the view listening on `host` (numeric) and `port`:
// the address with its port, and localhost with its port when the address is loopback.
std::vector<std::string> allowedHosts(const std::string& host, std::uint16_t port, bool loopback);

// `pagesOpen` streams are open and at most `maxPages` may be.
RequestVerdict judgeRequest(const RequestFacts& request, const std::vector<std::string>& hosts,
                            std::size_t pagesOpen, std::size_t maxPages);

} // namespace nem
