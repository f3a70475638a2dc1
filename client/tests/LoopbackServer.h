#pragma once
// A scripted NEM peer on 127.0.0.1 for the engine tests: records every datagram it receives with
// its arrival time and lets the test answer from this socket or from a foreign one.

#include "Messages.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nem {

struct ReceivedRequest {
    std::chrono::steady_clock::time_point arrival;
    boost::asio::ip::udp::endpoint sender;
    std::vector<std::uint8_t> bytes;
    std::optional<ParsedRequest> parsed; // nullopt for anything that is not a valid request
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();

    std::uint16_t port() const { return localPort; }
    static std::uint32_t address() { return 0x7F000001; }

    std::vector<ReceivedRequest> requests() const;
    void clear();
    // Waits until the predicate holds over the requests received so far, or the timeout passes.
    bool waitFor(const std::function<bool(const std::vector<ReceivedRequest>&)>& done,
                 std::chrono::milliseconds timeout) const;
    // Waits until at least count requests have arrived.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout) const;

    // Sends bytes to the endpoint of the most recent request.
    void replyToClient(const std::uint8_t* bytes, std::size_t size);
    boost::asio::ip::udp::endpoint clientEndpoint() const;

private:
    void armReceive();

    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket{io};
    std::array<std::uint8_t, 2048> buffer{};
    boost::asio::ip::udp::endpoint sender;
    std::uint16_t localPort = 0;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::vector<ReceivedRequest> received;
    std::thread thread;
};

} // namespace nem
