// The real binary in a pseudo-terminal, read back through libvterm: one repetition of relative
// addressing by combination (menu item 4) and one of relative-indexed addressing (menu item 5).
// Each key is sent only once the screen shows that the program has handled the one before, since
// the program discards keys typed ahead. Positions in the pictures are window positions; the
// terminal shows window (1, 1) at its (2, 2).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/e2e_session.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_expectations.h"

namespace {

std::string cp(std::string_view bytes) {
    return std::string(bytes);
}

std::string spaced(std::string_view digits) {
    std::string text;
    for (char digit : digits)
        text += std::string{digit, ' '};
    return text;
}

// The cell at window position (column, row) as the terminal shows it, as a code page 866 byte
// string of digits (the table digits are plain ASCII).
std::string window_digits(const PtyTerminal& terminal, int column, int row, int length) {
    return terminal.text_at(column + 1, row + 1, length);
}

// Opens menu item `item` from the menu: Down until the bar stands on it, then Enter; done once
// the demonstration's first prompt is on the screen.
bool open_item(PtyTerminal& terminal, int item, int prompt_column, int prompt_row,
               std::string_view prompt) {
    for (int bar = 2; bar <= item; ++bar) {
        terminal.press(TerminalKey::Down);
        int row = 2 * bar + 5;  // window row 4 + 2 x item, on the terminal one lower
        if (!terminal.wait_until([&] { return terminal.cell(11, row).bg == 1; })) return false;
    }
    terminal.press(TerminalKey::Enter);
    return terminal.wait_for_text(prompt_column + 1, prompt_row + 1, prompt);
}

// Types a code's digits into the field at window (column, row), each after the one before shows.
bool type_code(PtyTerminal& terminal, std::string_view digits, int column, int row) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        terminal.press(static_cast<char32_t>(digits[i]));
        if (!terminal.wait_for_text(column + 1 + static_cast<int>(i), row + 1,
                                    std::string(1, digits[i])))
            return false;
    }
    return !terminal.cursor_visible() ||
           terminal.wait_until([&] { return !terminal.cursor_visible(); });
}

ScreenPicture combination_result(const std::string& b, const std::string& d,
                                 const std::string& base) {
    int y = value_of_digits(b) + 14;
    std::string effective = base.substr(0, 4) + d;
    return {
        {b, 34, 7, 15, 5},
        {d, 40, 7, 15, 5},
        {"B >> ", 2, y, 15, 0},
        {cp(">> Aб = "_cp) + base, 30, y, 15, 0},
        {b, 10, y, 14, 0},
        {base, 19, y, 14, 0},
        {"│"_cp, 7, y, 10, 0},
        {"│"_cp, 29, y, 10, 0},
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
        {"           Базовый  адрес   "_cp, 51, 7, 7, 0},
        {"    ", 1, 8, 7, 0},
    };
}

ScreenPicture relative_indexed_result(const std::string& b, const std::string& x,
                                      const std::string& d, const std::string& base,
                                      const std::string& index) {
    int yb = value_of_digits(b) + 14, yx = value_of_digits(x) + 14;
    std::string sum =
        binary_digits(value_of_digits(base) + value_of_digits(index) + value_of_digits(d), 6);
    ScreenPicture picture = {
        {b, 34, 6, 15, 5},
        {x, 40, 6, 15, 5},
        {d, 46, 6, 15, 5},
        // The arrows white, the letters cyan, the addressed rows' digits yellow.
        {"B", 5, yb, 3, 0},
        {">", 6, yb, 15, 0},
        {b, 10, yb, 14, 0},
        {base, 19, yb, 14, 0},
        {">", 27, yb, 15, 0},
        {"Aб "_cp, 28, yb, 3, 0},
        {"X", 32, yx, 3, 0},
        {">", 33, yx, 15, 0},
        {x, 37, yx, 14, 0},
        {index, 46, yx, 14, 0},
        {">", 54, yx, 15, 0},
        {"I ", 55, yx, 3, 0},
        {"С У М М А Т О Р"_cp, 60, 5, 15, 0},
        {" Аб  I   D "_cp, 62, 7, 3, 0},
        {"┌─┐ ┌─┐ ┌─┐"_cp, 62, 8, 14, 0},
        {"└┬┘ └┬┘ └┬┘"_cp, 62, 13, 14, 0},
        {"+│  +│  +│ "_cp, 62, 14, 14, 0},
        {" └───┼───┘ "_cp, 62, 15, 14, 0},
        {"┌──────┴──────┐ "_cp, 60, 16, 14, 0},
        {cp("│ "_cp) + spaced(sum) + cp("│ "_cp), 60, 17, 14, 0},
        {"└─────────────┘ "_cp, 60, 18, 14, 0},
        {" Исполнительный "_cp, 60, 19, 3, 0},
        {" адрес в ОП "_cp, 62, 20, 3, 0},
        {" │ │"_cp, 69, 9, 14, 0},
    };
    for (int i = 1; i <= 4; ++i) {
        picture.emplace_back(cp("│"_cp) + base[std::size_t(i - 1)] + cp("│"_cp), 62, 8 + i, 14, 0);
        picture.emplace_back(cp("│"_cp) + index[std::size_t(i - 1)] + cp("│"_cp), 66, 8 + i, 14, 0);
        if (i > 1)
            picture.emplace_back(cp("│"_cp) + d[std::size_t(i - 2)] + cp("│"_cp), 70, 8 + i, 14, 0);
    }
    return picture;
}

