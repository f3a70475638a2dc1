#pragma once
// The sockets of one check run. A probe takes each socket it needs from here, so that the server
// sees it as a client of its own, and every socket stays open until the run ends: a server goes on
// streaming to a subscribed port for the subscription's lifetime after its client stops asking,
// and were the socket closed, the system could give that port to a later probe of the run (or of
// another monitor beside it), which would then receive a stream it never asked for and judge the
// server by it.
//
// Threading: probes on several threads may open sockets at once.

#include "ProbeSocket.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nem {

class ProbeSockets {
public:
    ProbeSockets() = default;
    // Sockets that keep only the server's datagrams (see ProbeSocket::keepOnlyFrom).
    explicit ProbeSockets(const ServerAddress& server_) : server(server_) {}

    // A new socket bound to a free port, open as long as this object; throws std::system_error
    // when the system refuses one.
    ProbeSocket& open();
    // What each socket opened so far sent and heard; read once the probes are done.
    std::vector<SocketTraffic> traffic() const;

private:
    std::optional<ServerAddress> server;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<ProbeSocket>> sockets;
};

} // namespace nem
