#include "HelpShape.h"

#include <cctype>
#include <sstream>

namespace nem {

namespace {

constexpr std::size_t kColumn = 30; // where every description starts, written out independently

std::vector<std::string> linesOf(const std::string& help) {
    std::vector<std::string> lines;
    std::istringstream stream(help);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string lineAt(const std::vector<std::string>& lines, std::size_t index) {
    return index < lines.size() ? lines[index] : "(no line " + std::to_string(index + 1) + ")";
}

std::string expectLine(const std::vector<std::string>& lines, std::size_t index,
                       const std::string& expected) {
    const std::string actual = lineAt(lines, index);
    return actual == expected ? ""
                              : "line " + std::to_string(index + 1) + " is '" + actual +
                                    "', expected '" + expected + "'";
}

std::string expectSomeLine(const std::string& help, const std::string& expected) {
    for (const std::string& line : linesOf(help))
        if (line == expected)
            return "";
    return "no line '" + expected + "' in:\n" + help;
}

// The lines between "Options:" and the blank line that ends them.
std::vector<std::string> optionLines(const std::string& help) {
    const std::vector<std::string> lines = linesOf(help);
    std::vector<std::string> options;
    bool inside = false;
    for (const std::string& line : lines) {
        if (inside && line.empty())
            break;
        if (inside)
            options.push_back(line);
        inside = inside || line == "Options:";
    }
    return options;
}

bool startsAnOption(const std::string& line) {
    return line.rfind("  -", 0) == 0 || line.rfind("      --", 0) == 0;
}

bool continues(const std::string& line) {
    return line.size() > kColumn && line.find_first_not_of(' ') == kColumn;
}

// Each option's whole description, with the option's first line in front for messages.
std::vector<std::pair<std::string, std::string>> descriptions(const std::string& help) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& line : optionLines(help)) {
        if (startsAnOption(line))
            found.emplace_back(line, line.size() > kColumn ? line.substr(kColumn) : "");
        else if (!found.empty() && continues(line))
            found.back().second += (found.back().second.empty() ? "" : " ") + line.substr(kColumn);
    }
    return found;
}

std::string usageLineFirst(const std::string& help, const std::string& program) {
    return expectLine(linesOf(help), 0, "Usage: " + program + " [OPTION]...");
}

std::string oneLineDescription(const std::string& help, const std::string&) {
    const std::vector<std::string> lines = linesOf(help);
    const std::string description = lineAt(lines, 1);
    if (description.empty() || description.front() == ' ' || description.back() != '.')
        return "line 2 is '" + description + "', expected a sentence that describes the program";
    return expectLine(lines, 2, "");
}

std::string optionsHeading(const std::string& help, const std::string&) {
    return expectLine(linesOf(help), 3, "Options:");
}

std::string helpInGnuWords(const std::string& help, const std::string&) {
    return expectSomeLine(help, "  -h, --help                  print this help and exit");
}

std::string versionInGnuWords(const std::string& help, const std::string&) {
    return expectSomeLine(help, "  -V, --version               print version information and exit");
}

std::string fitsEightyColumns(const std::string& help, const std::string&) {
    for (const std::string& line : linesOf(help))
        if (line.size() > 80)
            return "wider than 80 columns: '" + line + "'";
    return "";
}

// Names, at least two spaces, the description from the column; or names alone, their
// description below; every other line goes on in the column.
std::string secondColumn(const std::string& help, const std::string&) {
    const std::vector<std::string> lines = optionLines(help);
    if (lines.empty())
        return "no options under 'Options:'";
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        if (continues(line))
            continue;
        if (!startsAnOption(line))
            return "neither an option nor a description in the column: '" + line + "'";
        const std::size_t gap = line.find("  ", line.find_first_not_of(' '));
        if (gap == std::string::npos) {
            if (index + 1 == lines.size() || !continues(lines[index + 1]))
                return "no description below '" + line + "'";
        } else if (line.find_first_not_of(' ', gap) != kColumn) {
            return "description not in column " + std::to_string(kColumn + 1) + ": '" + line + "'";
        }
    }
    return "";
}

std::string lowerCaseWithoutFullStop(const std::string& help, const std::string&) {
    for (const auto& [option, text] : descriptions(help)) {
        // "UDP port" and "MAC address" are names, "Print" is a capital.
        const bool capital = text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
                             std::islower(static_cast<unsigned char>(text[1]));
        if (text.empty() || capital || text.back() == '.')
            return "'" + text + "' of '" + option +
                   "': expected a lower-case description without a full stop";
    }
    return "";
}

} // namespace

std::vector<HelpShapeRow> helpShapeRows() {
    return {
        {"UsageLineFirst", usageLineFirst},
        {"OneLineDescriptionThenABlankLine", oneLineDescription},
        {"OptionsHeadingAfterIt", optionsHeading},
        {"HelpInGnuWords", helpInGnuWords},
        {"VersionInGnuWords", versionInGnuWords},
        {"EveryLineFitsEightyColumns", fitsEightyColumns},
        {"EveryDescriptionInTheSecondColumn", secondColumn},
        {"DescriptionsLowerCaseWithoutAFullStop", lowerCaseWithoutFullStop},
    };
}

} // namespace nem
