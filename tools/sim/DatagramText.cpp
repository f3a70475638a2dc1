#include "DatagramText.h"

#include "HostAddress.h"
#include "MessageCrc.h"
#include "SlotConfig.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace nem {

std::string endpointText(const boost::asio::ip::udp::endpoint& endpoint) {
    return formatEndpoint(endpoint.address(), endpoint.port());
}

namespace {

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// Why the datagram fails as a request; the same checks, in the same order, as the parser.
std::string invalidReason(const std::uint8_t* d, std::size_t n) {
    // Has to come first: the header reads below check no bounds themselves. An empty datagram
    // returns here before d is touched.
    if (n < kRequestSize)
        return "too short";
    if (!std::equal(kClientMagic.begin(), kClientMagic.end(), d))
        return "bad magic";
    // The total comes from the sender's own length field, so it is compared with the received size
    // before the CRC is computed over that many bytes. Extra bytes after the claimed total are
    // accepted.
    const std::size_t total = kHeaderSize + readPayloadLength(d);
    if (total > n)
        return "length " + std::to_string(total) + " beyond datagram";
    if (total < kRequestSize)
        return "length " + std::to_string(total) + " too short";
    std::uint32_t stored;
    // Copied rather than cast, because d need not be aligned for a 32-bit read.
    std::memcpy(&stored, d + kCrcOffset, sizeof stored);
    if (computeMessageCrc(d, total) != stored)
        return "bad CRC";
    const std::uint16_t version = readProtocolVersion(d);
    if (version != ProtocolVersion)
        return "version " + std::to_string(version);
    // From here on the framing, CRC and version are good. For the two known types the count or
    // mode is reported as the reason without being tested again.
    const std::uint32_t type = readMessageType(d);
    if (type == static_cast<std::uint32_t>(MessageType::PortInfo)) {
        std::uint32_t count;
        std::memcpy(&count, d + kPortCountOffset, sizeof count);
        return "port count " + std::to_string(count);
    }
    if (type == static_cast<std::uint32_t>(MessageType::PadData))
        return "request mode " + std::to_string(d[kRequestModeOffset]);
    return "unknown type " + hex32(type);
}

} // namespace

std::string describeRequest(const ParsedRequest& request) {
    std::string text;
    if (request.type == MessageType::PortInfo) {
        text = "PortInfo client=" + hex32(request.clientId) + " slots=";
        // Trusts portCount to fit slotList; the bound has to hold before the request gets here.
        for (std::uint32_t i = 0; i < request.portCount; ++i) {
            if (i > 0)
                text += ',';
            text += std::to_string(request.slotList[i]);
        }
        if (request.portCount == 0)
            text += "none";
        return text;
    }
    text = "PadData client=" + hex32(request.clientId);
    // There is no default case: a mode outside these three falls through to the last return, which
    // gives the client alone.
    switch (request.mode) {
    case RequestMode::AllControllers:
        return text + " all";
    case RequestMode::BySlot:
        return text + " slot " + std::to_string(request.slotIndex);
    case RequestMode::ByMac:
        return text + " mac " + formatMacAddress(request.mac);
    }
    return text;
}

std::string describeInvalidRequest(const std::uint8_t* datagram, std::size_t byteCount) {
    std::string text = "invalid " + std::to_string(byteCount) + " bytes (" +
                       invalidReason(datagram, byteCount) + ")";
    // The dump stops at 32 bytes: a datagram of 40 shows 32 and then " ...", one of exactly 32 has
    // no ellipsis.
    const std::size_t shown = std::min<std::size_t>(byteCount, 32);
    if (shown > 0)
        text += ':';
    for (std::size_t i = 0; i < shown; ++i) {
        // Exactly a space, two hex digits and the terminator.
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", datagram[i]);
        text += byte;
    }
    if (shown < byteCount)
        text += " ...";
    return text;
}

namespace {

// A name for a known value, the number for any other.
template <typename Enum> std::string valueText(Enum value, std::string_view name) {
    // Relies on the name functions answering "unknown" for a value they have no name for. A slot
    // state of 7 then prints as 0x07.
    if (name != "unknown")
        return std::string(name);
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

// "slot 0 connected ds4 usb 4C:B9:9B:2E:61:0A charging"
std::string identity(const PadPortInfo& info) {
    MacAddress mac;
    std::copy(std::begin(info.macAddress), std::end(info.macAddress), mac.begin());
    const std::string_view model =
        info.deviceModel == DeviceModel::None ? "none" : cliName(info.deviceModel);
    return "slot " + std::to_string(info.slot) + ' ' +
           valueText(info.slotState, cliName(info.slotState)) + ' ' +
           valueText(info.deviceModel, model) + ' ' +
           valueText(info.connectionType, cliName(info.connectionType)) + ' ' +
           formatMacAddress(mac) + ' ' + valueText(info.batteryStatus, cliName(info.batteryStatus));
}

} // namespace

std::string describePortInfo(const PadPortInfo& info) {
    return "PortInfo " + identity(info);
}

std::string describePadData(const PadReportData& r) {
    PadPortInfo info;
    // Takes the first bytes of the report as its port information, so PadReportData must begin
    // with the same layout as PadPortInfo.
    std::memcpy(&info, &r, sizeof info);
    char text[320];
    // Very large floats can need more room than the buffer has; snprintf then cuts the line short
    // instead of overrunning.
    std::snprintf(text, sizeof text,
                  " #%" PRIu32 " t=%" PRIu64 "us buttons=%02X %02X %02X %02X "
                  "sticks=%u,%u %u,%u touch=%u:%02X@%u,%u %u:%02X@%u,%u "
                  "accel=(%+.3f %+.3f %+.3f) gyro=(%+.2f %+.2f %+.2f)",
                  r.packetNumber, r.motionTimestamp, r.buttons1, r.buttons2, r.homeButton,
                  r.touchButton, r.leftStickX, r.leftStickY, r.rightStickX, r.rightStickY,
                  r.touches[0].active, r.touches[0].id, r.touches[0].x, r.touches[0].y,
                  r.touches[1].active, r.touches[1].id, r.touches[1].x, r.touches[1].y,
                  static_cast<double>(r.accelX), static_cast<double>(r.accelY),
                  static_cast<double>(r.accelZ), static_cast<double>(r.gyroPitch),
                  static_cast<double>(r.gyroYaw), static_cast<double>(r.gyroRoll));
    return "PadData " + identity(info) + text;
}

} // namespace nem
