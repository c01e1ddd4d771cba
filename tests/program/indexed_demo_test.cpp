// Menu item 3, indexed register addressing, on the scripted terminal: the second prompt and
// field, the marks and the adder panel. What every demonstration does alike is in
// each_demo_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

// The result for X and the base address with the registers that `moment` holds, on its screen.
testing::AssertionResult shows_result(const WaitMoment& moment, const std::string& x,
                                      const std::string& base) {
    return demo_shows(3, "result", moment, {{"X", x}, {"base address", base}});
}

// What the result says, read from the screen alone: the marks stand on the row of the typed X,
// the (X) digits are the same three bits in all three places, the panel's Aб is the second field.
void expect_result_agrees_with_itself(const ScreenModel& screen) {
    std::string x = window_bytes(34, 7, 3, screen), base = window_bytes(40, 7, 3, screen);
    EXPECT_TRUE(window_span_has(34, 7, 3, colours(15, 5), screen));
    EXPECT_TRUE(window_span_has(40, 7, 3, colours(15, 5), screen));
    int marked = 0, marks = 0;
    for (int row = 1; row <= 22; ++row)
        if (window_bytes(10, row, 5, screen) == "X >> "_cp) marked = row, ++marks;
    ASSERT_EQ(marks, 1) << window_picture(screen);
    ASSERT_EQ(marked, value_of_digits(x) + 14) << window_picture(screen);
    EXPECT_EQ(window_bytes(36, marked, 9, screen), ">> (X) = "_cp);
    std::string contents = window_bytes(45, marked, 3, screen);
    EXPECT_EQ(window_bytes(27, marked, 3, screen), contents);
    EXPECT_TRUE(window_span_has(27, marked, 3, colours(14, 0), screen));
    EXPECT_EQ(window_bytes(18, marked, 3, screen), x);
    EXPECT_EQ(window_bytes(66, 11, 3, screen), contents);
    EXPECT_EQ(window_bytes(66, 9, 3, screen), base);
    EXPECT_EQ(value_of_digits(window_bytes(65, 13, 4, screen)),
              value_of_digits(base) + value_of_digits(contents));
    int yellow_rows = 0;
    for (int row = 14; row <= 21; ++row)
        yellow_rows += window_span_has(27, row, 3, colours(14, 0), screen);
    EXPECT_EQ(yellow_rows, 1);
}

TEST(IndexedDemo, SecondPromptReplacesTheFirst) {
    DemoRun demo(3);
    demo.code("110");
    int second = demo.next_wait();
    demo.finish();
    const WaitMoment& base_entry = demo.at(second);
    EXPECT_TRUE(demo_shows(3, "second code", base_entry, {{"X", "110"}}));
    EXPECT_TRUE(base_entry.screen.cursor_visible);
    EXPECT_EQ(cursor_window_column(base_entry.screen), 40);
    EXPECT_EQ(cursor_window_row(base_entry.screen), 7);
}

// The marks for the first and the last register, and the panel's sum, carry first. Where the case
// gives register contents, they are put into the addressed register once the screen is drawn (the
// result reads the table); otherwise the random contents stand.
TEST(IndexedDemo, MarksAndAdderPanel) {
    struct Case {
        std::string x;
        std::string base;
        std::string contents;  // empty: the random contents
        int marked_row;
        std::string sum;  // empty: not fixed in advance
    };
    const Case cases[] = {
        {"000", "111", "111", 14, "1110"}, {"111", "000", "000", 21, "0000"},
        {"011", "101", "011", 17, "1000"}, {"100", "010", "100", 18, "0110"},
        {"000", "110", "", 14, ""},        {"111", "011", "", 21, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("X " + c.x + ", Aб " + c.base);
        DemoRun demo(3);
        int entry = demo.next_wait();
        demo.code(c.x);
        demo.code(c.base);
        int result = demo.next_wait();
        demo.at_each_wait = [&](int wait) {
            if (wait == entry && !c.contents.empty())
                IndexRegisters3[std::size_t(value_of_digits(c.x) + 1)] = bits_of<3>(c.contents);
        };
        demo.finish();
        const WaitMoment& end = demo.at(result);
        EXPECT_EQ(window_bytes(10, c.marked_row, 5, end.screen), "X >> "_cp);
        if (!c.sum.empty()) {
            EXPECT_EQ(window_bytes(65, 13, 4, end.screen), c.sum);
        }
        EXPECT_TRUE(shows_result(end, c.x, c.base));
        expect_result_agrees_with_itself(end.screen);
        EXPECT_FALSE(end.screen.cursor_visible);
        EXPECT_TRUE(end.machine.RepeatDemo);
    }
}

}  // namespace
