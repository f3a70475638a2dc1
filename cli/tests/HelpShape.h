#pragma once
// The shape every program's help has, as one table for the programs' own tests: each row names
// what it shows and finds what breaks it in a program's help text.

#include <ostream>
#include <string>
#include <vector>

namespace nem {

struct HelpShapeRow {
    const char* name;
    // What in `help` breaks the row, or "" when the help of `program` has its shape.
    std::string (*problem)(const std::string& help, const std::string& program);

    friend void PrintTo(const HelpShapeRow& row, std::ostream* out) { *out << row.name; }
};

// Usage line, one-line description, the options' heading, --help and --version in GNU's words,
// and every option's description in the second column, lower-case, without a full stop.
std::vector<HelpShapeRow> helpShapeRows();

// For INSTANTIATE_TEST_SUITE_P: each row's test is named after the row.
struct HelpShapeRowName {
    template <class Info> std::string operator()(const Info& info) const { return info.param.name; }
};

} // namespace nem
