#pragma once
// The rules of OptionValues.h as CLI11 validators, for nem-sim and nem-monitor.

#include "OptionValues.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace nem {

// Refuses an empty value of every option the app has declared that takes one, before the
// option's own checks and callbacks see it. Called once all options are declared.
void refuseEmptyValues(CLI::App& app);

// argv with each "--NAME=" split into "--NAME" and an empty value, which refuseEmptyValues() then
// refuses in its words; CLI11 would take "--NAME=" for a value left out.
class EmptyValuesApart {
public:
    EmptyValuesApart(int argc, const char* const* argv);
    EmptyValuesApart(const EmptyValuesApart&) = delete; // the pointers lead into its own strings
    EmptyValuesApart& operator=(const EmptyValuesApart&) = delete;
    int argc() const { return static_cast<int>(pointers.size()); }
    const char* const* argv() const { return pointers.data(); }

private:
    std::vector<std::string> arguments;
    std::vector<const char*> pointers; // into `arguments`
};

// A number within the range; CLI11 puts the option's name before the reason.
CLI::Validator withinRange(const NumberRange& range);

} // namespace nem
