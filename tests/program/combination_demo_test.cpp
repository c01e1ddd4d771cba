// Menu item 4, relative addressing by combination, through the scripted device: the screen cell by
// cell while B and D are typed, the marks and the combination panel for each pair of codes, and
// the key after the result.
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

// Leads to menu item `item` and opens it, keeping the screen and the tables at every wait. The
// random source is seeded with `seed` whenever the menu waits, so that a run's fills are known.
struct DemoRun {
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    int keys = 0;

    DemoRun(int item, std::uint32_t seed) {
        record_every_wait(run.device, moments, [seed] {
            if (window_text(Screen, 36, 3, 4) == "Меню"_cp) seed_random_source(seed);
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

std::string cp(std::string_view bytes) {
    return std::string(bytes);
}

// Each digit followed by a blank, as the panel writes bits.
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

// The fixed screen with the base registers' table as `base` holds it.
ScreenPicture combination_screen(const BitTable<8, 7>& base) {
    ScreenPicture picture = {
        {"┌──────────────────────────────────────┐"_cp, 15, 2, 14, 0},
        {"│ ОТНОСИТЕЛЬНАЯ АДРЕСАЦИЯ (СОВМЕЩЕНИЕ) │"_cp, 15, 3, 14, 0},
        {"└──────────────────────────────────────┘"_cp, 15, 4, 14, 0},
        {"Регистр команд:"_cp, 5, 7, 5, 0},
        {"╔═════╦════╦═════╦═════╗"_cp, 21, 6, 15, 5},
        {"║ КОп ║ ПА ║     ║     ║"_cp, 21, 7, 15, 5},
        {"╚═════╩════╩═════╩═════╝"_cp, 21, 8, 15, 5},
        {"  Базовые регистры СОЗУ   "_cp, 6, 10, 10, 0},
        {"┌───────┬─────────────┐"_cp, 7, 11, 10, 0},
        {"│ Адрес │    Данные   │"_cp, 7, 12, 10, 0},
        {"├───────┼─────────────┤"_cp, 7, 13, 10, 0},
        {"└───────┴─────────────┘"_cp, 7, 22, 10, 0},
    };
    for (std::size_t i = 1; i <= 8; ++i)
        picture.emplace_back(cp("│  "_cp) + digits_of(AddressTable3[i]) + cp("  │   "_cp) +
                                 digits_of(base[i]) + cp("   │"_cp),
                             7, 13 + static_cast<int>(i), 10, 0);
    return picture;
}

void add(ScreenPicture& picture, const ScreenPicture& more) {
    picture.insert(picture.end(), more.begin(), more.end());
}

const ScreenPicture FirstPrompt = {{"<<"_cp, 47, 7, 140, 0},
                                   {" введите адрес базы B "_cp, 49, 7, 12, 0}};

// The finished result for the codes `b` and `d`, with the registers as `moment` holds them.
ScreenPicture combination_result(const WaitMoment& moment, const std::string& b,
                                 const std::string& d) {
    int y = value_of_digits(b) + 14;
    std::string base = digits_of(moment.base_registers[std::size_t(value_of_digits(b) + 1)]);
    std::string effective = base.substr(0, 4) + d;
    ScreenPicture picture = combination_screen(moment.base_registers);
    add(picture, {
                     {b, 34, 7, 15, 5},
                     {d, 40, 7, 15, 5},
                     {"    ", 47, 7, 15, 0},  // the prompts wiped in white on black
                     {"B >> ", 2, y, 15, 0},
                     {cp(">> Aб = "_cp) + base, 30, y, 15, 0},
                     {b, 10, y, 14, 0},
                     {base, 19, y, 14, 0},
                     {"         ┌───────────────┐ "_cp, 51, 8, 14, 0},
                     {cp(" Aб=(B)  │ "_cp) + spaced(base) + cp("│ "_cp), 51, 9, 14, 0},
                     {cp("         └───────────"_cp) + "\x1E" + cp("───┘ "_cp), 51, 10, 14, 0},
                     {" │ "_cp, 71, 11, 14, 0},
                     {"                ┌───┴───┐ "_cp, 52, 12, 14, 0},
                     {cp("Смещение D      │ "_cp) + spaced(d) + cp("│ "_cp), 52, 13, 14, 0},
                     {"                └───────┘ "_cp, 52, 14, 14, 0},
                     {" = "_cp, 71, 15, 14, 0},
                     {"            ┌───────────────┐ "_cp, 48, 16, 14, 0},
                     {cp("    Аисп    │ "_cp) + spaced(effective) + cp("│ "_cp), 48, 17, 14, 0},
                     {"            └───────────────┘ "_cp, 48, 18, 14, 0},
                     {"      Исполнительный    адрес "_cp, 48, 19, 7, 0},
                     // The row-7 caption up to the window's edge, and its four wrapped blanks.
                     {"           Базовый  адрес   "_cp, 51, 7, 7, 0},
                     {"    ", 1, 8, 7, 0},
                 });
    return picture;
}

// The digits at every other column from `column` on `row`, as the panel shows `count` bits.
std::string panel_digits(const ScreenModel& screen, int column, int row, int count) {
    std::string digits;
    for (int k = 0; k < count; ++k)
        digits += window_text(screen, column + 2 * k, row, 1);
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
    ScreenPicture picture = combination_screen(start.base_registers);
    add(picture, FirstPrompt);
    EXPECT_TRUE(window_shows_only(picture, start.screen));
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_EQ(digits_of(start.base_registers[i]).substr(4), "000") << "register " << i;

    // The cursor stands where the next digit goes, and goes with the third digit.
    const struct {
        int wait;
        bool visible;
        int column;
    } cursor[] = {{first, true, 34},      {first + 1, true, 35},  {first + 2, true, 35},
                  {first + 3, true, 36},  {b_full, false, 0},     {second, true, 40},
                  {second + 1, true, 41}, {second + 2, true, 42}, {second + 3, false, 0},
                  {result, false, 0}};
    for (const auto& c : cursor) {
        const ScreenModel& s = demo.at(c.wait).screen;
        EXPECT_EQ(s.cursor_visible, c.visible) << "wait " << c.wait;
        if (c.visible) {
            EXPECT_EQ(cursor_column(s), c.column) << "wait " << c.wait;
            EXPECT_EQ(cursor_row(s), 7) << "wait " << c.wait;
        }
    }
    // The Esc changed nothing: the screen after it is the one before it.
    EXPECT_EQ(window_picture(demo.at(first + 2).screen), window_picture(demo.at(first + 1).screen));
    EXPECT_TRUE(demo.at(first + 2).repeat);

    picture = combination_screen(start.base_registers);
    add(picture, {{"101", 34, 7, 15, 5},
                  {"<<"_cp, 47, 7, 140, 0},
                  {" введите смещение D "_cp, 49, 7, 12, 0}});
    EXPECT_TRUE(window_shows_only(picture, demo.at(second).screen));
    EXPECT_EQ(window_text(demo.at(second).screen, 69, 7, 10), std::string(10, ' '))
        << "the tail of the first prompt is wiped";

    const WaitMoment& end = demo.at(result);
    EXPECT_TRUE(window_shows_only(combination_result(end, "101", "011"), end.screen));
    EXPECT_EQ(digits_of(end.codes[1]), "101");
    EXPECT_EQ(digits_of(end.codes[2]), "011");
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
        std::string base = digits_of(end.base_registers[std::size_t(register_row)]);
        if (c.high) {
            ASSERT_EQ(base.substr(0, 4), c.high) << "the seed gives the wanted register";
        }
        EXPECT_TRUE(window_shows_only(combination_result(end, c.b, c.d), s));

        int y = register_row + 13;
        EXPECT_EQ(window_text(s, 19, y, 7), base) << "the table row";
        EXPECT_EQ(window_text(s, 38, y, 7), base) << "behind \">> Aб = \"";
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
        EXPECT_EQ(window_text(s, 72, 10, 1), "\x1E");
        EXPECT_EQ(window_text(s, 72, 11, 1), "\xB3");  // │
        EXPECT_EQ(window_text(s, 72, 12, 1), "\xC1");  // ┴
        EXPECT_EQ(window_text(s, 33, y, 2), "\x41\xA1") << "Latin A in \">> Aб = \"";
        EXPECT_EQ(window_text(s, 52, 9, 6), "\x41\xA1=(\x42)") << "Latin A and B in \"Aб=(B)\"";
        EXPECT_EQ(window_text(s, 52, 17, 4), "\x80\xA8\xE1\xAF") << "Cyrillic А in \"Аисп\"";
        EXPECT_EQ(window_text(s, 2, y, 1), "\x42") << "Latin B in \"B >> \"";
        EXPECT_EQ(window_text(s, 61, 13, 1), "\x44") << "Latin D in \"Смещение D\"";
        // The caption's wrap: row 8 from column 1 holds its last four blanks and nothing else.
        EXPECT_EQ(window_text(s, 1, 8, 20), std::string(20, ' '));
        EXPECT_EQ(s.attribute, colours(7, 0)) << "the panel leaves light grey on black";
        EXPECT_TRUE(end.repeat);
    }
}

struct KeyCase {
    const char* name;
    Key key;
    bool back_to_menu;
};

TEST(CombinationDemo, EscAfterTheResultReturnsToTheMenuAnyOtherKeyRepeats) {
    const KeyCase cases[] = {
        {"Esc", Esc, true},
        {"Enter", Enter, false},
        {"Space", ch(' '), false},
        {"letter", ch('q'), false},
        {"Up", Up, false},
        // Alt+B: an extended key whose second code, 48, is the code of the digit 0.
        {"Alt+B", extended_key(48), false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        DemoRun demo(4, 11);
        demo.code("110");
        demo.code("001");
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
        // A new repetition: fresh base registers, the empty fields, the first prompt, no result.
        EXPECT_TRUE(next.repeat);
        ScreenPicture picture = combination_screen(next.base_registers);
        add(picture, FirstPrompt);
        EXPECT_TRUE(window_shows_only(picture, next.screen));
        bool refilled = false;
        for (std::size_t i = 1; i <= 8; ++i) {
            if (!(next.base_registers[i] == demo.at(result).base_registers[i])) refilled = true;
            EXPECT_EQ(digits_of(next.base_registers[i]).substr(4), "000") << "register " << i;
        }
        EXPECT_TRUE(refilled);
        EXPECT_TRUE(next.screen.cursor_visible);
        EXPECT_EQ(cursor_column(next.screen), 34);
    }
}

}  // namespace
