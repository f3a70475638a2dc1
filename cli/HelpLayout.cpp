#include "HelpLayout.h"

#include "NemVersion.h"
#include "ProtocolConstants.h"

#include <algorithm>
#include <vector>

namespace nem {

namespace {

// The description's words in lines of at most `width` characters; a longer word has a line of
// its own.
std::vector<std::string> flowed(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \n", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line += word;
        at = end;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

std::string helpUsageLine(std::string_view program) {
    return "Usage: " + std::string(program) + " [OPTION]...";
}

std::string helpVersionLine(std::string_view program) {
    return std::string(program) + ' ' + kNemVersion;
}

std::string helpOptionNames(std::string_view shortName, std::string_view longName,
                            std::string_view valueName) {
    std::string names = "  ";
    if (shortName.empty())
        names += "    ";
    else
        names += '-' + std::string(shortName) + (longName.empty() ? "" : ", ");
    if (!longName.empty())
        names += "--" + std::string(longName);
    if (!valueName.empty())
        names += (longName.empty() ? ' ' : '=') + std::string(valueName);
    return names;
}

std::string helpEntry(std::string_view names, std::string_view description) {
    std::string text(names);
    const std::vector<std::string> lines =
        flowed(description, kHelpLineWidth - kHelpDescriptionColumn);
    const std::string indent(kHelpDescriptionColumn, ' ');
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0 || text.size() + kHelpMinimumGap > kHelpDescriptionColumn)
            text += '\n' + indent;
        else
            text.resize(kHelpDescriptionColumn, ' ');
        text += lines[index];
    }
    return text + '\n';
}

std::string helpServerDescription(std::string_view purpose, std::string_view hosts) {
    const std::string port = std::to_string(kDefaultServerPort);
    return "the server to " + std::string(purpose) + ": " + std::string(hosts) +
           ", then :PORT (default 127.0.0.1:" + port + "; port " + port + " if left out)";
}

} // namespace nem
