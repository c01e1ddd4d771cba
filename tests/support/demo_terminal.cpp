/*
 * Drives the program through its terminal one key at a time, each followed by a wait on the
 * screen, so that a later key never depends on a screen not yet drawn. The waits are built from
 * small readings of text, cursor and menu bar, which take window positions and add 1 to reach
 * terminal positions. A run goes through start_item to the first field, then type_code for each
 * code and press_until_shown for the keys that lead to a picture.
 */
#include "tests/support/demo_terminal.h"

#include "shell/menu.h"
#include "tests/support/e2e_session.h"

std::string shown_at(const PtyTerminal& terminal, int column, int row, int length) {
    return terminal.text_at(column + 1, row + 1, length);
}

TableDigits shown_table(const PtyTerminal& terminal, int column, int first_row, int rows,
                        int width) {
    TableDigits table;
    for (int row = first_row; row < first_row + rows; ++row) {
        table.push_back(shown_at(terminal, column, row, width));
        // The check does not stop the test, so the remaining rows are still read and the table
        // keeps its full number of rows.
        EXPECT_EQ(table.back().find_first_not_of("01"), std::string::npos)
            << "window (" << column << ", " << row << ") reads \"" << table.back() << "\"\n"
            << terminal.screen_text();
    }
    return table;
}

bool cursor_at(const PtyTerminal& terminal, int column, int row) {
    return terminal.cursor_visible() && terminal.cursor_column() == column + 1 &&
           terminal.cursor_row() == row + 1;
}

bool bar_on(const PtyTerminal& terminal, int item) {
    return terminal.cell(MenuColumn + 1, menu_row(static_cast<std::uint8_t>(item)) + 1).bg == 1;
}

bool menu_with_bar_on(const PtyTerminal& terminal, int item) {
    if (!terminal.screen_contains("Меню")) return false;
    // Every item is checked, so a half-redrawn menu with two bars is refused: with `item` 2, a bar
    // still standing on 1 returns false.
    for (int shown = 1; shown <= MethodCount; ++shown)
        if (bar_on(terminal, shown) != (shown == item)) return false;
    return true;
}

bool press_until(PtyTerminal& terminal, std::string_view key, const std::function<bool()>& ready) {
    // `ready` must be false before the key is sent, or its holding says nothing about the key.
    terminal.send(key);
    return terminal.wait_until(ready);
}

testing::AssertionResult press_until_shown(PtyTerminal& terminal, std::string_view key,
                                           const ScreenPicture& picture) {
    // The wait's own result is dropped: comparing once more returns the differences if the picture
    // never came.
    press_until(terminal, key, [&] { return bool(terminal_shows(terminal, picture)); });
    return terminal_shows(terminal, picture);
}

bool open_item(PtyTerminal& terminal, int item, int field_column, int field_row) {
    // Down as the terminal encodes it in the cursor key mode the program has set.
    for (int next = 2; next <= item; ++next) {
        terminal.press(TerminalKey::Down);
        if (!terminal.wait_until([&] { return bar_on(terminal, next); })) return false;
    }
    return press_until(terminal, "\r",
                       [&] { return cursor_at(terminal, field_column, field_row); });
}

bool start_item(PtyTerminal& terminal, int item, int field_column, int field_row) {
    return pass_to_menu(terminal) && open_item(terminal, item, field_column, field_row);
}

bool type_code(PtyTerminal& terminal, std::string_view code, int column, int row) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        int at = column + static_cast<int>(i);
        // With "101" at column 10, the cursor must stand at 11 and then 12, and be hidden after
        // the third digit.
        bool last = i + 1 == code.size();
        bool typed = press_until(terminal, code.substr(i, 1), [&] {
            return shown_at(terminal, at, row, 1) == code.substr(i, 1) &&
                   (last ? !terminal.cursor_visible() : cursor_at(terminal, at + 1, row));
        });
        if (!typed) return false;
    }
    return true;
}
