// Every check the monitor runs is explained in the protocol reference, under a heading of its own
// name, which is where its failing reason sends the reader ("docs/protocol.md#reportssequence").

#include "CheckCatalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace nem;

namespace {

TEST(CheckDocument, EveryCheckHasASectionWithHowToFixIt) {
    std::ifstream file(NEM_PROTOCOL_DOCUMENT);
    ASSERT_TRUE(file.good()) << NEM_PROTOCOL_DOCUMENT;
    std::ostringstream text;
    text << file.rdbuf();
    const std::string document = text.str();
    for (const CheckDefinition& check : checkCatalogue()) {
        const std::string heading = "\n### " + std::string(check.name) + "\n";
        const std::size_t at = document.find(heading);
        if (at == std::string::npos) {
            ADD_FAILURE() << "docs/protocol.md has no heading \"### " << check.name << "\"";
            continue;
        }
        const std::size_t next = document.find("\n#", at + heading.size());
        const std::string section = document.substr(at, next - at);
        EXPECT_NE(section.find("Verifies:"), std::string::npos) << check.name;
        EXPECT_NE(section.find("To fix:"), std::string::npos) << check.name;
    }
}

} // namespace
