#pragma once
// What a capture held besides the reports of the slot the guide was asked for, to say why a
// capture gives no verdict: no packet, no UDP, UDP but no NEM, NEM but no report, or reports of
// other slots only.

#include "PadRecords.h"
#include "PcapReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace nem {

struct CaptureContents {
    std::array<std::uint64_t, kSlotCount> reportsBySlot{};  // pad-data reports a client accepts
    std::uint64_t nemDatagrams = 0;                         // every NEM datagram, reports too
    std::array<std::uint64_t, kCaptureSkipCount> skipped{}; // packets, by reason
    std::map<std::uint16_t, std::uint64_t> notNemPorts;     // see PcapReader::notNemPorts
    std::string damage; // why the records stop early; empty if they do not

    // Counts one NEM datagram of the capture.
    void add(const std::uint8_t* datagram, std::size_t size);
    // Takes the skipped packets and the damage from the reader once it is done.
    void takeEnd(const PcapReader& reader);
};

// Why the capture at path holds no report of the slot, with what it held instead and what to
// change: the text after "nem-monitor: ".
std::string missingSlotReason(const CaptureContents& contents, const std::string& path,
                              std::uint8_t slot);

} // namespace nem
