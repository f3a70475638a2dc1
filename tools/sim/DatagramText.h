#pragma once
// One-line, human-readable descriptions of the datagrams the simulator receives and sends, for
// its verbose log.

#include "Messages.h"
#include "PadRecords.h"

#include <boost/asio/ip/udp.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace nem {

std::string endpointText(const boost::asio::ip::udp::endpoint& endpoint); // "127.0.0.1:26760"

// "PortInfo client=0x... slots=0,1" or "PadData client=0x... slot 2" and the like.
std::string describeRequest(const ParsedRequest& request);

// Why a datagram is not a valid request, and its first bytes in hex.
std::string describeInvalidRequest(const std::uint8_t* datagram, std::size_t byteCount);

std::string describePortInfo(const PadPortInfo& info);
std::string describePadData(const PadReportData& report);

} // namespace nem
