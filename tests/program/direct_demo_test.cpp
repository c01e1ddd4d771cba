// Menu item 1, direct addressing, through the scripted device: the screen cell by cell, the
// result for each code, and the demonstration loop that all five demonstrations share.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "tests/support/program_runner.h"

namespace {

struct Placed {
    std::string_view text;
    int column, row;
    TextAttribute attr;
};

void expect_texts(const std::vector<Placed>& texts) {
    for (const Placed& p : texts) {
        int length = static_cast<int>(p.text.size());
        EXPECT_EQ(window_bytes(p.column, p.row, length), p.text) << p.column << "," << p.row;
        EXPECT_TRUE(window_span_has(p.column, p.row, length, p.attr))
            << p.column << "," << p.row << " attr " << int(window_attribute(p.column, p.row));
    }
}

std::string digits(const BitRow<4>& row) {
    std::string s;
    for (std::size_t k = 1; k <= 4; ++k)
        s += char('0' + row[k]);
    return s;
}

std::string digits(const BitRow<3>& row) {
    std::string s;
    for (std::size_t k = 1; k <= 3; ++k)
        s += char('0' + row[k]);
    return s;
}

// The fixed screen, as it stands while the code is typed.
const Placed FixedScreen[] = {
    {"┌──────────────────┐"_cp, 29, 2, colours(14, 0)},
    {"│ ПРЯМАЯ АДРЕСАЦИЯ │"_cp, 29, 3, colours(14, 0)},
    {"└──────────────────┘"_cp, 29, 4, colours(14, 0)},
    {"Регистр команд:"_cp, 5, 7, colours(5, 0)},
    {"╔═════╦════╦═════╗"_cp, 21, 6, colours(15, 5)},
    {"║ КОп ║ ПА ║"_cp, 21, 7, colours(15, 5)},
    {"║"_cp, 38, 7, colours(15, 5)},
    {"╚═════╩════╩═════╝"_cp, 21, 8, colours(15, 5)},
    {"     Ячейки ОП   "_cp, 30, 10, colours(10, 0)},
    {"┌───────┬──────────┐"_cp, 30, 11, colours(10, 0)},
    {"│ Адрес │  Данные  │"_cp, 30, 12, colours(10, 0)},
    {"├───────┼──────────┤"_cp, 30, 13, colours(10, 0)},
    {"└───────┴──────────┘"_cp, 30, 22, colours(10, 0)},
};

std::vector<Placed> fixed_screen() {
    return {std::begin(FixedScreen), std::end(FixedScreen)};
}

std::string_view table_line() {
    return "│       │          │"_cp;
}

TEST(DirectDemo, ScreenWhileTheCodeIsTyped) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({Enter});  // menu item 1
    run.run();                      // stops in the entry field, waiting for the first digit
    expect_texts(fixed_screen());
    expect_texts({{"<<"_cp, 40, 7, colours(140, 0)},
                  {" введите командный адрес Ак"_cp, 42, 7, colours(12, 0)}});
    EXPECT_EQ(window_bytes(67, 7, 1), "\x80");  // the capital of "Ак" is the Cyrillic А
    for (int i = 1; i <= 8; ++i) {
        int row = 13 + i;
        std::string line(table_line());
        std::string address = digits(AddressTable3[std::size_t(i)]);
        std::string data = digits(MemoryCells[std::size_t(i)]);
        line.replace(3, 3, address);
        line.replace(12, 4, data);
        EXPECT_EQ(window_bytes(30, row, 20), line) << row;
        EXPECT_TRUE(window_span_has(30, row, 20, colours(10, 0))) << row;
    }
    EXPECT_EQ(window_bytes(34, 7, 3), "   ");
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(cursor_window_column(), 34);
    EXPECT_EQ(cursor_window_row(), 7);
}

class DirectResult : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectResult, MarksTheAddressedCell) {
    const std::string code = GetParam();
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({Enter});
    run.device.type_each(keys_of(code));
    run.device.type_each({Enter});
    bool cursor_hidden_at_result = false;
    run.device.on_wait = [&] { cursor_hidden_at_result = !Screen.cursor_visible; };
    run.run();  // stops at the key that ends the repetition

