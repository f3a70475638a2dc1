// The lines a person types while a live run draws: taken whole as they come, never waited for,
// and the last one kept when the input ends without a line end.

#include "Console.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace nem;

namespace {

class TypedLinesOnAPipe : public testing::Test {
protected:
    TypedLinesOnAPipe() {
        if (::pipe(ends) != 0)
            ADD_FAILURE() << "pipe failed";
    }
    ~TypedLinesOnAPipe() override {
        ::close(ends[0]);
        if (ends[1] >= 0)
            ::close(ends[1]);
    }
    void type(const std::string& text) {
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void endInput() {
        ::close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

using Lines = std::vector<std::string>;

TEST_F(TypedLinesOnAPipe, WholeLinesAsTheyComeWithoutWaiting) {
    TypedLines typed(ends[0]);
    EXPECT_EQ(typed.take(), Lines{}) << "nothing typed: nothing waited for";
    type("r\nsecond\r\nthi");
    EXPECT_EQ(typed.take(), (Lines{"r", "second"}));
    EXPECT_EQ(typed.take(), Lines{});
    type("rd\n\n");
    EXPECT_EQ(typed.take(), (Lines{"third", ""}));
    EXPECT_FALSE(typed.ended());
}

TEST_F(TypedLinesOnAPipe, TheLastLineKeptWhenTheInputEnds) {
    TypedLines typed(ends[0]);
    type("r\nlast");
    endInput();
    EXPECT_EQ(typed.take(), (Lines{"r", "last"}));
    EXPECT_TRUE(typed.ended());
    EXPECT_EQ(typed.take(), Lines{});
}

} // namespace
