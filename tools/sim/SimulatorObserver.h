#pragma once
// A tap on what the simulator does with the datagrams it takes and sends, for tests that watch a
// real server at work; the simulator itself keeps no tallies.
//
// Threading: every call runs on the simulator's I/O thread, except the one stop makes after it
// has joined that thread. A call must not block or call back into the simulator.

#include "Messages.h"

#include <cstddef>
#include <cstdint>

namespace nem {

class SimulatorObserver {
public:
    virtual ~SimulatorObserver() = default;

    // A valid request, once handled: its replies sent and its subscription in place.
    virtual void onRequest(const ParsedRequest& request) noexcept = 0;
    // A datagram dropped as no valid request, after any answer a fault makes to it.
    virtual void onInvalidRequest() noexcept = 0;
    // The pad-data subscriptions not yet over, after one is made or refreshed, after some
    // expire, and 0 when stop forgets them.
    virtual void onSubscriptionsChanged(std::size_t live) noexcept = 0;
    // One pad-data datagram of a slot 0..3 sent to one recipient.
    virtual void onReportSent(std::uint8_t slot) noexcept = 0;
};

} // namespace nem
