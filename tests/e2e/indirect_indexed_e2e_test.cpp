// The real binary in a pseudo-terminal, read back through libvterm: one repetition each of
// indirect register addressing (menu item 2) and indexed register addressing (menu item 3). Every
// key is sent only once the screen shows that the program waits for it. Positions in the pictures
// are window positions; the checker places them on the terminal (window (1, 1) is (2, 2)).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/e2e_session.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_expectations.h"

namespace {

const char* const DownKey = "\x1b[B";

// The bytes on the terminal at window position (column, row): digits and Latin letters only.
std::string shown_at(const PtyTerminal& t, int column, int row, int length) {
    return t.text_at(column + 1, row + 1, length);
}

bool cursor_at(const PtyTerminal& t, int column, int row) {
    return t.cursor_visible() && t.cursor_column() == column + 1 && t.cursor_row() == row + 1;
}

// Sends one key and waits until `ready` holds: the program has drawn what the key leads to.
bool press(PtyTerminal& t, std::string_view key, const std::function<bool()>& ready) {
    t.send(key);
    return t.wait_until(ready);
}

bool bar_on(const PtyTerminal& t, int item) {
    return t.cell(11, 5 + 2 * item).bg == 1;
}

bool menu_with_bar_on_item_1(const PtyTerminal& t) {
    return t.screen_contains("Меню") && bar_on(t, 1) && !bar_on(t, 2) && !bar_on(t, 3);
}

// From the menu with the bar on item 1, down to `item` and into it; ready when the cursor stands
// in the first field (window (34, 7)).
bool open_item(PtyTerminal& t, int item) {
    for (int next = 2; next <= item; ++next)
        if (!press(t, DownKey, [&] { return bar_on(t, next); })) return false;
    return press(t, "\r", [&] { return cursor_at(t, 34, 7); });
}

// Types three digits into the field at window (column, 7), each once the previous one shows: the
// cursor moves on after the first two and is hidden after the third.
bool type_digits(PtyTerminal& t, std::string_view code, int column) {
    for (int i = 0; i < 3; ++i) {
        bool typed = press(t, code.substr(std::size_t(i), 1), [&] {
            return shown_at(t, column + i, 7, 1) == code.substr(std::size_t(i), 1) &&
                   (i < 2 ? cursor_at(t, column + i + 1, 7) : !t.cursor_visible());
        });
        if (!typed) return false;
    }
    return true;
}

// The fixed parts of a demonstration's screen, and the table digits read from the terminal (so
// that their colours are checked too).
ScreenPicture indirect_entry_screen(const PtyTerminal& t) {
    ScreenPicture picture = {
        {"┌─────────────────────┐"_cp, 27, 2, 14, 0},
        {"│ КОСВЕННАЯ АДРЕСАЦИЯ │"_cp, 27, 3, 14, 0},
        {"└─────────────────────┘"_cp, 27, 4, 14, 0},
        {"Регистр команд:"_cp, 5, 7, 5, 0},
        {"╔═════╦════╦═════╗"_cp, 21, 6, 15, 5},
        {"║ КОп ║ ПА ║     ║"_cp, 21, 7, 15, 5},
        {"╚═════╩════╩═════╝"_cp, 21, 8, 15, 5},
        {"<<"_cp, 40, 7, 140, 0},
        {" введите Aк"_cp, 42, 7, 12, 0},
        {"   Регистры СОЗУ    "_cp, 9, 10, 10, 0},
        {"┌───────┬──────────┐"_cp, 9, 11, 10, 0},
        {"│ Адрес │  Данные  │"_cp, 9, 12, 10, 0},
        {"├───────┼──────────┤"_cp, 9, 13, 10, 0},
        {"└───────┴──────────┘"_cp, 9, 22, 10, 0},
        {"     Ячейки ОП   "_cp, 55, 2, 10, 0},
        {"┌────────┬──────────┐"_cp, 55, 3, 10, 0},
        {"│ Адрес  │  Данные  │"_cp, 55, 4, 10, 0},
        {"├────────┼──────────┤"_cp, 55, 5, 10, 0},
        {"└────────┴──────────┘"_cp, 55, 22, 10, 0},
    };
    for (int i = 1; i <= 8; ++i) {
        picture.push_back({"│       │          │"_cp, 9, 13 + i, 10, 0});
        picture.push_back({binary_digits(i - 1, 3), 12, 13 + i, 10, 0});
        picture.push_back({shown_at(t, 21, 13 + i, 4), 21, 13 + i, 10, 0});
    }
    for (int i = 1; i <= 16; ++i) {
        picture.push_back({"│        │          │"_cp, 55, 5 + i, 10, 0});
        picture.push_back({binary_digits(i - 1, 4), 58, 5 + i, 10, 0});
        picture.push_back({shown_at(t, 68, 5 + i, 4), 68, 5 + i, 10, 0});
    }
    return picture;
}

ScreenPicture indexed_entry_screen(const PtyTerminal& t) {
    ScreenPicture picture = {
        {"┌─────────────────────┐"_cp, 27, 2, 14, 0},
        {"│ ИНДЕКСНАЯ АДРЕСАЦИЯ │"_cp, 27, 3, 14, 0},
        {"└─────────────────────┘"_cp, 27, 4, 14, 0},
        {"Регистр команд:"_cp, 5, 7, 5, 0},
        {"╔═════╦════╦═════╦═════╗"_cp, 21, 6, 15, 5},
        {"║ КОп ║ ПА ║     ║     ║"_cp, 21, 7, 15, 5},
        {"╚═════╩════╩═════╩═════╝"_cp, 21, 8, 15, 5},
        {"Индексные регистры СОЗУ   "_cp, 14, 10, 10, 0},
        {"┌───────┬──────────┐"_cp, 15, 11, 10, 0},
        {"│ Адрес │  Данные  │"_cp, 15, 12, 10, 0},
        {"├───────┼──────────┤"_cp, 15, 13, 10, 0},
        {"└───────┴──────────┘"_cp, 15, 22, 10, 0},
        {"<<"_cp, 47, 7, 140, 0},
        {" введите адрес индекса X "_cp, 49, 7, 12, 0},
    };
    for (int i = 1; i <= 8; ++i) {
        picture.push_back({"│       │          │"_cp, 15, 13 + i, 10, 0});
        picture.push_back({binary_digits(i - 1, 3), 18, 13 + i, 10, 0});
        picture.push_back({shown_at(t, 27, 13 + i, 3), 27, 13 + i, 10, 0});
    }
    return picture;
}

TEST(IndirectIndexedEndToEnd, IndirectAddressingOneRepetition) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(open_item(t, 2)) << t.screen_text();
    EXPECT_TRUE(terminal_shows(t, indirect_entry_screen(t)));

