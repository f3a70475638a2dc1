#include "RequestPolicy.h"

#include "WebAddress.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>

namespace nem {

namespace {

bool listed(std::string_view value, const std::vector<std::string>& hosts) {
    return std::any_of(hosts.begin(), hosts.end(), [value](const std::string& host) {
        return boost::beast::iequals(value, host);
    });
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
    const std::string expected = std::string("http://") + hosts.front() + "/";
    if (request.host.empty())
        return refused(400, std::string("no Host header; open ") + expected);
    if (!listed(request.host, hosts))
        return refused(421, std::string("Host '") + std::string(request.host) +
                                "' is not this view's; open " + expected);
    if (!request.get)
        return refused(405, "only GET is served");
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    if (request.upgrade) {
        if (path != kStreamPath)
            return refused(404, std::string("no stream at ") + std::string(path));
        const std::string_view origin = request.origin;
        const bool ownOrigin = origin.size() > 7 &&
                               boost::beast::iequals(origin.substr(0, 7), "http://") &&
                               listed(origin.substr(7), hosts);
        if (!ownOrigin)
            return refused(403,
                           std::string("the stream is for this view's own page, not for Origin '") +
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
    return refused(404, std::string("nothing is served at ") + std::string(path) +
                            std::string("; open ") + expected);
}

} // namespace nem
