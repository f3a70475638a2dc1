#include "ArrivalClock.h"

#include <chrono>

namespace nem {

namespace {

template <typename Clock> std::int64_t microsecondsNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

} // namespace

void ArrivalClock::calibrate() {
    // The system clock is read between two steady reads and taken to belong to their middle.
    const std::int64_t steadyBefore = microsecondsNow<std::chrono::steady_clock>();
    const std::int64_t system = microsecondsNow<std::chrono::system_clock>();
    const std::int64_t steadyAfter = microsecondsNow<std::chrono::steady_clock>();
    steadyMinusSystem = steadyBefore + (steadyAfter - steadyBefore) / 2 - system;
}

std::int64_t ArrivalClock::steadyNow() {
    return microsecondsNow<std::chrono::steady_clock>();
}

} // namespace nem
