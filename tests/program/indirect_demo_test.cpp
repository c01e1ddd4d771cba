// Menu item 2, indirect register addressing, on the scripted terminal: the marks of the register
// row and of the memory row, and the upper memory rows' own bits. What every demonstration does
// alike is in each_demo_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

// The result for `code` with the tables that `moment` holds, on its screen.
testing::AssertionResult shows_result(const WaitMoment& moment, const std::string& code) {
    return demo_shows(2, "result", moment, {{"code", code}});
}

// The one window row among `first`..`last` that holds `text` at `column`, or 0.
int row_holding(const ScreenModel& screen, std::string_view text, int column, int first, int last) {
    int found = 0;
    for (int row = first; row <= last; ++row)
        if (window_bytes(column, row, int(text.size()), screen) == text) {
            if (found != 0) return 0;
            found = row;
        }
    return found;
}

// What the result says read from the screen alone: the typed code, the marked register's yellow
// digits, the memory row they name, and the operand repeated beside the table.
void expect_result_agrees_with_itself(const ScreenModel& screen) {
    std::string typed = window_bytes(34, 7, 3, screen);
    EXPECT_TRUE(window_span_has(34, 7, 3, colours(15, 5), screen));
    int y1 = row_holding(screen, "Aк >>"_cp, 3, 1, 22);
    ASSERT_EQ(y1, value_of_digits(typed) + 14) << window_picture(screen);
    EXPECT_EQ(window_bytes(12, y1, 3, screen), typed);
    EXPECT_TRUE(window_span_has(12, y1, 3, colours(14, 0), screen));
    std::string contents = window_bytes(21, y1, 4, screen);
    EXPECT_TRUE(window_span_has(21, y1, 4, colours(14, 0), screen));

    int y2 = row_holding(screen, "операнд <"_cp, 45, 1, 22);
    ASSERT_EQ(y2, value_of_digits(contents) + 6) << window_picture(screen);
    EXPECT_EQ(window_bytes(58, y2, 4, screen), contents);
    EXPECT_TRUE(window_span_has(58, y2, 4, colours(14, 0), screen));
    EXPECT_TRUE(window_span_has(68, y2, 4, colours(14, 0), screen));
    EXPECT_EQ(window_bytes(45, y2 + 1, 2, screen), "= ");
    EXPECT_EQ(window_bytes(47, y2 + 1, 4, screen), window_bytes(68, y2, 4, screen));
    // Exactly one memory row and one register row are yellow.
    int yellow_memory_rows = 0, yellow_register_rows = 0;
    for (int row = 6; row <= 21; ++row)
        yellow_memory_rows += window_span_has(68, row, 4, colours(14, 0), screen);
    for (int row = 14; row <= 21; ++row)
        yellow_register_rows += window_span_has(21, row, 4, colours(14, 0), screen);
    EXPECT_EQ(yellow_memory_rows, 1);
    EXPECT_EQ(yellow_register_rows, 1);
}

TEST(IndirectDemo, RegisterAddressMarksItsRow) {
    const std::pair<std::string, int> cases[] = {{"000", 14}, {"111", 21}, {"010", 16}};
    for (const auto& [code, row] : cases) {
        SCOPED_TRACE(code);
        DemoRun demo(2);
        demo.code(code);
        int result = demo.next_wait();
        demo.finish();
        const WaitMoment& end = demo.at(result);
        EXPECT_EQ(window_bytes(3, row, 5, end.screen), "Aк >>"_cp);
        EXPECT_EQ(window_bytes(30, row, 8, end.screen), ">> Aисп "_cp);
        EXPECT_TRUE(shows_result(end, code));
        expect_result_agrees_with_itself(end.screen);
        EXPECT_FALSE(end.screen.cursor_visible);
        EXPECT_TRUE(end.machine.RepeatDemo);
    }
}

// Register contents 0000 name the first memory row, beside the stretch of row 7 that the result
// blanks; 1111 the last, whose "= " line is the window's last row. Nothing may scroll.
TEST(IndirectDemo, OperandBesideTheFirstAndTheLastMemoryRow) {
    struct Case {
        std::string code;
        std::string contents;
        int operand_row;
    };
    const Case cases[] = {
        {"010", "0000", 6}, {"110", "1111", 21}, {"000", "1111", 21}, {"111", "0000", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " " + c.contents);
        DemoRun demo(2);
        int entry = demo.next_wait();
        demo.code(c.code);
        int result = demo.next_wait();
        // Once the screen routine has filled and drawn the tables, the addressed register is
        // given the contents under test; the result reads them from the table.
        demo.at_each_wait = [&](int wait) {
            if (wait == entry)
                RegisterFile[std::size_t(value_of_digits(c.code) + 1)] = bits_of<4>(c.contents);
        };
        demo.finish();
        const WaitMoment& end = demo.at(result);
        const ScreenModel& s = end.screen;
        int y2 = c.operand_row;
        EXPECT_EQ(window_bytes(45, y2, 9, s), "операнд <"_cp);
        EXPECT_EQ(window_bytes(77, y2, 2, s), "< "_cp);
        EXPECT_EQ(
            window_bytes(45, y2 + 1, 6, s),
            "= " +
                digits_of(end.machine.MemoryCells[std::size_t(value_of_digits(c.contents) + 1)]));
        EXPECT_TRUE(shows_result(end, c.code));
        // Not scrolled: the window's first row is still blank and the title box still below it.
        EXPECT_EQ(window_bytes(1, 1, 78, s), std::string(78, ' '));
        EXPECT_EQ(window_bytes(27, 2, 23, s), "┌─────────────────────┐"_cp);
        EXPECT_EQ(window_bytes(55, 22, 21, s), "└────────┴──────────┘"_cp);
    }
}

// Memory rows 9-16 are bits of their own, no copy of the registers of this repetition or of the
// one before.
TEST(IndirectDemo, TheUpperMemoryRowsAreNoCopyOfTheRegisters) {
    DemoRun demo(2, 4242);  // a fixed seed, so that a failure can be replayed
    int entries[8];
    for (int& entry : entries) {
        entry = demo.next_wait();
        demo.code("101");
        demo.type(Enter);
    }
    demo.finish();
    ASSERT_FALSE(HasFatalFailure());
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE("repetition " + std::to_string(k + 1));
        const WaitMoment& entry = demo.at(entries[k]);
        const WaitMoment& previous = demo.at(entries[k == 0 ? 0 : k - 1]);
        bool unlike_registers = false, unlike_previous_registers = k == 0;
        for (std::size_t i = 1; i <= 8; ++i) {
            unlike_registers |=
                !(entry.machine.MemoryCells[8 + i] == entry.machine.RegisterFile[i]);
            unlike_previous_registers |=
                !(entry.machine.MemoryCells[8 + i] == previous.machine.RegisterFile[i]);
        }
        EXPECT_TRUE(unlike_registers);
        EXPECT_TRUE(unlike_previous_registers);
    }
}

}  // namespace
