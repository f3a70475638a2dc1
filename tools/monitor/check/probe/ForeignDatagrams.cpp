#include "ForeignDatagrams.h"

#include "ProbeSocket.h"
#include "ReplyClassifier.h"

#include <algorithm>

namespace nem {

std::string_view foreignKindName(ForeignKind kind) {
    switch (kind) {
    case ForeignKind::PortInfo:
        return "port information";
    case ForeignKind::PadData:
        return "pad data";
    case ForeignKind::Other:
        break;
    }
    return "other or unparseable";
}

ForeignKind foreignKindOf(const ProbeDatagram& datagram) {
    switch (classifyReply(datagram.bytes.data(), datagram.bytes.size()).kind) {
    case ReplyKind::PortInfo:
        return ForeignKind::PortInfo;
    case ReplyKind::PadData:
        return ForeignKind::PadData;
    case ReplyKind::Rejected:
    case ReplyKind::Ignored:
        break;
    }
    return ForeignKind::Other;
}

void ForeignTally::add(const ProbeDatagram& datagram) {
    const ForeignKind kind = foreignKindOf(datagram);
    auto found = std::find_if(sources.begin(), sources.end(), [&](const ForeignSource& s) {
        return s.sender == datagram.sender && s.kind == kind;
    });
    if (found == sources.end()) {
        sources.push_back({datagram.sender, kind, 0, datagram.bytes});
        found = sources.end() - 1;
    }
    ++found->count;
    // Both records begin with the slot byte.
    if (kind != ForeignKind::Other && datagram.bytes[kRecordOffset] < nem::kSlotCount)
        found->slots[datagram.bytes[kRecordOffset]] = true;
}

void ForeignTally::add(const ForeignTally& other) {
    for (const ForeignSource& source : other.sources) {
        const auto found =
            std::find_if(sources.begin(), sources.end(), [&](const ForeignSource& s) {
                return s.sender == source.sender && s.kind == source.kind;
            });
        if (found == sources.end()) {
            sources.push_back(source);
            continue;
        }
        found->count += source.count;
        for (std::size_t slot = 0; slot < source.slots.size(); ++slot)
            found->slots[slot] = found->slots[slot] || source.slots[slot];
    }
}

std::uint64_t ForeignTally::total() const {
    std::uint64_t count = 0;
    for (const ForeignSource& source : sources)
        count += source.count;
    return count;
}

} // namespace nem
