#pragma once
// What an in-process simulator did, as its observer saw it, for tests to check and wait on:
// requests by kind, invalid datagrams, the latest request, the live subscriptions and the reports
// sent per slot. Counts run from construction, across the simulator's restarts.
//
// Threading: the simulator reports on its I/O thread; every query may be called from any thread.

#include "SimulatorObserver.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace nem {

class SimulatorTally final : public SimulatorObserver {
public:
    std::uint64_t requestCount(MessageType type) const; // valid requests handled
    std::uint64_t invalidRequestCount() const;          // datagrams dropped as invalid
    std::optional<ParsedRequest> lastRequest() const;   // latest valid request, if any
    std::size_t liveSubscriptionCount() const;          // pad-data subscriptions not yet over
    // Pad-data datagrams sent for a slot; a slot beyond 0..3 throws std::out_of_range.
    std::uint64_t reportsSent(std::uint8_t slot) const;

    // Block until at least `count` requests of the kind have been handled (replies sent,
    // subscription in place); false on timeout.
    bool waitForRequests(MessageType type, std::uint64_t count,
                         std::chrono::milliseconds timeout) const;
    bool waitForInvalidRequests(std::uint64_t count, std::chrono::milliseconds timeout) const;

    void onRequest(const ParsedRequest& request) noexcept override;
    void onInvalidRequest() noexcept override;
    void onSubscriptionsChanged(std::size_t live) noexcept override;
    void onReportSent(std::uint8_t slot) noexcept override;

private:
    mutable std::mutex mutex; // guards the request observations
    mutable std::condition_variable requestObserved;
    std::uint64_t portInfoRequests = 0;
    std::uint64_t padDataRequests = 0;
    std::uint64_t invalidRequests = 0;
    std::optional<ParsedRequest> latestRequest;

    // Nobody waits on these, so they need no lock, and a report is counted without one.
    std::atomic<std::size_t> liveSubscriptions{0};
    std::array<std::atomic<std::uint64_t>, kSlotCount> sentReports{};
};

} // namespace nem
