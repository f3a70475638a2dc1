#pragma once
// The help every program of the project prints, after ls, ping and git: "Usage: PROGRAM
// [OPTION]...", a one-line description, the options in two columns, then notes. Plain C++, so
// that the window's Qt parser and the tools' CLI11 lay their help out by the same rules.

#include <cstddef>
#include <string>
#include <string_view>

namespace nem {

inline constexpr std::size_t kHelpLineWidth = 80;         // columns: every line shows whole
inline constexpr std::size_t kHelpDescriptionColumn = 30; // columns before a description
inline constexpr std::size_t kHelpMinimumGap = 2; // spaces after the names; help2man needs two

// The words of the options every program has, as GNU's programs say them.
inline constexpr std::string_view kHelpOptionDescription = "print this help and exit";
inline constexpr std::string_view kVersionOptionDescription = "print version information and exit";

// "Usage: nem-sim [OPTION]...", without a line break.
std::string helpUsageLine(std::string_view program);

// What --version prints, without a line break: "nem-sim 1.0.1.1".
std::string helpVersionLine(std::string_view program);

// The first column of an option, names without their dashes: "  -s, --server=HOST[:PORT]", or
// "      --start" without a short name, so that every long name starts in the same column.
std::string helpOptionNames(std::string_view shortName, std::string_view longName,
                            std::string_view valueName);

// One item in two columns, each line ending in a line break: the names, then the description
// flowed into the second column up to the line width (from the next line when the names leave
// no gap). Line breaks in the description count as spaces.
std::string helpEntry(std::string_view names, std::string_view description);

// What --server takes in the programs that talk to a server: the host as `hosts` says, the port
// after a colon, and the defaults. `purpose` completes "the server to ...".
std::string helpServerDescription(std::string_view purpose, std::string_view hosts);

} // namespace nem
