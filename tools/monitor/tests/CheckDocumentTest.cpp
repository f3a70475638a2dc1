// Every check the monitor runs is explained in the protocol reference, under a heading of its own
// name, which is where its failing reason sends the reader ("docs/protocol.md#reportssequence").

#include "CheckCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

using namespace nem;

namespace {

std::string protocolDocument() {
    std::ifstream file(NEM_PROTOCOL_DOCUMENT);
    EXPECT_TRUE(file.good()) << NEM_PROTOCOL_DOCUMENT;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The check's section, from its heading to the next heading; empty when there is none.
std::string sectionOf(const std::string& document, std::string_view check) {
    const std::string heading = "\n### " + std::string(check) + "\n";
    const std::size_t at = document.find(heading);
    if (at == std::string::npos)
        return {};
    const std::size_t next = document.find("\n#", at + heading.size());
    return document.substr(at, next - at);
}

// The text from the label to the next labelled line of the section, or to its end.
std::string labelledText(const std::string& section, const std::string& label) {
    const std::size_t at = section.find('\n' + label);
    if (at == std::string::npos)
        return {};
    std::size_t end = section.size();
    for (const char* next : {"\nVerifies:", "\nRests on:", "\nTo fix:"})
        end = std::min(end, section.find(next, at + 1));
    return section.substr(at + 1, end - at - 1);
}

TEST(CheckDocument, EveryCheckHasASectionWithHowToFixIt) {
    const std::string document = protocolDocument();
    for (const CheckDefinition& check : checkCatalogue()) {
        const std::string section = sectionOf(document, check.name);
        if (section.empty()) {
            ADD_FAILURE() << "docs/protocol.md has no heading \"### " << check.name << "\"";
            continue;
        }
        EXPECT_NE(section.find("Verifies:"), std::string::npos) << check.name;
        EXPECT_NE(section.find("To fix:"), std::string::npos) << check.name;
    }
}

// The evidence a check rests on names the checks that own it; a renamed or mistyped one would
// send a server author to a section that does not exist.
TEST(CheckDocument, EveryCheckSaysWhatItRestsOnNamingOnlyOtherChecks) {
    const std::string document = protocolDocument();
    for (const CheckDefinition& check : checkCatalogue()) {
        const std::string section = sectionOf(document, check.name);
        const std::string restsOn = labelledText(section, "Rests on:");
        if (restsOn.empty()) {
            ADD_FAILURE() << check.name << " has no \"Rests on:\" line";
            continue;
        }
        EXPECT_EQ(section.find("\nRests on:", section.find("\nRests on:") + 1), std::string::npos)
            << check.name << " says twice what it rests on";
        // Every `a.b` in the line is a check, and not the check itself.
        for (std::size_t open = restsOn.find('`'); open != std::string::npos;
             open = restsOn.find('`', open + 1)) {
            const std::size_t close = restsOn.find('`', open + 1);
            ASSERT_NE(close, std::string::npos) << restsOn;
            const std::string quoted = restsOn.substr(open + 1, close - open - 1);
            open = close;
            if (quoted.find('.') == std::string::npos)
                continue;
            EXPECT_NE(findCheck(quoted), nullptr) << check.name << " rests on unknown " << quoted;
            EXPECT_NE(quoted, check.name) << check.name << " rests on itself";
        }
    }
}

} // namespace
