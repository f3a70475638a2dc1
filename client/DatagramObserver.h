#pragma once
// A tap on every datagram a client sends or receives, accepted or discarded, for recorders.
//
// Threading: onDatagram runs on the client's I/O thread; it must not block or call back into the
// client. The bytes are valid only during the call.

#include <cstddef>
#include <cstdint>

namespace nem {

enum class DatagramDirection : std::uint8_t { Sent, Received };

struct DatagramEvent {
    DatagramDirection direction;
    std::uint32_t sourceAddress; // IPv4, host order (first octet most significant)
    std::uint16_t sourcePort;
    std::uint32_t destinationAddress; // IPv4, host order
    std::uint16_t destinationPort;
    std::int64_t time; // microseconds since the Unix epoch (system clock)
    const std::uint8_t* data;
    std::size_t size; // bytes as received (a truncated oversized datagram: the bytes kept)
};

class DatagramObserver {
public:
    virtual ~DatagramObserver() = default;
    virtual void onDatagram(const DatagramEvent& event) noexcept = 0;
};

} // namespace nem
