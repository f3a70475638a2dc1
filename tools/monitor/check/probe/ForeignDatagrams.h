#pragma once
// Datagrams that reached a probe's socket from anywhere but the server's address and port: kept
// out of the probe's evidence, so that another program streaming to a reused port is not taken
// for the server, and tallied by where they came from and what they looked like, for the one
// check that judges them.

#include "Messages.h"
#include "ServerAddress.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace nem {

struct ProbeDatagram;

enum class ForeignKind : std::uint8_t {
    PortInfo, // a port-information reply a client would accept
    PadData,  // a pad-data reply a client would accept
    Other,    // anything else, malformed or not NEM at all
};

// "port information", "pad data", "other or unparseable".
std::string_view foreignKindName(ForeignKind kind);
ForeignKind foreignKindOf(const ProbeDatagram& datagram);

// The datagrams of one sender and one kind.
struct ForeignSource {
    ServerAddress sender;
    ForeignKind kind = ForeignKind::Other;
    std::uint64_t count = 0;
    std::vector<std::uint8_t> first; // the first one's bytes
    SlotFlags slots{};               // the slots its records named, for the accepted kinds
};

struct ForeignTally {
    std::vector<ForeignSource> sources; // in the order each sender and kind first came

    void add(const ProbeDatagram& datagram);
    void add(const ForeignTally& other);
    std::uint64_t total() const;
};

} // namespace nem
