#pragma once
// Arrival times of datagrams in microseconds on the steady clock, the clock the link statistics
// measure with. Where the kernel stamps each datagram as it arrives, the stamp is on the system
// clock; reading it costs nothing beside the datagram, where reading the steady clock for every
// report costs more than recording the report, and it leaves this client's own scheduling out of
// the inter-arrival times. The distance between the two clocks is measured now and then on the
// thread that converts.

#include <cstdint>

namespace nem {

class ArrivalClock {
public:
    // Measures how far the steady clock is from the system clock. Done when the client starts
    // and once a second after, so that a step or a slew of the system clock is followed.
    void calibrate();

    // A time on the system clock (microseconds since its epoch) on the steady clock.
    std::int64_t steadyFromSystem(std::int64_t systemMicroseconds) const {
        return systemMicroseconds + steadyMinusSystem;
    }

    // Now on the steady clock, for datagrams that come without a kernel stamp.
    static std::int64_t steadyNow(); // microseconds

private:
    std::int64_t steadyMinusSystem = 0; // microseconds
};

} // namespace nem
