#include "RequestPolicy.h"

#include "WebAddress.h"

#include <algorithm>
#include <cctype>

namespace nem {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool listed(std::string_view value, const std::vector<std::string>& hosts) {
    return std::any_of(hosts.begin(), hosts.end(),
                       [value](const std::string& host) { return sameText(value, host); });
}

RequestVerdict refused(unsigned status, std::string reason) {
    return {.status = status, .reason = std::move(reason), .asset = nullptr};
}

} // namespace

std::vector<std::string> allowedHosts(const std::string& host, std::uint16_t port, bool loopback) {
    std::vector<std::string> hosts{webAuthority(host, port)};
    if (loopback)
        hosts.push_back(webAuthority("localhost", port));
    return hosts;
}

RequestVerdict judgeRequest(const RequestFacts& request, const std::vector<std::string>& hosts,
                            std::size_t pagesOpen, std::size_t maxPages) {
    const std::string expected = "http://" + hosts.front() + "/";
    if (request.host.empty())
        return refused(400, "no Host header; open " + expected);
    if (!listed(request.host, hosts))
        return refused(421, "Host '" + std::string(request.host) + "' is not this view's; open " +
                                expected);
    if (!request.get)
        return refused(405, "only GET is served");
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    if (request.upgrade) {
        if (path != kStreamPath)
            return refused(404, "no stream at " + std::string(path));
        const std::string_view origin = request.origin;
        const bool ownOrigin = origin.size() > 7 && sameText(origin.substr(0, 7), "http://") &&
                               listed(origin.substr(7), hosts);
        if (!ownOrigin)
            return refused(403, "the stream is for this view's own page, not for Origin '" +
                                    std::string(origin) + "'");
        if (pagesOpen >= maxPages)
            return refused(503, std::to_string(pagesOpen) +
                                    " pages are open, the most this view serves; close one");
        return {.status = 101, .reason = {}};
    }
    if (path == kStreamPath)
        return refused(426, "the stream is a WebSocket; the page opens it");
    if (const PageAsset* asset = findPageAsset(path))
        return {.status = 200, .reason = {}, .asset = asset};
    return refused(404, "nothing is served at " + std::string(path) + "; open " + expected);
}

} // namespace nem
