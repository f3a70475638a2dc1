#pragma once
// The kernel's stamp of a datagram's arrival, on platforms that give one (Linux: SO_TIMESTAMPNS,
// read with the datagram from its control data). Elsewhere the client reads a clock itself.

#include <boost/asio/ip/udp.hpp>

#include <cstdint>
#include <optional>

#if defined(__linux__)
#include <sys/socket.h>
#endif

namespace nem {

// Asks the kernel to stamp every datagram the socket receives. False where it cannot.
bool enableReceiveTimestamps(boost::asio::ip::udp::socket& socket);

#if defined(__linux__)
// The kernel's arrival stamp among a received message's control data, microseconds on the
// system clock.
std::optional<std::int64_t> kernelStamp(msghdr& message);
#endif

} // namespace nem
