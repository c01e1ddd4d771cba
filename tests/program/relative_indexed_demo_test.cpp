// Menu item 5, relative-indexed addressing, on the scripted terminal: the screen cell by cell
// while B, X and D are typed, the marks and the three-input adder for each set of codes, the
// colours after the start-up attribute is restored. What every demonstration does alike is in
// each_demo_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

// The result for B, X and D with the tables that `moment` holds, on its screen.
testing::AssertionResult shows_result(const WaitMoment& moment, const std::string& b,
                                      const std::string& x, const std::string& d,
                                      int startup_background = 0) {
    return demo_shows(5, "result", moment, {{"B", b}, {"X", x}, {"D", d}}, startup_background);
}

// Each digit followed by a blank, as the adder panel writes bits.
std::string spaced(const std::string& digits) {
    std::string text;
    for (char digit : digits)
        text += std::string{digit, ' '};
    return text;
}

// The digits of one of the panel's input columns, top to bottom.
std::string column_digits(const ScreenModel& screen, int column, int first_row, int last_row) {
    std::string digits;
    for (int row = first_row; row <= last_row; ++row)
        digits += window_bytes(column, row, 1, screen);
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
    EXPECT_TRUE(demo_shows(5, "entry", start));

    // The X prompt ends in the window's last column; nothing scrolls, nothing else moves.
    const ScreenModel& x_screen = demo.at(x_first).screen;
    EXPECT_TRUE(demo_shows_on(x_screen, 5, "second code", start, {{"B", "010"}}));
    EXPECT_EQ(window_bytes(77, 6, 2, x_screen), "X ");
    EXPECT_EQ(window_attribute(78, 6, x_screen), colours(12, 0));
    for (int row = 1; row <= 22; ++row) {
        if (row == 6) continue;
        EXPECT_EQ(window_bytes(1, row, 78, x_screen), window_bytes(1, row, 78, start.screen))
            << "row " << row;
    }

    EXPECT_TRUE(demo_shows_on(demo.at(d_first).screen, 5, "third code", start,
                              {{"B", "010"}, {"X", "110"}}));
    EXPECT_EQ(window_bytes(74, 6, 5, demo.at(d_first).screen), "     ")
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
    EXPECT_TRUE(shows_result(end, "010", "110", "001"));
    EXPECT_EQ(digits_of(end.machine.EntryCodes[2]), "110");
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
        EXPECT_TRUE(shows_result(end, c.b, c.x, c.d));

        int yb = value_of_digits(c.b) + 14, yx = value_of_digits(c.x) + 14;
        // The panel's columns are the marked rows' data digits and the typed D.
        EXPECT_EQ(column_digits(s, 63, 9, 12), window_bytes(19, yb, 4, s));
        EXPECT_EQ(column_digits(s, 67, 9, 12), window_bytes(46, yx, 4, s));
        EXPECT_EQ(column_digits(s, 71, 10, 12), c.d);
        EXPECT_EQ(window_bytes(34, 6, 3, s), c.b);
        EXPECT_EQ(window_bytes(40, 6, 3, s), c.x);
        EXPECT_EQ(window_bytes(46, 6, 3, s), c.d);
        int sum = value_of_digits(window_bytes(19, yb, 4, s)) +
                  value_of_digits(window_bytes(46, yx, 4, s)) + value_of_digits(c.d);
        EXPECT_EQ(digits_of(end.machine.SumBits[1]), binary_digits(sum, 6));
        EXPECT_EQ(window_bytes(62, 17, 12, s), spaced(binary_digits(sum, 6)));

        // The letters as bytes: Latin A, B, X, I, D; Cyrillic А above the base column.
        EXPECT_EQ(window_bytes(28, yb, 2, s), "\x41\xA1") << "Latin A in \"Aб \"";
        EXPECT_EQ(window_bytes(5, yb, 1, s), "\x42");
        EXPECT_EQ(window_bytes(32, yx, 1, s), "\x58");
        EXPECT_EQ(window_bytes(55, yx, 1, s), "\x49");
        EXPECT_EQ(window_bytes(62, 7, 11, s), "\x20\x80\xA1\x20\x20\x49\x20\x20\x20\x44\x20")
            << "Cyrillic А in \" Аб  I   D \"";
        if (yb == yx) {
            // Base marks end at column 30, index marks begin at 32: column 31 stays blank.
            EXPECT_EQ(window_bytes(26, yb, 8, s), "\xB3>\x41\xA1  X>");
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
        EXPECT_TRUE(shows_result(end, "100", "001", "111", startup_background));
        EXPECT_EQ(end.screen.attribute, startup);
    }
}

}  // namespace
