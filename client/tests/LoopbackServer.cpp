#include "LoopbackServer.h"

#include <boost/asio/post.hpp>

#include <future>

namespace nem {

using boost::asio::ip::udp;

LoopbackServer::LoopbackServer() {
    socket.open(udp::v4());
    socket.bind(udp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    localPort = socket.local_endpoint().port();
    armReceive();
    thread = std::thread([this] { io.run(); });
}

LoopbackServer::~LoopbackServer() {
    // Closing ends the pending receive; run() returns once its handler has run.
    boost::asio::post(io, [this] { socket.close(); });
    thread.join();
}

void LoopbackServer::armReceive() {
    socket.async_receive_from(
        boost::asio::buffer(buffer), sender,
        [this](const boost::system::error_code& ec, std::size_t size) {
            // Wine ends a receive pending on a closed socket with an error of its own rather than
            // operation_aborted; receiving again would fail at once, for ever.
            if (ec == boost::asio::error::operation_aborted || !socket.is_open())
                return;
            if (!ec) {
                ReceivedRequest request{
                    std::chrono::steady_clock::now(),
                    sender,
                    {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)},
                    parseRequest(buffer.data(), size)};
                std::lock_guard guard(lock);
                received.push_back(std::move(request));
                arrived.notify_all();
            }
            armReceive();
        });
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
    std::lock_guard guard(lock);
    return received;
}

void LoopbackServer::clear() {
    std::lock_guard guard(lock);
    received.clear();
}

bool LoopbackServer::waitFor(const std::function<bool(const std::vector<ReceivedRequest>&)>& done,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock);
    return arrived.wait_for(guard, timeout, [&] { return done(received); });
}

bool LoopbackServer::waitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor([count](const auto& all) { return all.size() >= count; }, timeout);
}

udp::endpoint LoopbackServer::clientEndpoint() const {
    std::lock_guard guard(lock);
    return received.empty() ? udp::endpoint{} : received.back().sender;
}

void LoopbackServer::replyToClient(const std::uint8_t* bytes, std::size_t size) {
    // The socket belongs to the server thread: send there and wait until it has gone out.
    std::promise<void> sent;
    boost::asio::post(io, [&, target = clientEndpoint()] {
        boost::system::error_code ignored;
        socket.send_to(boost::asio::buffer(bytes, size), target, 0, ignored);
        sent.set_value();
    });
    sent.get_future().wait();
}

} // namespace nem
