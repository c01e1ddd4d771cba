// Menu item 5, relative-indexed addressing, through the scripted device: the screen cell by cell
// while B, X and D are typed, the marks and the three-input adder for each set of codes, the
// colours after the start-up attribute is restored, and the key after the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "tests/support/demo_run.h"
#include "tests/support/demo_screens.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_expectations.h"

namespace {

// The two tables the screen shows: the base registers and the index registers.
TableDigits base_of(const WaitMoment& moment) {
    return table_digits(moment.registers);
}
TableDigits index_of(const WaitMoment& moment) {
    return table_digits(moment.memory, 8);
}

ScreenPicture entry_of(const WaitMoment& moment) {
    return relative_indexed_entry(base_of(moment), index_of(moment));
}

ScreenPicture result_of(const WaitMoment& moment, const std::string& b, const std::string& x,
                        const std::string& d, int background = 0) {
    return relative_indexed_result(base_of(moment), index_of(moment), b, x, d, background);
}

// The digits of one of the panel's input columns, top to bottom.
std::string column_digits(const ScreenModel& screen, int column, int first_row, int last_row) {
    std::string digits;
    for (int row = first_row; row <= last_row; ++row)
        digits += window_text(screen, column, row, 1);
    return digits;
}

TEST(RelativeIndexedDemo, ScreenPromptsAndCursorWhileTheCodesAreTyped) {
    DemoRun demo(5, 3);
    int first = demo.next_wait();
    demo.code("010");
    int x_first = demo.next_wait();
    demo.type(ch('1'));
    demo.type(Esc);  // ignored inside the field
    demo.type(ch('1'));
    demo.type(ch('0'));
    demo.type(Enter);
    int d_first = demo.next_wait();
    demo.code("001");
    int result = demo.next_wait();
    demo.finish();

    const WaitMoment& start = demo.at(first);
    EXPECT_TRUE(window_shows_only(entry_of(start), start.screen));

    // The X prompt ends in the window's last column; nothing scrolls, nothing else moves.
    const ScreenModel& x_screen = demo.at(x_first).screen;
    EXPECT_TRUE(window_shows_only(
        relative_indexed_index_entry(base_of(start), index_of(start), "010"), x_screen));
    EXPECT_EQ(window_text(x_screen, 77, 6, 2), "X ");
    EXPECT_EQ(window_colours(x_screen, 78, 6), colours(12, 0));
    for (int row = 1; row <= 22; ++row) {
        if (row == 6) continue;
        EXPECT_EQ(window_text(x_screen, 1, row, 78), window_text(start.screen, 1, row, 78))
            << "row " << row;
    }

    EXPECT_TRUE(window_shows_only(
        relative_indexed_displacement_entry(base_of(start), index_of(start), "010", "110"),
        demo.at(d_first).screen));
    EXPECT_EQ(window_text(demo.at(d_first).screen, 74, 6, 5), "     ")
        << "the tail of the X prompt is wiped";

    expect_cursors(demo, 6,
                   {{first, true, 34},
                    {first + 3, false, 0},
                    {x_first, true, 40},
                    {x_first + 1, true, 41},
                    {x_first + 2, true, 41},
                    {x_first + 3, true, 42},
                    {x_first + 4, false, 0},
                    {d_first, true, 46},
                    {d_first + 2, true, 48},
                    {d_first + 3, false, 0},
                    {result, false, 0}});
    // The Esc changed nothing.
    EXPECT_EQ(window_picture(demo.at(x_first + 2).screen),
              window_picture(demo.at(x_first + 1).screen));

    const WaitMoment& end = demo.at(result);
    EXPECT_TRUE(window_shows_only(result_of(end, "010", "110", "001"), end.screen));
    EXPECT_EQ(digits_of(end.codes[2]), "110");
}

struct MarksCase {
    const char* b;
    const char* x;
    const char* d;
};

TEST(RelativeIndexedDemo, MarksAndAdderShowTheAddressedRows) {
    const MarksCase cases[] = {
        {"011", "011", "101"},  // the same row in both tables
        {"000", "111", "000"},  // first base row, last index row
        {"111", "000", "111"},
        {"101", "010", "011"},
    };
    std::uint32_t seed = 20;
    for (const MarksCase& c : cases) {
        SCOPED_TRACE(std::string("B ") + c.b + ", X " + c.x + ", D " + c.d);
        DemoRun demo(5, ++seed);
        demo.code(c.b);
        demo.code(c.x);
        demo.code(c.d);
        int result = demo.next_wait();
        demo.finish();

        const WaitMoment& end = demo.at(result);
        const ScreenModel& s = end.screen;
        EXPECT_TRUE(window_shows_only(result_of(end, c.b, c.x, c.d), s));

        int yb = value_of_digits(c.b) + 14, yx = value_of_digits(c.x) + 14;
        // The panel's columns are the marked rows' data digits and the typed D.
        EXPECT_EQ(column_digits(s, 63, 9, 12), window_text(s, 19, yb, 4));
        EXPECT_EQ(column_digits(s, 67, 9, 12), window_text(s, 46, yx, 4));
        EXPECT_EQ(column_digits(s, 71, 10, 12), c.d);
        EXPECT_EQ(window_text(s, 34, 6, 3), c.b);
        EXPECT_EQ(window_text(s, 40, 6, 3), c.x);
        EXPECT_EQ(window_text(s, 46, 6, 3), c.d);
        int sum = value_of_digits(window_text(s, 19, yb, 4)) +
                  value_of_digits(window_text(s, 46, yx, 4)) + value_of_digits(c.d);
        EXPECT_EQ(digits_of(end.sum[1]), binary_digits(sum, 6));
        EXPECT_EQ(window_text(s, 62, 17, 12), spaced(binary_digits(sum, 6)));

        // The letters as bytes: Latin A, B, X, I, D; Cyrillic А above the base column.
        EXPECT_EQ(window_text(s, 28, yb, 2), "\x41\xA1") << "Latin A in \"Aб \"";
        EXPECT_EQ(window_text(s, 5, yb, 1), "\x42");
        EXPECT_EQ(window_text(s, 32, yx, 1), "\x58");
        EXPECT_EQ(window_text(s, 55, yx, 1), "\x49");
        EXPECT_EQ(window_text(s, 62, 7, 11), "\x20\x80\xA1\x20\x20\x49\x20\x20\x20\x44\x20")
            << "Cyrillic А in \" Аб  I   D \"";
        if (yb == yx) {
            // Base marks end at column 30, index marks begin at 32: column 31 stays blank.
            EXPECT_EQ(window_text(s, 26, yb, 8), "\xB3>\x41\xA1  X>");
        }
        EXPECT_EQ(s.attribute, colours(7, 0)) << "the adder ends in the start-up attribute";
    }
}

TEST(RelativeIndexedDemo, ColoursAfterRestoreFollowTheStartUpAttribute) {
    // Light grey on black, the console's own start-up attribute; and light grey on blue.
    for (int startup_background : {0, 1}) {
        SCOPED_TRACE(startup_background);
        TextAttribute startup = colours(7, startup_background);
        DemoRun demo(5, 5, startup);
        demo.code("100");
        demo.code("001");
        demo.code("111");
        int result = demo.next_wait();
        demo.finish();
        const WaitMoment& end = demo.at(result);
        EXPECT_TRUE(
            window_shows_only(result_of(end, "100", "001", "111", startup_background), end.screen));
        EXPECT_EQ(end.screen.attribute, startup);
    }
}

TEST(RelativeIndexedDemo, EscAfterTheResultReturnsToTheMenuAnyOtherKeyRepeats) {
    expect_keys_after_result(
        {.item = 5,
         .seed = 9,
         .codes = {"001", "010", "100"},
         .entry_screen = entry_of,
         .field_column = 34,
         .field_row = 6,
         .expect_refilled =
             [](const WaitMoment& result, const WaitMoment& next) {
                 EXPECT_TRUE(rows_differ(result.registers, next.registers) ||
                             rows_differ(result.memory, next.memory, 8));
             }},
        {{"Esc", Esc},
         {"Enter", Enter},
         {"digit", ch('1')},
         {"Down", Down},
         // Alt+N: an extended key whose second code, 49, is the code of the digit 1.
         {"Alt+N", extended_key(49)}});
}

}  // namespace