    const std::string code = "101";
    const int y1 = 5 + 14;
    const std::string contents = shown_at(t, 21, y1, 4);
    const int m = value_of_digits(contents), y2 = m + 6;
    const std::string operand = shown_at(t, 68, y2, 4);
    const std::string row7_data = shown_at(t, 68, 7, 4);
    ASSERT_TRUE(type_digits(t, code, 34)) << t.screen_text();

    ScreenPicture result = {
        {code, 34, 7, 15, 5},
        {std::string(14, ' '), 40, 7, 15, 0},
        {"Aк >>"_cp, 3, y1, 15, 0},
        {">> Aисп "_cp, 30, y1, 15, 0},
        {code, 12, y1, 14, 0},
        {contents, 21, y1, 14, 0},
        {"операнд <"_cp, 45, y2, 15, 0},
        {"< "_cp, 77, y2, 15, 0},
        {"= " + operand, 45, y2 + 1, 15, 0},
        {binary_digits(m, 4), 58, y2, 14, 0},
        {operand, 68, y2, 14, 0},
    };
    // The memory table's row 7 beside the blanked prompt stays (in yellow if it is the operand's).
    result.push_back({"│        │          │"_cp, 55, 7, 10, 0});
    result.push_back({"0001"_cp, 58, 7, y2 == 7 ? 14 : 10, 0});
    result.push_back({row7_data, 68, 7, y2 == 7 ? 14 : 10, 0});
    ASSERT_TRUE(press(t, "\r", [&] { return bool(terminal_shows(t, result)); }))
        << terminal_shows(t, result).message();
    EXPECT_FALSE(t.cursor_visible());

    ASSERT_TRUE(press(t, "\x1b", [&] { return menu_with_bar_on_item_1(t); })) << t.screen_text();
}

TEST(IndirectIndexedEndToEnd, IndexedAddressingOneRepetition) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(open_item(t, 3)) << t.screen_text();
    EXPECT_TRUE(terminal_shows(t, indexed_entry_screen(t)));

    const std::string x = "110", base = "011";
    const int y = 6 + 14;
    const std::string contents = shown_at(t, 27, y, 3);
    const std::string sum = binary_digits(value_of_digits(base) + value_of_digits(contents), 4);

    ASSERT_TRUE(type_digits(t, x, 34)) << t.screen_text();
    ScreenPicture second_prompt = {
        {x, 34, 7, 15, 5},
        {"<<"_cp, 47, 7, 140, 0},
        {" введите базовый адрес Aб "_cp, 49, 7, 12, 0},
    };
    ASSERT_TRUE(press(t, "\r", [&] {
        return cursor_at(t, 40, 7) && bool(terminal_shows(t, second_prompt));
    })) << terminal_shows(t, second_prompt).message();

    ASSERT_TRUE(type_digits(t, base, 40)) << t.screen_text();
    ScreenPicture result = {
        {x, 34, 7, 15, 5},
        {base, 40, 7, 15, 5},
        {std::string(32, ' '), 47, 7, 15, 0},
        {"X >> "_cp, 10, y, 15, 0},
        {">> (X) = " + contents, 36, y, 15, 0},
        {x, 18, y, 14, 0},
        {contents, 27, y, 14, 0},
        {"   Сумматор"_cp, 56, 7, 14, 0},
        {"┌──────┬──────┐"_cp, 56, 8, 14, 0},
        {"│ Aб   │      │"_cp, 56, 9, 14, 0},
        {"+├──────┼──────┤"_cp, 55, 10, 14, 0},
        {"│ (X)  │      │"_cp, 56, 11, 14, 0},
        {"=├──────┼──────┤"_cp, 55, 12, 14, 0},
        {"│ Aисп │      │"_cp, 56, 13, 14, 0},
        {"└──────┴──────┘"_cp, 56, 14, 14, 0},
        {base, 66, 9, 14, 0},
        {contents, 66, 11, 14, 0},
        {sum, 65, 13, 14, 0},
        {"По адресу=Aисп из ОП"_cp, 54, 16, 14, 0},
        {"извлекаектся операнд"_cp, 54, 17, 14, 0},
    };
    ASSERT_TRUE(press(t, "\r", [&] { return bool(terminal_shows(t, result)); }))
        << terminal_shows(t, result).message();
    EXPECT_FALSE(t.cursor_visible());

    ASSERT_TRUE(press(t, "\x1b", [&] { return menu_with_bar_on_item_1(t); })) << t.screen_text();
}

}  // namespace
