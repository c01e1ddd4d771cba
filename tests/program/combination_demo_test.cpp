// Menu item 4, relative addressing by combination, on the scripted terminal: the screen cell by
// cell while B and D are typed, and the marks and the combination panel for each pair of codes.
// What every demonstration does alike is in each_demo_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"
#include "machine/random_source.h"
#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

// A seed under which the base registers' fill gives register `row` the high bits `high`.
std::uint32_t seed_giving(int row, std::string_view high) {
    for (std::uint32_t seed = 1;; ++seed) {
        seed_random_source(seed);
        std::string drawn;
        for (int draw = 1; draw <= 4 * row; ++draw) {
            std::uint8_t bit = random_bit();
            if (draw > 4 * (row - 1)) drawn += char('0' + bit);
        }
        if (drawn == high) return seed;
    }
}

// The digits at every other column from `column` on `row`, as the panel shows `count` bits.
std::string panel_digits(const ScreenModel& screen, int column, int row, int count) {
    std::string digits;
    for (int k = 0; k < count; ++k)
        digits += window_bytes(column + 2 * k, row, 1, screen);
    return digits;
}

TEST(CombinationDemo, ScreenPromptsAndCursorWhileTheCodesAreTyped) {
    DemoRun demo(4, 1);
    int first = demo.next_wait();
    demo.type(ch('1'));
    demo.type(Esc);  // ignored inside the field
    demo.type(ch('0'));
    demo.type(ch('1'));
    int b_full = demo.next_wait();
    demo.type(Enter);
    int second = demo.next_wait();
    demo.code("011");
    int result = demo.next_wait();
    demo.finish();

    const WaitMoment& start = demo.at(first);
    EXPECT_TRUE(demo_shows(4, "entry", start));
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_EQ(digits_of(start.machine.BaseRegisters7[i]).substr(4), "000") << "register " << i;

    // The cursor stands where the next digit goes, and goes with the third digit.
    expect_cursors(demo, 7,
                   {{first, true, 34},
                    {first + 1, true, 35},
                    {first + 2, true, 35},
                    {first + 3, true, 36},
                    {b_full, false, 0},
                    {second, true, 40},
                    {second + 1, true, 41},
                    {second + 2, true, 42},
                    {second + 3, false, 0},
                    {result, false, 0}});
    // The Esc changed nothing: the screen after it is the one before it.
    EXPECT_EQ(window_picture(demo.at(first + 2).screen), window_picture(demo.at(first + 1).screen));
    EXPECT_TRUE(demo.at(first + 2).machine.RepeatDemo);

    EXPECT_TRUE(demo_shows_on(demo.at(second).screen, 4, "second code", start, {{"B", "101"}}));
    EXPECT_EQ(window_bytes(69, 7, 10, demo.at(second).screen), std::string(10, ' '))
        << "the tail of the first prompt is wiped";

    const WaitMoment& end = demo.at(result);
    EXPECT_TRUE(demo_shows(4, "result", end, {{"B", "101"}, {"D", "011"}}));
    EXPECT_EQ(digits_of(end.machine.EntryCodes[1]), "101");
    EXPECT_EQ(digits_of(end.machine.EntryCodes[2]), "011");
}

struct PanelCase {
    const char* b;
    const char* d;
    const char* high;  // the selected register's high bits, or nullptr for whatever they are
};

TEST(CombinationDemo, PanelJoinsTheBaseHighBitsWithTheDisplacement) {
    const PanelCase cases[] = {
        {"000", "000", nullptr},  // the first register; D = 000 gives the base itself
        {"111", "111", "1111"},   // the last register; seven 1s
        {"101", "011", nullptr},
        {"010", "110", "0000"},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(std::string("B ") + c.b + ", D " + c.d);
        int register_row = value_of_digits(c.b) + 1;
        DemoRun demo(4, c.high ? seed_giving(register_row, c.high) : 7);
        demo.code(c.b);
        demo.code(c.d);
        int result = demo.next_wait();
        demo.finish();

        const WaitMoment& end = demo.at(result);
        const ScreenModel& s = end.screen;
        std::string base = digits_of(end.machine.BaseRegisters7[std::size_t(register_row)]);
        if (c.high) {
            ASSERT_EQ(base.substr(0, 4), c.high) << "the seed gives the wanted register";
        }
        EXPECT_TRUE(demo_shows(4, "result", end, {{"B", c.b}, {"D", c.d}}));

        int y = register_row + 13;
        EXPECT_EQ(window_bytes(19, y, 7, s), base) << "the table row";
        EXPECT_EQ(window_bytes(38, y, 7, s), base) << "behind \">> Aб = \"";
        EXPECT_EQ(base.substr(4), "000");
        std::string shown_base = panel_digits(s, 62, 9, 7);
        std::string effective = panel_digits(s, 62, 17, 7);
        EXPECT_EQ(shown_base, base);
        EXPECT_EQ(effective.substr(0, 4), base.substr(0, 4));
        EXPECT_EQ(effective.substr(4), c.d);
        EXPECT_EQ(panel_digits(s, 70, 13, 3), c.d);
        if (std::string(c.d) == "000") {
            EXPECT_EQ(effective, base) << "D = 000 gives the base itself";
        }
        if (c.high && std::string(c.high) == "1111" && std::string(c.d) == "111") {
            EXPECT_EQ(effective, "1111111");
        }

        // The connector down column 72, and the letters as bytes.
        EXPECT_EQ(window_bytes(72, 10, 1, s), "\x1E");
        EXPECT_EQ(window_bytes(72, 11, 1, s), "\xB3");  // │
        EXPECT_EQ(window_bytes(72, 12, 1, s), "\xC1");  // ┴
        EXPECT_EQ(window_bytes(33, y, 2, s), "\x41\xA1") << "Latin A in \">> Aб = \"";
        EXPECT_EQ(window_bytes(52, 9, 6, s), "\x41\xA1=(\x42)") << "Latin A and B in \"Aб=(B)\"";
        EXPECT_EQ(window_bytes(52, 17, 4, s), "\x80\xA8\xE1\xAF") << "Cyrillic А in \"Аисп\"";
        EXPECT_EQ(window_bytes(2, y, 1, s), "\x42") << "Latin B in \"B >> \"";
        EXPECT_EQ(window_bytes(61, 13, 1, s), "\x44") << "Latin D in \"Смещение D\"";
        // The caption's wrap: row 8 from column 1 holds its last four blanks and nothing else.
        EXPECT_EQ(window_bytes(1, 8, 20, s), std::string(20, ' '));
        EXPECT_EQ(s.attribute, colours(7, 0)) << "the panel leaves light grey on black";
        EXPECT_TRUE(end.machine.RepeatDemo);
    }
}

}  // namespace
