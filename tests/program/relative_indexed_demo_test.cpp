// Menu item 5, relative-indexed addressing, through the scripted device: the screen cell by cell
// while B, X and D are typed, the marks and the three-input adder for each set of codes, the
// colours after the start-up attribute is restored, and the key after the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/random_source.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_expectations.h"

namespace {

// Leads to menu item `item` and opens it, keeping the screen and the tables at every wait. While
// the menu waits, the random source is seeded with `seed`, so that a run's fills are known, and
// the start-up attribute is made `startup`, as a display that reported it would have it.
struct DemoRun {
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    int keys = 0;

    DemoRun(int item, std::uint32_t seed, TextAttribute startup = 7) {
        record_every_wait(run.device, moments, [seed, startup] {
            if (window_text(Screen, 36, 3, 4) != "Меню"_cp) return;
            seed_random_source(seed);
            Screen.startup_attribute = startup;
        });
        run.pass_title_and_theory();
        keys = 4;
        for (int i = 1; i < item; ++i)
            type(Down);
        type(Enter);
    }
    void type(Key key) {
        run.device.type_each({key});
        ++keys;
    }
    void code(std::string_view digits) {
        for (char digit : digits)
            type(ch(digit));
        type(Enter);
    }
    // The number of the wait at which the program has handled every key typed so far.
    int next_wait() const { return keys + 1; }
    const WaitMoment& at(int wait) const { return moments.at(static_cast<std::size_t>(wait - 1)); }
    // Runs until the script is used up: one wait per key, and the last one with none left.
    void finish() {
        RunOutcome outcome = run.run();
        EXPECT_FALSE(outcome.ended);
        ASSERT_EQ(static_cast<int>(moments.size()), next_wait()) << window_picture();
    }
};

std::string cp(std::string_view bytes) {
    return std::string(bytes);
}

std::string spaced(std::string_view digits) {
    std::string text;
    for (char digit : digits)
        text += std::string{digit, ' '};
    return text;
}

int cursor_column(const ScreenModel& s) {
    return s.cursor_column - s.window_left + 1;
}
int cursor_row(const ScreenModel& s) {
    return s.cursor_row - s.window_top + 1;
}

void add(ScreenPicture& picture, const ScreenPicture& more) {
    picture.insert(picture.end(), more.begin(), more.end());
}

// One register table line: the frame with the address and data digits in it.
template <std::size_t N>
std::string table_line(std::size_t i, const BitRow<N>& data) {
    return cp("│  "_cp) + digits_of(AddressTable3[i]) + cp("  │   "_cp) + digits_of(data) +
           cp("   │"_cp);
}

// The fixed screen, the two tables as `moment` holds them, without a prompt.
ScreenPicture relative_indexed_screen(const WaitMoment& moment) {
    ScreenPicture picture = {
        {"┌──────────────────────────────────────┐"_cp, 20, 1, 14, 0},
        {"│ ОТНОСИТЕЛЬНО - ИНДЕКСНАЯ  АДРЕСАЦИЯ  │"_cp, 20, 2, 14, 0},
        {"└──────────────────────────────────────┘"_cp, 20, 3, 14, 0},
        {"Регистр команд:"_cp, 5, 6, 5, 0},
        {"╔═════╦════╦═════╦═════╦═════╗"_cp, 21, 5, 15, 5},
        {"║ КОп ║ ПА ║     ║     ║     ║"_cp, 21, 6, 15, 5},
        {"╚═════╩════╩═════╩═════╩═════╝"_cp, 21, 7, 15, 5},
        {"      Базовые       "_cp, 7, 9, 10, 0},
        {"   Регистры СОЗУ    "_cp, 7, 10, 10, 0},
        {"┌───────┬──────────┐"_cp, 7, 11, 10, 0},
        {"│ Адрес │  Данные  │"_cp, 7, 12, 10, 0},
        {"├───────┼──────────┤"_cp, 7, 13, 10, 0},
        {"└───────┴──────────┘"_cp, 7, 22, 10, 0},
        {"     Индексные     "_cp, 34, 9, 10, 0},
        {"  регистры  СОЗУ   "_cp, 34, 10, 10, 0},
        {"┌───────┬──────────┐"_cp, 34, 11, 10, 0},
        {"│ Адрес │  Данные  │"_cp, 34, 12, 10, 0},
        {"├───────┼──────────┤"_cp, 34, 13, 10, 0},
        {"└───────┴──────────┘"_cp, 34, 22, 10, 0},
    };
    for (std::size_t i = 1; i <= 8; ++i) {
        int row = 13 + static_cast<int>(i);
        picture.emplace_back(table_line(i, moment.registers[i]), 7, row, 10, 0);
        picture.emplace_back(table_line(i, moment.memory[i]), 34, row, 10, 0);
    }
    return picture;
}

ScreenPicture prompt(std::string_view text) {
    return {{"<<"_cp, 52, 6, 140, 0}, {text, 54, 6, 12, 0}};
}

// The finished result for the codes b, x and d; the index row's yellow rewrites and the adder
// panel stand on the start-up attribute's background `bg`.
ScreenPicture relative_indexed_result(const WaitMoment& moment, const std::string& b,
                                      const std::string& x, const std::string& d, int bg) {
    std::size_t base_row = std::size_t(value_of_digits(b) + 1);
    std::size_t index_row = std::size_t(value_of_digits(x) + 1);
    int yb = int(base_row) + 13, yx = int(index_row) + 13;
    std::string base = digits_of(moment.registers[base_row]);
    std::string index = digits_of(moment.memory[index_row]);
    std::string sum =
        binary_digits(value_of_digits(base) + value_of_digits(index) + value_of_digits(d), 6);
    ScreenPicture picture = relative_indexed_screen(moment);
    add(picture, {
                     {b, 34, 6, 15, 5},
                     {x, 40, 6, 15, 5},
                     {d, 46, 6, 15, 5},
                     {">", 6, yb, 15, 0},
                     {">", 27, yb, 15, 0},
                     {b, 10, yb, 14, 0},
                     {base, 19, yb, 14, 0},
                     {">", 33, yx, 15, 0},
                     {"> ", 54, yx, 15, 0},
                     {"I ", 55, yx, 3, 0},
                     {"X", 32, yx, 3, 0},
                     {"Aб "_cp, 28, yb, 3, 0},
                     {"B", 5, yb, 3, 0},
                     {x, 37, yx, 14, bg},
                     {index, 46, yx, 14, bg},
                     {"┌─┐ ┌─┐ ┌─┐"_cp, 62, 8, 14, bg},
                     {"└┬┘ └┬┘ └┬┘"_cp, 62, 13, 14, bg},
                     {"+│  +│  +│ "_cp, 62, 14, 14, bg},
                     {" └───┼───┘ "_cp, 62, 15, 14, bg},
                     {"┌──────┴──────┐ "_cp, 60, 16, 14, bg},
                     {cp("│ "_cp) + spaced(sum) + cp("│ "_cp), 60, 17, 14, bg},
                     {"└─────────────┘ "_cp, 60, 18, 14, bg},
                     {" Исполнительный "_cp, 60, 19, 3, bg},
                     {" адрес в ОП "_cp, 62, 20, 3, bg},
                     {" Аб  I   D "_cp, 62, 7, 3, bg},
                     {"С У М М А Т О Р"_cp, 60, 5, 15, bg},
                 });
    for (std::size_t i = 1; i <= 4; ++i) {
        int row = 8 + int(i);
        add(picture, {{cp("│"_cp) + base[i - 1] + cp("│"_cp), 62, row, 14, bg},
                      {cp("│"_cp) + index[i - 1] + cp("│"_cp), 66, row, 14, bg}});
        if (i == 1)
            picture.emplace_back(" │ │"_cp, 69, row, 14, bg);
        else
            picture.emplace_back(cp("│"_cp) + d[i - 2] + cp("│"_cp), 70, row, 14, bg);
    }
    return picture;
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
    ScreenPicture picture = relative_indexed_screen(start);
    add(picture, prompt(" введите адрес базы B "_cp));
    EXPECT_TRUE(window_shows_only(picture, start.screen));

    // The X prompt ends in the window's last column; nothing scrolls, nothing else moves.
    const ScreenModel& x_screen = demo.at(x_first).screen;
    picture = relative_indexed_screen(start);
    add(picture, {{"010", 34, 6, 15, 5}});
    add(picture, prompt(" введите адрес индекса X "_cp));
    EXPECT_TRUE(window_shows_only(picture, x_screen));
    EXPECT_EQ(window_text(x_screen, 77, 6, 2), "X ");
    EXPECT_EQ(window_colours(x_screen, 78, 6), colours(12, 0));
    for (int row = 1; row <= 22; ++row) {
        if (row == 6) continue;
        EXPECT_EQ(window_text(x_screen, 1, row, 78), window_text(start.screen, 1, row, 78))
            << "row " << row;
    }

    picture = relative_indexed_screen(start);
    add(picture, {{"010", 34, 6, 15, 5}, {"110", 40, 6, 15, 5}});
    add(picture, prompt(" введите смещение D "_cp));
    EXPECT_TRUE(window_shows_only(picture, demo.at(d_first).screen));
    EXPECT_EQ(window_text(demo.at(d_first).screen, 74, 6, 5), "     ")
        << "the tail of the X prompt is wiped";

    const struct {
        int wait;
        bool visible;
        int column;
    } cursor[] = {{first, true, 34},       {first + 3, false, 0},   {x_first, true, 40},
                  {x_first + 1, true, 41}, {x_first + 2, true, 41}, {x_first + 3, true, 42},
                  {x_first + 4, false, 0}, {d_first, true, 46},     {d_first + 2, true, 48},
                  {d_first + 3, false, 0}, {result, false, 0}};
    for (const auto& c : cursor) {
        const ScreenModel& s = demo.at(c.wait).screen;
        EXPECT_EQ(s.cursor_visible, c.visible) << "wait " << c.wait;
        if (c.visible) {
            EXPECT_EQ(cursor_column(s), c.column) << "wait " << c.wait;
            EXPECT_EQ(cursor_row(s), 6) << "wait " << c.wait;
        }
    }
    // The Esc changed nothing.
    EXPECT_EQ(window_picture(demo.at(x_first + 2).screen),
              window_picture(demo.at(x_first + 1).screen));

    const WaitMoment& end = demo.at(result);
    EXPECT_TRUE(
        window_shows_only(relative_indexed_result(end, "010", "110", "001", 0), end.screen));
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
        EXPECT_TRUE(window_shows_only(relative_indexed_result(end, c.b, c.x, c.d, 0), s));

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
        EXPECT_TRUE(window_shows_only(
            relative_indexed_result(end, "100", "001", "111", startup_background), end.screen));
        EXPECT_EQ(end.screen.attribute, startup);
    }
}

