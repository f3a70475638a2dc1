/*
 * Keeps a ring of arrival times for each slot, where the oldest inFrame entries belong to the
 * frame being drawn. frameBegun fixes that count, so a report handed over during drawing waits for
 * the next frame. framePresented then records the counted entries and removes them.
 */
#include "PresentLatency.h"

namespace nem {

void PresentLatency::handedOver(std::size_t slot, std::int64_t arrival) {
    if (slot >= slots.size())
        return;
    Slot& s = slots[slot];
    if (s.size == kWaitingCapacity) {
        s.first = (s.first + 1) % kWaitingCapacity;
        --s.size;
        // The dropped report is the oldest, so it leaves the frame's count too.
        if (s.inFrame > 0)
            --s.inFrame;
        ++s.unmeasured;
    }
    s.waiting[(s.first + s.size) % kWaitingCapacity] = arrival;
    ++s.size;
}

void PresentLatency::frameBegun(std::size_t slot) {
    if (slot < slots.size())
        slots[slot].inFrame = slots[slot].size;
}

void PresentLatency::framePresented(std::size_t slot, std::int64_t now) {
    if (slot >= slots.size())
        return;
    Slot& s = slots[slot];
    for (std::size_t i = 0; i < s.inFrame; ++i)
        s.latencies.record(now - s.waiting[(s.first + i) % kWaitingCapacity]);
    s.first = (s.first + s.inFrame) % kWaitingCapacity;
    s.size -= s.inFrame;
    // A second present without a new frameBegun then records nothing.
    s.inFrame = 0;
}

void PresentLatency::reset() {
    for (Slot& s : slots) {
        s.first = 0;
        s.size = 0;
        s.inFrame = 0;
        s.unmeasured = 0;
        s.latencies.reset();
    }
}

LatencySummary PresentLatency::summary(std::size_t slot) const {
    return slot < slots.size() ? slots[slot].latencies.summary() : LatencySummary{};
}

std::uint64_t PresentLatency::unmeasured(std::size_t slot) const {
    return slot < slots.size() ? slots[slot].unmeasured : 0;
}

} // namespace nem
