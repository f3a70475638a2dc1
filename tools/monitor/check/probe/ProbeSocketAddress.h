#pragma once
// Socket addresses of the probe socket, the same on every system that has BSD sockets: where a
// request goes, and who a datagram came from.

#include "ServerAddress.h"

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which it builds on.
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

#include <cstddef>

namespace nem {

// Writes the server's address into `destination` as a socket of that kind takes it (a
// dual-stack socket takes an IPv4 server as ::ffff:a.b.c.d) and returns its size; 0 when this
// socket cannot reach the server (an IPv6 server from an IPv4-only socket).
std::size_t socketAddressOf(const ServerAddress& to, bool dualStack, sockaddr_storage& destination);

// Writes the address that binds any local address of the socket's kind and returns its size.
std::size_t anyLocalAddress(bool dualStack, sockaddr_storage& local);

// The sender as the checks compare it with the server: an IPv4-mapped address is IPv4.
ServerAddress serverAddressOf(const sockaddr_storage& from);

} // namespace nem
