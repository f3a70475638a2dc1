// The check run's progress line on terminals of any width: never as wide as the terminal, so it
// never wraps and a carriage return always takes it back.

#include "ProgressLine.h"

#include <gtest/gtest.h>

using namespace nem;

namespace {

constexpr char kErase[] = "\r\033[K";

const std::string kRunning = "stream, slot subscription, MAC subscription, all-controllers "
                             "subscription, subscription expiry, malformed requests, two clients "
                             "at once";

class ProgressWidths : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ProgressWidths, ErasesTheLineAndStaysShortOfTheLastColumn) {
    const std::size_t columns = GetParam();
    const std::string line = progressLine(kRunning, 11.6, columns);
    ASSERT_EQ(line.rfind(kErase, 0), 0u) << line;
    const std::string shown = line.substr(std::string(kErase).size());
    EXPECT_LT(shown.size(), columns) << shown;
    EXPECT_EQ(shown.find_first_of("\r\n"), std::string::npos) << shown;
    // The time left survives any cut that leaves room for it.
    if (columns > 30) {
        EXPECT_EQ(shown.rfind("checking (about 12 s left): ", 0), 0u) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Monitor, ProgressWidths,
                         ::testing::Values(std::size_t{1}, std::size_t{20}, std::size_t{40},
                                           std::size_t{80}, std::size_t{120}, std::size_t{140}),
                         [](const auto& row) { return std::to_string(row.param) + "Columns"; });

TEST(ProgressLine, WholeWhenItFitsAndMarkedWhereCut) {
    EXPECT_EQ(progressLine("stream", 3.2, 80),
              std::string(kErase) + "checking (about 3 s left): stream");
    const std::string cut = progressLine(kRunning, 3.0, 60);
    EXPECT_EQ(cut.size(), std::string(kErase).size() + 59);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

} // namespace
