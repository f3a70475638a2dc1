#include "WebServer.h"

#include "PageSession.h"
#include "RequestPolicy.h"

#include <boost/asio/ip/address.hpp>

#include <system_error>

namespace nem {

using boost::asio::ip::tcp;

WebServer::WebServer(boost::asio::io_context& io, const WebAddress& address, std::string greeting,
                     std::size_t maxPages)
    : acceptor(io), shared(std::make_shared<WebShared>()) {
    const tcp::endpoint endpoint(boost::asio::ip::make_address(address.host), address.port);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(tcp::socket::max_listen_connections, error);
    if (error)
        throw std::system_error(error, std::string("cannot serve the page at ") +
                                           webAuthority(address.host, address.port));
    boundPort = acceptor.local_endpoint().port();
    shared->port = boundPort;
    shared->everyAddress = endpoint.address().is_unspecified();
    // Bound to every address, the page is opened here through loopback.
    const std::string opened = !shared->everyAddress        ? address.host
                               : endpoint.address().is_v6() ? std::string("::1")
                                                            : std::string("127.0.0.1");
    shared->hosts = allowedHosts(opened, boundPort, address.loopback || shared->everyAddress);
    shared->maxPages = maxPages;
    shared->greeting = std::move(greeting);
    acceptNext();
}

WebServer::~WebServer() {
    close();
}

std::string WebServer::pageAddress() const {
    return std::string("http://") + shared->hosts.front() + "/";
}

void WebServer::acceptNext() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == boost::asio::error::operation_aborted || !acceptor.is_open())
            return;
        if (!error) {
            if (shared->counters.connections.load() < kMaxConnections)
                servePageConnection(std::move(socket), shared);
            else
                ++shared->counters.refused; // the socket closes as it goes
        }
        acceptNext();
    });
}

void WebServer::publish(const std::vector<std::string>& messages) {
    std::erase_if(shared->streams,
                  [](const std::weak_ptr<StreamSession>& s) { return s.expired(); });
    std::vector<std::shared_ptr<const std::string>> shareable;
    for (const std::string& message : messages)
        shareable.push_back(std::make_shared<const std::string>(message));
    for (const std::weak_ptr<StreamSession>& weak : shared->streams) {
        const std::shared_ptr<StreamSession> stream = weak.lock();
        if (!stream)
            continue;
        for (std::size_t slot = 0; slot < shareable.size(); ++slot)
            stream->offer(shareable[slot], static_cast<int>(slot));
        stream->frameEnded();
    }
}

void WebServer::close() {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (const std::weak_ptr<StreamSession>& weak : shared->streams)
        if (const std::shared_ptr<StreamSession> stream = weak.lock())
            stream->close();
    shared->streams.clear();
}

} // namespace nem
