#pragma once
// What the browser view's listener and its connections share on the web I/O thread: the Host
// values it answers to, the open streams and the counters anyone may read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nem {

class StreamSession;
class PageCommandSink;

// Each counter is exact; read from any thread.
struct WebCounters {
    std::atomic<std::size_t> pagesOpen{0};    // streams open now
    std::atomic<std::size_t> pagesDropped{0}; // streams closed for not keeping up
    std::atomic<std::size_t> coalesced{0};    // messages replaced by a later one of their slot
    std::atomic<std::size_t> refused{0};      // requests answered with an error status
    std::atomic<std::size_t> assetsServed{0}; // page files sent
    std::atomic<std::size_t> connections{0};  // TCP connections open now, streams included
};

struct WebShared {
    std::vector<std::string> hosts; // allowedHosts: the first is the address to open
    // Bound to every address (0.0.0.0 or ::): each connection's Host is checked against the
    // address it came in on instead.
    bool everyAddress = false;
    std::uint16_t port = 0;
    std::size_t maxPages = 0;
    std::string greeting; // the first message on every stream
    WebCounters counters;
    std::vector<std::weak_ptr<StreamSession>> streams; // web I/O thread only
    PageCommandSink* commands = nullptr;               // what pages send goes here; none: dropped
};

} // namespace nem
