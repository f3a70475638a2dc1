#include "WebTestClient.h"

#include "WebMode.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace nem {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

tcp::endpoint viewAt(std::uint16_t port) {
    return {boost::asio::ip::make_address("127.0.0.1"), port};
}

} // namespace

HttpAnswer requestPage(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::string& host, const std::string& origin, bool upgrade) {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(viewAt(port));
    http::request<http::empty_body> request(http::string_to_verb(method), target, 11);
    if (!host.empty())
        request.set(http::field::host, host);
    if (!origin.empty())
        request.set(http::field::origin, origin);
    if (upgrade) {
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        request.set(http::field::sec_websocket_version, "13");
    }
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {response.result_int(), std::string(response[http::field::content_type]),
            response.body()};
}

std::unique_ptr<TestStream> openStream(boost::asio::io_context& io, std::uint16_t port,
                                       const std::string& origin, const std::string& target,
                                       int receiveBuffer) {
    auto stream = std::make_unique<TestStream>(io);
    tcp::socket& socket = beast::get_lowest_layer(*stream).socket();
    socket.open(tcp::v4());
    if (receiveBuffer > 0)
        socket.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer));
    socket.connect(viewAt(port));
    stream->set_option(beast::websocket::stream_base::decorator(
        [origin](beast::websocket::request_type& r) { r.set(http::field::origin, origin); }));
    stream->handshake("127.0.0.1:" + std::to_string(port), target);
    return stream;
}

std::string readMessage(TestStream& stream) {
    beast::flat_buffer buffer;
    stream.read(buffer);
    return beast::buffers_to_string(buffer.data());
}

std::string ownOrigin(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

ServedView::ServedView(std::optional<ServerAddress> server, DatagramObserver* observer,
                       const WebAddress& web) {
    const ServerAddress followed = server.value_or(ServerAddress{});
    feed = std::make_unique<WebFeed>(followed);
    feed->setDatagramObserver(observer);
    view = std::make_unique<WebServer>(io, web, webGreeting(followed));
    ticker = std::make_unique<FrameTicker>(io, *feed, *view);
    commands = std::make_unique<WebCommands>(io, followed);
    view->setCommands(commands.get());
    feed->setReportTap([this](const PadReportData& report, std::int64_t arrivalUs) {
        commands->take(report, arrivalUs);
    });
    if (server)
        feed->start();
    ticker->start();
    thread = std::thread([this] { io.run(); });
}

ServedView::~ServedView() {
    io.stop();
    thread.join();
    feed->stop();
    view->close();
}

} // namespace nem
