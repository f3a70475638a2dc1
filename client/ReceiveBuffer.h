#pragma once
// The receive buffer our UDP sockets ask for, what the system gave, and the warning when it gave
// less.

#include <cstdint>
#include <string>
#include <vector>

namespace nem {

// Room for what arrives while the reader is not reading. The client reads every 4 ms while
// reports flow (PacedReceiver::kPace), and as fast as they come under a flood. Four slots at the
// fastest controller's 1100 reports a second bring 18 reports in 4 ms: nothing. A server catching
// up after a 0.25 s stall sends its 0.25 s of them, 1100 reports, at once. The reading thread
// itself may wait some 50 ms for a busy processor, and a flood of 50,000 junk datagrams a second
// beside the stream brings 2500 in that time, with 220 reports. Together some 3800 datagrams, and
// the kernel charges each small one the whole buffer it sits in, about 1 KiB on Linux (its default
// 208 KiB holds about 256): 3.8 MB, so 4 MiB. Linux caps the request at net.core.rmem_max (4 MiB
// on many systems, 208 KiB on others) and doubles it for its bookkeeping; Asio reads back the
// value before the doubling.
inline constexpr std::uint32_t kReceiveBufferBytes = 4 * 1024 * 1024;

struct ReceiveBuffer {
    std::uint64_t asked = 0;   // bytes
    std::uint64_t granted = 0; // bytes, as the system reads it back (0: it could not tell)
    bool isShort() const { return granted < asked; }
};

// The warning's lines (each within 76 characters, to go after a program's name) when the system
// gave less than asked: what came, what was asked, what it costs and what to change. Empty when
// the buffer is as asked.
std::vector<std::string> receiveBufferWarning(const ReceiveBuffer& buffer);

} // namespace nem
