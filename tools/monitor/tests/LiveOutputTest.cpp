// How live mode writes its frames: redrawn in place on a terminal, appended as plain lines or as
// JSON lines otherwise.

#include "LiveOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nem;

namespace {

const ServerAddress kServer{0x7F000001, 26760};

LiveFrame frameOf(std::size_t slots, double elapsed = 2.0) {
    LiveFrame frame;
    frame.elapsed = elapsed;
    frame.serverAnswered = true;
    for (std::uint8_t slot = 0; slot < slots; ++slot) {
        LiveSlot row;
        row.slot = slot;
        row.reporting = true;
        row.link.received = 100;
        frame.slots.push_back(row);
    }
    return frame;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// One frame on a terminal: how many slots it shows, whether something else was written below
// the table before it, and how many lines it must move up to draw over the frame before.
struct RedrawStep {
    std::size_t slots;
    bool lineWrittenBelow;
    std::size_t linesUp; // 0: drawn where the cursor is
};

struct RedrawCase {
    const char* name;
    std::vector<RedrawStep> steps;
};

[[maybe_unused]] void PrintTo(const RedrawCase& row, std::ostream* out) {
    *out << row.name;
}

class LiveRedraw : public testing::TestWithParam<RedrawCase> {};

TEST_P(LiveRedraw, EachFrameDrawnOverTheLastAndWhatItLeftCleared) {
    constexpr std::size_t kWidth = 80;
    LiveOutput output(LiveForm::Terminal, kServer);
    EXPECT_EQ(output.opening(), "");
    for (const RedrawStep& step : GetParam().steps) {
        if (step.lineWrittenBelow)
            output.lineWrittenBelow();
        std::string text = output.frame(frameOf(step.slots), kWidth);
        const std::string up = step.linesUp ? "\033[" + std::to_string(step.linesUp) + 'F' : "";
        ASSERT_EQ(text.substr(0, up.size()), up) << text;
        ASSERT_TRUE(text.ends_with("\033[J")) << text;
        text = text.substr(up.size(), text.size() - up.size() - 3);
        // The header, a line per slot, the discards: each erased first, none wider than the
        // terminal.
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_EQ(lines.size(), step.slots + 2) << text;
        EXPECT_EQ(lines[0], "\033[K" + liveTableHeader(kWidth));
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.starts_with("\033[K")) << line;
            EXPECT_LE(line.size() - 3, kWidth) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiveRedraw,
    testing::Values(RedrawCase{"FirstFrameWhereTheCursorIs", {{1, false, 0}}},
                    RedrawCase{"NextFrameOverTheLast", {{1, false, 0}, {1, false, 3}}},
                    RedrawCase{"UpByTheLinesTheLastFrameTook",
                               {{2, false, 0}, {1, false, 4}, {3, false, 3}, {3, false, 5}}},
                    RedrawCase{"AMessageBelowTheTableIsLeftStanding",
                               {{1, false, 0}, {1, true, 0}, {1, false, 3}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LiveOutput, PlainFramesAppendedWithTheirMomentUnderOneHeader) {
    LiveOutput output(LiveForm::Plain, kServer);
    EXPECT_EQ(output.opening(), liveTableHeader() + '\n');
    const LiveFrame frame = frameOf(2, 3.0);
    std::string expected = "at 3.0 s\n";
    for (const std::string& line : liveTableLines(frame))
        expected += line + '\n';
    EXPECT_EQ(output.frame(frame), expected);
    // No escape sequences, and the next frame is appended the same way.
    EXPECT_EQ(output.frame(frame), expected);
}

TEST(LiveOutput, JsonFramesOneObjectALine) {
    LiveOutput output(LiveForm::Json, kServer);
    EXPECT_EQ(output.opening(), "");
    const LiveFrame frame = frameOf(1);
    EXPECT_EQ(output.frame(frame), liveJsonLine(frame, kServer) + '\n');
    EXPECT_EQ(output.frame(frame), liveJsonLine(frame, kServer) + '\n');
}

} // namespace