struct KeyCase {
    const char* name;
    Key key;
    bool back_to_menu;
};

TEST(RelativeIndexedDemo, EscAfterTheResultReturnsToTheMenuAnyOtherKeyRepeats) {
    const KeyCase cases[] = {
        {"Esc", Esc, true},
        {"Enter", Enter, false},
        {"digit", ch('1'), false},
        {"Down", Down, false},
        // Alt+N: an extended key whose second code, 49, is the code of the digit 1.
        {"Alt+N", extended_key(49), false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        DemoRun demo(5, 9);
        demo.code("001");
        demo.code("010");
        demo.code("100");
        int result = demo.next_wait();
        demo.type(c.key);
        int after = demo.next_wait();
        demo.finish();

        const WaitMoment& next = demo.at(after);
        if (c.back_to_menu) {
            EXPECT_TRUE(menu_bar_on(1, next.screen));
            EXPECT_FALSE(next.repeat);
            EXPECT_FALSE(next.screen.cursor_visible);
            continue;
        }
        EXPECT_TRUE(next.repeat);
        ScreenPicture picture = relative_indexed_screen(next);
        add(picture, prompt(" введите адрес базы B "_cp));
        EXPECT_TRUE(window_shows_only(picture, next.screen));
        bool refilled = false;
        for (std::size_t i = 1; i <= 8; ++i)
            if (!(next.registers[i] == demo.at(result).registers[i]) ||
                !(next.memory[i] == demo.at(result).memory[i]))
                refilled = true;
        EXPECT_TRUE(refilled);
        EXPECT_TRUE(next.screen.cursor_visible);
        EXPECT_EQ(cursor_column(next.screen), 34);
    }
}

}  // namespace
