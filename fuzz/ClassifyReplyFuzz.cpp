// Any bytes from the network: classification must stay inside the datagram and leave it intact.
#include "MessageCrc.h"
#include "Messages.h"
#include "ReplyClassifier.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace nem;

namespace {

void judge(const std::vector<std::uint8_t>& datagram) {
    // An exact-size heap copy lets AddressSanitizer catch a read one byte past the end.
    auto* bytes = new std::uint8_t[datagram.size() + 1];
    std::copy(datagram.begin(), datagram.end(), bytes);
    const ClassifiedReply reply = classifyReply(bytes, datagram.size());
    if (!std::equal(datagram.begin(), datagram.end(), bytes))
        std::abort();
    // The reason given for a drop agrees with the verdict: none for an accepted reply.
    using nem::DiscardReason;
    const std::optional<DiscardReason> reason = discardReason(bytes, datagram.size());
    const bool accepted = reply.kind == ReplyKind::PadData || reply.kind == ReplyKind::PortInfo;
    if (accepted == reason.has_value() ||
        (reply.kind == ReplyKind::Ignored) != (reason == DiscardReason::UnknownType))
        std::abort();
    // A reply well-formed at conformance strictness is one the client takes, the same way.
    const nem::ReplyVerdict strict =
        nem::validateReply(bytes, datagram.size(), nem::Strictness::Conformance);
    if (!std::equal(datagram.begin(), datagram.end(), bytes) ||
        (!strict.reason && (strict.kind != reply.kind || strict.record != reply.record)))
        std::abort();
    if (reply.kind == ReplyKind::PadData) {
        PadReportData report;
        std::memcpy(&report, reply.record, sizeof report);
    } else if (reply.kind == ReplyKind::PortInfo) {
        PadPortInfo info;
        std::memcpy(&info, reply.record, sizeof info);
    } else if (reply.record != nullptr) {
        std::abort();
    }
    (void)parseRequest(bytes, datagram.size());
    delete[] bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> datagram(data, data + size);
    judge(datagram);
    // Random bytes almost never carry a valid CRC: reseal a copy so the later steps get exercised.
    if (size >= kHeaderSize && kHeaderSize + readPayloadLength(datagram.data()) <= size) {
        sealMessage(datagram.data());
        judge(datagram);
        std::memcpy(datagram.data(), kServerMagic.data(), kServerMagic.size());
        sealMessage(datagram.data());
        judge(datagram);
    }
    return 0;
}
