#include "PageCommand.h"

#include "Messages.h"

#include <nlohmann/json.hpp>

namespace nem {

namespace {

constexpr std::string_view kVocabulary =
    "the page may send {\"type\":\"check\"}, {\"type\":\"guide\",\"slot\":0 to 3}, "
    "{\"type\":\"guide-repeat\"} or {\"type\":\"guide-stop\"}";

RefusedCommand refused(const std::string& what) {
    return {what + ": " + std::string(kVocabulary)};
}

} // namespace

PageCommand readPageCommand(std::string_view text) {
    const nlohmann::json command = nlohmann::json::parse(text, nullptr, false);
    if (command.is_discarded() || !command.is_object())
        return refused("not a JSON object");
    const auto type = command.find("type");
    if (type == command.end() || !type->is_string())
        return refused("no \"type\" text");
    const std::string& name = type->get_ref<const std::string&>();
    // Each command has its keys and no other, so that nothing unread rides along.
    const std::size_t keys = name == "guide" ? 2 : 1;
    if (command.size() != keys)
        return refused("\"" + name.substr(0, 32) + "\" with " + std::to_string(command.size()) +
                       " keys, " + std::to_string(keys) + " expected");
    if (name == "check")
        return RunChecksCommand{};
    if (name == "guide-repeat")
        return RepeatGuideStepCommand{};
    if (name == "guide-stop")
        return StopGuideCommand{};
    if (name != "guide")
        return refused("an unknown type \"" + name.substr(0, 32) + "\"");
    const auto slot = command.find("slot");
    if (slot == command.end() || !slot->is_number_integer() || slot->get<std::int64_t>() < 0 ||
        slot->get<std::int64_t>() >= std::int64_t{kSlotCount})
        return refused("a guide without a slot 0 to 3");
    return StartGuideCommand{static_cast<std::uint8_t>(slot->get<std::int64_t>())};
}

std::string refusalMessage(const std::string& reason) {
    return nlohmann::ordered_json{{"type", "refused"}, {"reason", reason}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace nem
