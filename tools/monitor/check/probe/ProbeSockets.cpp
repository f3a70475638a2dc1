#include "ProbeSockets.h"

namespace nem {

ProbeSocket& ProbeSockets::open() {
    auto socket = std::make_unique<ProbeSocket>();
    ProbeSocket& opened = *socket;
    const std::lock_guard lock(mutex);
    sockets.push_back(std::move(socket));
    return opened;
}

} // namespace nem
