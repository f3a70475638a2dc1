#pragma once
// A browser's side of the view for tests, over real loopback sockets with Beast: plain requests
// with any method, Host and Origin, and WebSocket streams; and the view itself served on its own
// I/O thread.

#include "FrameTicker.h"
#include "ServerAddress.h"
#include "WebCommands.h"
#include "WebFeed.h"
#include "WebServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace nem {

struct HttpAnswer {
    unsigned status = 0;
    std::string contentType;
    std::string body;
};

// One request on a new connection; `host` "" sends no Host header, `origin` "" no Origin;
// `upgrade` asks for a WebSocket, as a browser's does.
HttpAnswer requestPage(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::string& host, const std::string& origin = "",
                       bool upgrade = false);

using TestStream = boost::beast::websocket::stream<boost::beast::tcp_stream>;

// A WebSocket opened on `target` with this Origin; throws when the upgrade is refused. A stream
// with `receiveBuffer` set (bytes) takes that kernel buffer, to stop reading sooner.
std::unique_ptr<TestStream> openStream(boost::asio::io_context& io, std::uint16_t port,
                                       const std::string& origin,
                                       const std::string& target = "/stream",
                                       int receiveBuffer = 0);
// The next message, as text.
std::string readMessage(TestStream& stream);

// "http://127.0.0.1:PORT", the page's own origin.
std::string ownOrigin(std::uint16_t port);

// A view on 127.0.0.1 and a free port, run on its own I/O thread; with a server address it
// follows that server as nem-monitor --web does, frames, checks and guides all.
class ServedView {
public:
    // `observer`: shown every datagram of the view's client (DatagramObserver); `web`: where the
    // view listens instead.
    explicit ServedView(std::optional<ServerAddress> server = std::nullopt,
                        DatagramObserver* observer = nullptr, const WebAddress& web = {});
    ~ServedView();
    ServedView(const ServedView&) = delete;
    ServedView& operator=(const ServedView&) = delete;

    std::uint16_t port() const { return view->port(); }
    const WebCounters& counters() const { return view->counters(); }
    std::string pageAddress() const { return view->pageAddress(); }

private:
    boost::asio::io_context io;
    std::unique_ptr<WebFeed> feed;
    std::unique_ptr<WebServer> view;
    std::unique_ptr<FrameTicker> ticker;
    std::unique_ptr<WebCommands> commands; // the pages' Check and guide
    std::thread thread;
};

} // namespace nem
