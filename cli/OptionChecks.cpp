#include "OptionChecks.h"

#include <string>
#include <string_view>
#include <variant>

namespace nem {

void refuseEmptyValues(CLI::App& app) {
    for (CLI::Option* option : app.get_options()) {
        if (option->get_type_size_max() == 0)
            continue; // a flag
        const std::string valueName = option->get_type_name();
        // A transform runs before the checks and callbacks declared earlier.
        option->transform(CLI::Validator(
            [valueName](std::string& value) -> std::string {
                return value.empty() ? emptyValueReason(valueName) : std::string();
            },
            ""));
    }
}

EmptyValuesApart::EmptyValuesApart(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool emptyJoined = i > 0 && argument.size() > 3 && argument.starts_with("--") &&
                                 argument.find('=') == argument.size() - 1;
        arguments.emplace_back(emptyJoined ? argument.substr(0, argument.size() - 1) : argument);
        if (emptyJoined)
            arguments.emplace_back();
    }
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
}

CLI::Validator withinRange(const NumberRange& range) {
    return CLI::Validator(
        [range](std::string& text) -> std::string {
            const auto read = readNumberInRange(text, range);
            const auto* why = std::get_if<std::string>(&read);
            return why == nullptr ? std::string() : *why;
        },
        "");
}

} // namespace nem
