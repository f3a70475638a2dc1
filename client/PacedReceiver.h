#pragma once
// Receives a UDP socket's datagrams, with the kernel's arrival stamps, in batches at a steady pace
// while they flow, and waits for the socket to become readable while they do not. Waking once a
// pace for the few datagrams that came meanwhile costs far fewer wake-ups than waking for each
// one, and the stamps keep every arrival time exact. A flood, which fills a batch within one
// pace, is taken as fast as it comes instead.
//
// The socket's descriptor is taken out of the I/O service, which would otherwise wake its thread
// for every datagram, and is only lent to it (as a duplicate) while waiting for readiness.
//
// Threading: every operation and every handler call runs on the I/O service's thread. Where the
// platform has no batched receive with stamps (all but Linux), start refuses and the owner
// receives through Asio itself.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace nem {

struct ReceivedDatagram {
    const std::uint8_t* data = nullptr; // valid during the handler call only
    // The datagram's real length, larger than kDatagramBytes when it was cut short; 0 with error.
    std::size_t size = 0;
    boost::asio::ip::udp::endpoint sender;
    std::optional<std::int64_t> systemMicroseconds; // the kernel's stamp, on the system clock
    boost::system::error_code error;                // a failed receive: why
};

using DatagramHandler = void (*)(void* owner, const ReceivedDatagram& datagram);

class PacedReceiver {
public:
    // How long a flowing stream's datagrams may wait in the socket before they are taken.
    static constexpr std::chrono::milliseconds kPace{4};
    static constexpr std::size_t kBatch = 16;           // datagrams one receive call takes
    static constexpr std::size_t kDatagramBytes = 1024; // the most kept of one datagram

    explicit PacedReceiver(boost::asio::io_context& ioService);
    ~PacedReceiver();
    PacedReceiver(const PacedReceiver&) = delete;
    PacedReceiver& operator=(const PacedReceiver&) = delete;

    // Turns on the kernel's stamps, takes the open, bound socket's descriptor (the socket object
    // is left closed) and receives from it until stop, handing every datagram and every failed
    // receive to handler. False, with the socket left to its owner, where the platform cannot
    // or no descriptor is left for the duplicate it waits on.
    bool start(boost::asio::ip::udp::socket& socket, DatagramHandler handler, void* owner);
    // Sends one datagram from the taken socket; false with `error` set when it failed.
    bool send(std::span<const std::uint8_t> datagram,
              const boost::asio::ip::udp::endpoint& destination, boost::system::error_code& error);
    // Closes the socket and cancels every wait; no handler call follows. Safe when not started.
    void stop();
    bool running() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace nem
