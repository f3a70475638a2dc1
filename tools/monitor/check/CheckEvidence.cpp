#include "CheckEvidence.h"

#include "ProtocolNames.h"

namespace nem {

SlotFlags subscribableSlots(const CheckEvidence& evidence) {
    SlotFlags slots{};
    for (std::uint8_t slot = 0; slot < nem::kSlotCount; ++slot) {
        const auto& port = evidence.view.ports[slot];
        // A state the port information does not tell (none, or out of range) is taken from
        // whether the slot reported.
        const bool stateTold = port && nem::hasName(port->slotState);
        slots[slot] =
            evidence.slots[slot] && (stateTold ? port->slotState == SlotState::Connected
                                               : evidence.view.reporting[slot].has_value());
    }
    return slots;
}

std::optional<MacAddress> controllerMac(const ServerView& view, std::uint8_t slot) {
    const auto& port = view.ports[slot];
    if (port && port->slotState == SlotState::Connected)
        return std::to_array(port->macAddress);
    return view.reporting[slot];
}

} // namespace nem