    int a = (code[0] - '0') * 4 + (code[1] - '0') * 2 + (code[2] - '0');
    int y = a + 14;
    std::string cell = digits(MemoryCells[std::size_t(a + 1)]);
    expect_texts(fixed_screen());
    expect_texts({
        {code, 34, 7, colours(15, 5)},  // the typed digits stay in the box
        {"Aисп = Aк = "_cp, 13, y, colours(15, 0)},
        {code, 25, y, colours(15, 0)},
        {">> операнд = "_cp, 51, y, colours(15, 0)},
        {cell, 64, y, colours(15, 0)},
        {code, 33, y, colours(14, 0)},
        {cell, 42, y, colours(14, 0)},
        {"│  "_cp, 30, y, colours(10, 0)},
        {"  │   "_cp, 36, y, colours(10, 0)},
        {"   │"_cp, 46, y, colours(10, 0)},
    });
    // Both capitals of "Aисп = Aк = " are the Latin A.
    EXPECT_EQ(window_bytes(13, y, 1), "A");
    EXPECT_EQ(window_bytes(20, y, 1), "A");
    EXPECT_EQ(digits(EntryCodes[1]), code);
    EXPECT_EQ(window_bytes(40, 7, 39), std::string(39, ' '));  // the prompt is gone
    EXPECT_TRUE(window_span_has(40, 7, 39, colours(15, 0)));
    for (int i = 1; i <= 8; ++i) {
        if (13 + i == y) continue;
        EXPECT_TRUE(window_span_has(30, 13 + i, 20, colours(10, 0))) << i;
        EXPECT_EQ(window_bytes(13, 13 + i, 12), std::string(12, ' ')) << i;
    }
    EXPECT_TRUE(cursor_hidden_at_result);
}

INSTANTIATE_TEST_SUITE_P(Codes, DirectResult, ::testing::Values("000", "111", "101", "010"));

TEST(DirectDemo, AnyKeyButEscRepeatsWithNewContentsAndAClearedWindow) {
    const Key repeaters[] = {Enter, ch(' '), ch('q'), Up, extended_key(scan::F1)};
    for (const Key& key : repeaters) {
        ProgramSetup run;
        run.pass_title_and_theory();
        run.device.type_each({Enter, ch('1'), ch('1'), ch('1'), Enter});
        BitTable<16, 4> first{};
        int draws = 0;
        run.device.on_wait = [&] {
            // At the first wait of each repetition the field is empty and the window fresh.
            if (window_bytes(34, 7, 3) == "   " && window_bytes(1, 1, 5) == std::string(5, ' ') &&
                window_bytes(29, 2, 1) == "┌"_cp) {
                if (++draws == 1) first = MemoryCells;
            }
        };
        run.device.type_each({key});
        run.run();
        EXPECT_EQ(draws, 2);
        // The new repetition shows its own memory, not the result of the last one.
        EXPECT_EQ(window_bytes(13, 21, 12), std::string(12, ' '));
        EXPECT_EQ(window_bytes(51, 21, 13), std::string(13, ' '));
        EXPECT_TRUE(window_span_has(33, 21, 3, colours(10, 0)));
        bool differs = false;
        for (std::size_t row = 1; row <= 8; ++row)
            differs |= !(first[row] == MemoryCells[row]);
        EXPECT_TRUE(differs) << "32 random bits came out the same twice";
        expect_texts({{" введите командный адрес Ак"_cp, 42, 7, colours(12, 0)}});
    }
}

TEST(DirectDemo, EscAfterTheResultReturnsToTheMenuAndEscInTheFieldIsIgnored) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({Down, Down, Down, Up, Up, Up, Enter});  // bar back on item 1
    run.device.type_each({Esc, ch('0'), Esc, ch('1'), ch('1'), Esc, Enter, Esc});
    run.run();
    EXPECT_FALSE(RepeatDemo);
    EXPECT_EQ(window_bytes(36, 3, 4), "Меню"_cp);
    EXPECT_TRUE(window_span_has(10, 6, 16, colours(3, 1)));
    EXPECT_FALSE(Screen.cursor_visible);
    EXPECT_EQ(digits(EntryCodes[1]), "011");
}

}  // namespace