TEST(CombinationEndToEnd, OneRepetitionShowsThePanelInTextAndColour) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(pass_to_menu(terminal)) << terminal.screen_text();
    ASSERT_TRUE(open_item(terminal, 4, 47, 7, "<< введите адрес базы B "))
        << terminal.screen_text();
    EXPECT_TRUE(terminal.wait_for_text(16, 4, "│ ОТНОСИТЕЛЬНАЯ АДРЕСАЦИЯ (СОВМЕЩЕНИЕ) │"));
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_column(), 35);
    EXPECT_EQ(terminal.cursor_row(), 8);

    const std::string b = "110", d = "101";
    ASSERT_TRUE(type_code(terminal, b, 34, 7)) << terminal.screen_text();
    terminal.press(TerminalKey::Enter);
    ASSERT_TRUE(terminal.wait_for_text(48, 8, "<< введите смещение D ")) << terminal.screen_text();
    ASSERT_TRUE(type_code(terminal, d, 40, 7)) << terminal.screen_text();
    terminal.press(TerminalKey::Enter);

    // The register that B selects, read off its table row: window row 20.
    auto base = [&] { return window_digits(terminal, 19, 20, 7); };
    terminal.wait_until(
        [&] { return bool(terminal_shows(terminal, combination_result(b, d, base()))); });
    EXPECT_TRUE(terminal_shows(terminal, combination_result(b, d, base())));
    EXPECT_EQ(base().substr(4), "000");
    EXPECT_EQ(terminal.cell(73, 11).ch, U'▲');  // window (72, 10): the byte 0x1E
    EXPECT_EQ(terminal.text_at(48, 8, 4), "    ") << "the prompt is wiped";
    EXPECT_FALSE(terminal.cursor_visible());

    terminal.press(TerminalKey::Escape);
    EXPECT_TRUE(terminal.wait_until([&] { return terminal.cell(11, 7).bg == 1; }))
        << terminal.screen_text();
    EXPECT_TRUE(terminal.screen_contains("Меню"));
}

TEST(RelativeIndexedEndToEnd, OneRepetitionShowsTheAdderInTextAndColour) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(pass_to_menu(terminal)) << terminal.screen_text();
    ASSERT_TRUE(open_item(terminal, 5, 52, 6, "<< введите адрес базы B "))
        << terminal.screen_text();
    EXPECT_TRUE(terminal.wait_for_text(21, 3, "│ ОТНОСИТЕЛЬНО - ИНДЕКСНАЯ  АДРЕСАЦИЯ  │"));

    const std::string b = "010", x = "010", d = "111";
    ASSERT_TRUE(type_code(terminal, b, 34, 6)) << terminal.screen_text();
    terminal.press(TerminalKey::Enter);
    // The X prompt ends in the window's last column, the terminal's column 79.
    ASSERT_TRUE(terminal.wait_for_text(53, 7, "<< введите адрес индекса X "))
        << terminal.screen_text();
    EXPECT_EQ(terminal.cell(80, 7).ch, U'│') << "the frame stays";
    EXPECT_EQ(terminal.text_at(21, 2, 4), "┌───") << "nothing scrolled";
    ASSERT_TRUE(type_code(terminal, x, 40, 6)) << terminal.screen_text();
    terminal.press(TerminalKey::Enter);
    ASSERT_TRUE(terminal.wait_for_text(53, 7, "<< введите смещение D      "))
        << terminal.screen_text();
    ASSERT_TRUE(type_code(terminal, d, 46, 6)) << terminal.screen_text();
    terminal.press(TerminalKey::Enter);

    // B and X both 010: the third row of each table, window row 16.
    auto base = [&] { return window_digits(terminal, 19, 16, 4); };
    auto index = [&] { return window_digits(terminal, 46, 16, 4); };
    auto picture = [&] { return relative_indexed_result(b, x, d, base(), index()); };
    terminal.wait_until([&] { return bool(terminal_shows(terminal, picture())); });
    EXPECT_TRUE(terminal_shows(terminal, picture()));
    EXPECT_EQ(terminal.text_at(52, 7, 27), std::string(27, ' ')) << "no prompt is left";
    EXPECT_FALSE(terminal.cursor_visible());

    terminal.press(TerminalKey::Escape);
    EXPECT_TRUE(terminal.wait_until([&] { return terminal.cell(11, 7).bg == 1; }))
        << terminal.screen_text();
}

}  // namespace
