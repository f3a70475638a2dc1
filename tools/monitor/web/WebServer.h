#pragma once
// The browser view's listener: accepts connections on the address --web gives and hands each to
// a PageSession; publishes each frame's messages to every open page.
//
// Threading: constructed, used and closed on the web I/O thread (one thread runs `io`); counters()
// from any thread.

#include "WebAddress.h"
#include "WebShared.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace nem {

class WebServer {
public:
    // Pages open at once: each costs a socket, its queue and its frames' sends; a few people
    // watching one server need no more.
    static constexpr std::size_t kMaxPages = 8;
    // TCP connections open at once, streams included: a browser opens a few per page.
    static constexpr std::size_t kMaxConnections = 32;

    // Listens at once (throws std::system_error, naming the address, when it cannot);
    // `greeting` is each stream's first message.
    WebServer(boost::asio::io_context& io, const WebAddress& address, std::string greeting,
              std::size_t maxPages = kMaxPages);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    std::uint16_t port() const { return boundPort; }
    // "http://127.0.0.1:8080/": what to open.
    std::string pageAddress() const;
    // To every open page: messages[i] is slot i's, and replaces one of slot i still waiting.
    void publish(const std::vector<std::string>& messages);
    bool pagesOpen() const { return shared->counters.pagesOpen.load() > 0; }
    // Stops listening and closes every connection.
    void close();
    const WebCounters& counters() const { return shared->counters; }
    // Before the first page: where the pages' commands go (not owned).
    void setCommands(PageCommandSink* sink) { shared->commands = sink; }

private:
    void acceptNext();

    boost::asio::ip::tcp::acceptor acceptor;
    std::uint16_t boundPort = 0;
    std::shared_ptr<WebShared> shared;
};

} // namespace nem
