/*
 * Turns a DiscardReason into fixed text, once as a short hyphenated key and once as words for a
 * report. Both functions are plain switches that return views of string literals, so the results
 * stay valid for the whole run and nothing is allocated. The two switches are independent, and a
 * new enumerator needs a case in each.
 */
#include "DiscardReason.h"

namespace nem {

std::string_view discardReasonName(DiscardReason reason) {
    switch (reason) {
    case DiscardReason::BadSize:
        return "bad-size";
    case DiscardReason::WrongMagic:
        return "wrong-magic";
    case DiscardReason::WrongLength:
        return "wrong-length";
    case DiscardReason::BadCrc:
        return "bad-crc";
    case DiscardReason::UnknownType:
        return "unknown-type";
    case DiscardReason::ForeignSender:
        return "foreign-sender";
    case DiscardReason::SlotNotRequested:
        return "slot-not-requested";
    case DiscardReason::WrongVersion:
        return "wrong-version";
    case DiscardReason::WrongPayload:
        return "wrong-payload";
    }
    // Reached only by a value that matches no enumerator, such as a byte cast to the type.
    return "unknown";
}

std::string_view discardReasonPhrase(DiscardReason reason) {
    switch (reason) {
    case DiscardReason::BadSize:
        return "too short";
    case DiscardReason::WrongMagic:
        return "wrong magic";
    case DiscardReason::WrongLength:
        return "length mismatch";
    case DiscardReason::BadCrc:
        return "bad CRC";
    case DiscardReason::UnknownType:
        return "unknown type";
    case DiscardReason::ForeignSender:
        return "foreign sender";
    case DiscardReason::SlotNotRequested:
        return "slot not requested";
    case DiscardReason::WrongVersion:
        return "wrong version";
    case DiscardReason::WrongPayload:
        return "wrong payload length for its type";
    }
    // Same fallback as in discardReasonName, but with different text.
    return "?";
}

} // namespace nem
