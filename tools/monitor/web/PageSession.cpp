#include "PageSession.h"

#include "PageCommandSink.h"
#include "RequestPolicy.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <chrono>
#include <optional>
#include <vector>

namespace nem {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;

namespace {

// A request's head is a few hundred bytes; a larger one is not the page's.
constexpr std::uint32_t kHeaderLimit = 8 * 1024; // bytes
// A connection that sends no request for this long is closed, so an idle one holds no place.
constexpr auto kIdleTimeout = std::chrono::seconds(30);

// The Host values this connection may name: the view's, or where bound to every address, the
// address the connection came in on (an IPv4 one as itself, not IPv4-mapped).
std::vector<std::string> hostsOf(const tcp::socket& socket, const WebShared& shared) {
    boost::system::error_code error;
    const tcp::endpoint local = socket.local_endpoint(error);
    if (!shared.everyAddress || error)
        return shared.hosts;
    boost::asio::ip::address address = local.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    return allowedHosts(address.to_string(), shared.port, address.is_loopback());
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<WebShared> shared_)
        : hosts(hostsOf(socket, *shared_)), stream(std::move(socket)), shared(std::move(shared_)) {
        ++shared->counters.connections;
    }
    ~HttpSession() { --shared->counters.connections; }
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    void readNext() {
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        stream.expires_after(kIdleTimeout);
        http::async_read(stream, buffer, *parser,
                         beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
    }

private:
    void onRead(beast::error_code error, std::size_t) {
        if (error) {
            // A request the parser refuses (too long, malformed, a body) gets its status too.
            if (error != http::error::end_of_stream && error != beast::error::timeout &&
                error != boost::asio::error::operation_aborted)
                respond(400, std::string("a request this view cannot read: ") + error.message(),
                        true);
            return;
        }
        const StreamSession::Request& request = parser->get();
        const RequestFacts facts{.get = request.method() == http::verb::get,
                                 .target = request.target(),
                                 .host = request[http::field::host],
                                 .origin = request[http::field::origin],
                                 .upgrade = websocket::is_upgrade(request)};
        const RequestVerdict verdict =
            judgeRequest(facts, hosts, shared->counters.pagesOpen, shared->maxPages);
        if (verdict.openStream()) {
            stream.expires_never();
            auto session = std::make_shared<StreamSession>(std::move(stream), shared);
            shared->streams.push_back(session);
            session->accept(request);
            return;
        }
        if (verdict.asset == nullptr) {
            respond(verdict.status, verdict.reason, true);
            return;
        }
        ++shared->counters.assetsServed;
        auto response = std::make_shared<http::response<http::string_body>>(http::status::ok,
                                                                            request.version());
        response->set(http::field::content_type, verdict.asset->contentType);
        // The page is built into the program: nothing from elsewhere may run in it.
        response->set("Content-Security-Policy",
                      "default-src 'self'; connect-src 'self'; frame-ancestors 'none'");
        response->set(http::field::cache_control, "no-store");
        response->body().assign(verdict.asset->bytes);
        response->keep_alive(request.keep_alive());
        response->prepare_payload();
        send(std::move(response), !request.keep_alive());
    }

    void respond(unsigned status, const std::string& reason, bool last) {
        ++shared->counters.refused;
        auto response =
            std::make_shared<http::response<http::string_body>>(http::int_to_status(status), 11);
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->body() = std::string("nem-monitor: ") + reason + "\n";
        response->keep_alive(!last);
        response->prepare_payload();
        send(std::move(response), last);
    }

    void send(std::shared_ptr<http::response<http::string_body>> response, bool last) {
        http::async_write(
            stream, *response,
            [self = shared_from_this(), response, last](beast::error_code error, std::size_t) {
                if (error || last) {
                    beast::error_code ignored;
                    self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                self->readNext();
            });
    }

    std::vector<std::string> hosts;
    beast::tcp_stream stream;
    std::shared_ptr<WebShared> shared;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
};

} // namespace

void servePageConnection(tcp::socket socket, std::shared_ptr<WebShared> shared) {
    std::make_shared<HttpSession>(std::move(socket), std::move(shared))->readNext();
}

StreamSession::StreamSession(beast::tcp_stream stream, std::shared_ptr<WebShared> shared_)
    : socket(std::move(stream)), shared(std::move(shared_)) {
    ++shared->counters.pagesOpen;
    ++shared->counters.connections;
    beast::error_code ignored;
    beast::get_lowest_layer(socket).socket().set_option(
        boost::asio::socket_base::send_buffer_size(kSocketSendBuffer), ignored);
}

StreamSession::~StreamSession() {
    --shared->counters.pagesOpen;
    --shared->counters.connections;
}

void StreamSession::accept(const Request& request) {
    socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    socket.read_message_max(kIncomingLimit);
    socket.text(true);
    upgrade = request;
    socket.async_accept(upgrade, [self = shared_from_this()](beast::error_code error) {
        if (!error)
            self->accepted();
    });
}

void StreamSession::accepted() {
    open = true;
    offer(std::make_shared<const std::string>(shared->greeting), kNoSlot);
    readOn();
}

void StreamSession::readOn() {
    // To see the page close, and its commands.
    socket.async_read(incoming, [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error) {
            self->closed = true;
            return;
        }
        if (self->shared->commands && !self->closed)
            self->shared->commands->onCommand(self,
                                              beast::buffers_to_string(self->incoming.data()));
        self->incoming.clear();
        self->readOn();
    });
}

void StreamSession::offer(std::shared_ptr<const std::string> message, int slot) {
    if (!open || closed)
        return;
    if (slot != kNoSlot) {
        // The one being sent (the front while sending) stays; a waiting one is replaced.
        for (auto it = queue.begin() + (sending ? 1 : 0); it != queue.end(); ++it) {
            if (it->slot == slot) {
                it->message = std::move(message);
                ++shared->counters.coalesced;
                return;
            }
        }
    }
    if (queue.size() >= kQueuedLimit + 1) {
        ++shared->counters.coalesced;
        return;
    }
    queue.push_back({std::move(message), slot});
    if (!sending)
        sendNext();
}

void StreamSession::sendNext() {
    if (queue.empty() || closed) {
        sending = false;
        return;
    }
    sending = true;
    const std::shared_ptr<const std::string> message = queue.front().message;
    socket.async_write(boost::asio::buffer(*message),
                       [self = shared_from_this(), message](beast::error_code error, std::size_t) {
                           self->stalledFrames = 0;
                           self->queue.pop_front();
                           if (error) {
                               self->closed = true;
                               self->sending = false;
                               return;
                           }
                           self->sendNext();
                       });
}

void StreamSession::frameEnded() {
    if (!sending || closed)
        return;
    if (++stalledFrames < kStalledFramesLimit)
        return;
    ++shared->counters.pagesDropped;
    close();
}

void StreamSession::close() {
    closed = true;
    // The socket itself: a stalled page would never complete a WebSocket close.
    beast::error_code ignored;
    beast::get_lowest_layer(socket).socket().close(ignored);
}

} // namespace nem
