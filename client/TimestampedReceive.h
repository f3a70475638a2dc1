#pragma once
// Receiving a datagram together with the kernel's stamp of its arrival, on platforms that give
// one (Linux: SO_TIMESTAMPNS, read with the datagram by recvmsg). Elsewhere timestamped receives
// are not available and the client receives through Asio, reading a clock itself.

#include <boost/asio/ip/udp.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#if defined(__linux__)
#include <sys/socket.h>
#endif

namespace nem {

// Asks the kernel to stamp every datagram the socket receives. False where it cannot.
bool enableReceiveTimestamps(boost::asio::ip::udp::socket& socket);

struct TimestampedDatagram {
    enum class Status { Received, NoneWaiting, Failed };
    Status status = Status::NoneWaiting;
    // Received: the datagram's real length, larger than the buffer when it was cut short.
    std::size_t size = 0;
    boost::asio::ip::udp::endpoint sender;
    // Received: the kernel's stamp, microseconds on the system clock, when it came with one.
    std::optional<std::int64_t> systemMicroseconds;
    boost::system::error_code error; // Failed: why
};

// Takes one waiting datagram into `buffer` without blocking.
TimestampedDatagram receiveTimestamped(boost::asio::ip::udp::socket& socket,
                                       std::span<std::uint8_t> buffer);

// True when a datagram (or an error) waits to be received.
bool datagramWaiting(boost::asio::ip::udp::socket& socket);

#if defined(__linux__)
// The kernel's arrival stamp among a received message's control data, microseconds on the
// system clock.
std::optional<std::int64_t> kernelStamp(msghdr& message);
// The sender of an IPv4 or an IPv6 socket's datagram, as the kernel wrote it into the message.
boost::asio::ip::udp::endpoint senderOf(const sockaddr_storage& from);
#endif

} // namespace nem
