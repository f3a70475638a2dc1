#include "ProbeSockets.h"

namespace nem {

ProbeSocket& ProbeSockets::open() {
    auto socket = std::make_unique<ProbeSocket>();
    if (server)
        socket->keepOnlyFrom(*server);
    ProbeSocket& opened = *socket;
    const std::lock_guard lock(mutex);
    sockets.push_back(std::move(socket));
    return opened;
}

std::vector<SocketTraffic> ProbeSockets::traffic() const {
    const std::lock_guard lock(mutex);
    std::vector<SocketTraffic> all;
    for (const auto& socket : sockets)
        all.push_back(socket->traffic());
    return all;
}

} // namespace nem
