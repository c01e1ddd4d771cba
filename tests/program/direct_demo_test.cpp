// Menu item 1, direct addressing, through the scripted device: the screen cell by cell, the
// result for each code, and the key after the result.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

TEST(DirectDemo, ScreenWhileTheCodeIsTyped) {
    DemoRun demo(1);
    int entry = demo.next_wait();  // the entry field waits for the first digit
    demo.finish();
    const WaitMoment& start = demo.at(entry);
    EXPECT_TRUE(demo_shows(1, "entry", start));
    EXPECT_EQ(window_bytes(67, 7, 1, start.screen), "\x80");  // the capital of "Ак" is Cyrillic А
    EXPECT_TRUE(start.screen.cursor_visible);
    EXPECT_EQ(cursor_window_column(start.screen), 34);
    EXPECT_EQ(cursor_window_row(start.screen), 7);
}

class DirectResult : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectResult, MarksTheAddressedCell) {
    const std::string code = GetParam();
    DemoRun demo(1);
    demo.code(code);
    int result = demo.next_wait();  // the key that ends the repetition
    demo.finish();

    const WaitMoment& end = demo.at(result);
    int y = value_of_digits(code) + 14;
    EXPECT_TRUE(demo_shows(1, "result", end, {{"code", code}}));
    // Both capitals of "Aисп = Aк = " are the Latin A.
    EXPECT_EQ(window_bytes(13, y, 1, end.screen), "A");
    EXPECT_EQ(window_bytes(20, y, 1, end.screen), "A");
    EXPECT_EQ(digits_of(end.codes[1]), code);
    EXPECT_FALSE(end.screen.cursor_visible);
    EXPECT_TRUE(end.repeat);
}

INSTANTIATE_TEST_SUITE_P(Codes, DirectResult, ::testing::Values("000", "111", "101", "010"));

}  // namespace
