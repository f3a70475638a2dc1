#include "SimulatorTally.h"

namespace nem {

std::uint64_t SimulatorTally::requestCount(MessageType type) const {
    std::lock_guard lock(mutex);
    return type == MessageType::PortInfo ? portInfoRequests : padDataRequests;
}

std::uint64_t SimulatorTally::invalidRequestCount() const {
    std::lock_guard lock(mutex);
    return invalidRequests;
}

std::optional<ParsedRequest> SimulatorTally::lastRequest() const {
    std::lock_guard lock(mutex);
    return latestRequest;
}

std::size_t SimulatorTally::liveSubscriptionCount() const {
    return liveSubscriptions;
}

std::uint64_t SimulatorTally::reportsSent(std::uint8_t slot) const {
    return sentReports.at(slot);
}

bool SimulatorTally::waitForRequests(MessageType type, std::uint64_t count,
                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    return requestObserved.wait_for(lock, timeout, [&] {
        return (type == MessageType::PortInfo ? portInfoRequests : padDataRequests) >= count;
    });
}

bool SimulatorTally::waitForInvalidRequests(std::uint64_t count,
                                            std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex);
    return requestObserved.wait_for(lock, timeout, [&] { return invalidRequests >= count; });
}

void SimulatorTally::onRequest(const ParsedRequest& request) noexcept {
    {
        std::lock_guard lock(mutex);
        if (request.type == MessageType::PortInfo)
            ++portInfoRequests;
        else
            ++padDataRequests;
        latestRequest = request;
    }
    requestObserved.notify_all();
}

void SimulatorTally::onInvalidRequest() noexcept {
    {
        std::lock_guard lock(mutex);
        ++invalidRequests;
    }
    requestObserved.notify_all();
}

void SimulatorTally::onSubscriptionsChanged(std::size_t live) noexcept {
    liveSubscriptions = live;
}

void SimulatorTally::onReportSent(std::uint8_t slot) noexcept {
    ++sentReports[slot];
}

} // namespace nem
