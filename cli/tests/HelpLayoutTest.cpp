// The help layout's rules: names in the first column, descriptions flowed into the second.

#include "HelpLayout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace nem;

namespace {

// Each row's test is named after the row.
struct RowName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

struct NamesRow {
    const char* name;
    const char* shortName;
    const char* longName;
    const char* valueName;
    const char* expected;

    friend void PrintTo(const NamesRow& row, std::ostream* out) { *out << row.name; }
};

class HelpOptionNames : public ::testing::TestWithParam<NamesRow> {};

TEST_P(HelpOptionNames, AreWrittenAsGnuProgramsWriteThem) {
    const NamesRow& row = GetParam();
    EXPECT_EQ(helpOptionNames(row.shortName, row.longName, row.valueName), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, HelpOptionNames,
    ::testing::Values(NamesRow{"ShortAndLong", "h", "help", "", "  -h, --help"},
                      NamesRow{"ValueAfterAnEqualsSign", "s", "server", "HOST[:PORT]",
                               "  -s, --server=HOST[:PORT]"},
                      NamesRow{"LongAloneInTheLongNamesColumn", "", "start", "", "      --start"},
                      NamesRow{"LongAloneWithAValue", "", "slot", "N=MODEL",
                               "      --slot=N=MODEL"},
                      NamesRow{"ShortAloneWithAValueAfterASpace", "x", "", "N", "  -x N"}),
    RowName{});

struct EntryRow {
    const char* name;
    std::string names;
    std::string description;
    std::string expected;

    friend void PrintTo(const EntryRow& row, std::ostream* out) { *out << row.name; }
};

class HelpEntry : public ::testing::TestWithParam<EntryRow> {};

TEST_P(HelpEntry, PutsTheDescriptionInTheSecondColumn) {
    const EntryRow& row = GetParam();
    EXPECT_EQ(helpEntry(row.names, row.description), row.expected);
}

const std::string column(30, ' ');

INSTANTIATE_TEST_SUITE_P(
    Layout, HelpEntry,
    ::testing::Values(
        EntryRow{"BesideTheNames", "  -h, --help", "print this help and exit",
                 "  -h, --help                  print this help and exit\n"},
        EntryRow{"TwoSpacesLeftStillBeside", std::string(28, 'n'), "text",
                 std::string(28, 'n') + "  text\n"},
        EntryRow{"OneSpaceLeftGoesBelow", std::string(29, 'n'), "text",
                 std::string(29, 'n') + "\n" + column + "text\n"},
        EntryRow{"NoDescriptionNoPadding", "      --loop", "", "      --loop\n"},
        EntryRow{"LineBreaksAreSpaces", "  drop", "report\nnot   sent",
                 "  drop" + std::string(24, ' ') + "report not sent\n"},
        EntryRow{"FullSecondColumnStaysOnOneLine", "  -a", std::string(50, 'w'),
                 "  -a" + std::string(26, ' ') + std::string(50, 'w') + "\n"},
        EntryRow{"WordWiderThanTheColumnHasALineOfItsOwn", "  -a", "x " + std::string(51, 'w'),
                 "  -a" + std::string(26, ' ') + "x\n" + column + std::string(51, 'w') + "\n"}),
    RowName{});

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Against the rules themselves over descriptions of every length: nothing lost or reordered,
// nothing past 80 columns, and no line ended before a word that would have fitted on it.
TEST(HelpEntryFlow, KeepsEveryWordAndFillsEachLineGreedily) {
    const std::string words = "a bb ccc dddd eeeee ffffff ggggggg hhhhhhhh iiiiiiiii jjjjjjjjjj ";
    std::string description;
    for (int round = 0; round < 12; ++round) {
        description += words.substr(0, static_cast<std::size_t>(round * 5 % 60 + 3));
        const std::string entry = helpEntry("  -x, --example=VALUE", description);
        std::istringstream stream(entry);
        std::vector<std::string> lines;
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        std::string text;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::string& line = lines[index];
            EXPECT_LE(line.size(), 80u) << line;
            ASSERT_GT(line.size(), 30u) << line;
            if (index > 0) {
                EXPECT_EQ(line.substr(0, 30), column) << line;
            }
            EXPECT_NE(line[30], ' ') << line;
            if (index + 1 < lines.size()) {
                const std::string next = wordsOf(lines[index + 1].substr(30)).front();
                EXPECT_GT(line.size() + 1 + next.size(), 80u) << "'" << next << "' fits: " << line;
            }
            text += line.substr(30) + ' ';
        }
        EXPECT_EQ(wordsOf(text), wordsOf(description)) << entry;
    }
}

TEST(HelpServerDescription, NamesTheDefaultServerAndPort) {
    EXPECT_EQ(helpServerDescription("watch", "an IPv4 address"),
              "the server to watch: an IPv4 address, then :PORT (default 127.0.0.1:26760; port "
              "26760 if left out)");
}

} // namespace
