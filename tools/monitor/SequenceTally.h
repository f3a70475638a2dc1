#pragma once
// Packet-number accounting of one slot's reports during a check: how many were lost, duplicated,
// out of order, and how often the counter started again. Keeps every number it has seen, which is
// fine for the few seconds a check listens.

#include <cstdint>
#include <unordered_set>

class SequenceTally {
public:
    void add(std::uint32_t packetNumber);

    std::uint64_t received = 0;
    std::uint64_t lost = 0;       // numbers skipped, net of late arrivals that filled the gap
    std::uint64_t duplicated = 0; // a number seen before
    std::uint64_t reordered = 0;  // arrived after a later number
    std::uint64_t restarts = 0;   // the counter jumped far back, as when a server restarts

private:
    std::uint32_t highest = 0;
    std::unordered_set<std::uint32_t> seen;
};
