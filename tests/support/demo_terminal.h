// The steps of an end-to-end run of a demonstration on the real binary: from the menu into an
// item, a code typed digit by digit, a key pressed and its screen awaited, the tables read off the
// terminal. Every key is sent only once the screen shows the program has handled the one before,
// since the program discards keys typed ahead. Positions are window positions: the terminal shows
// window (1, 1) at its (2, 2).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "tests/support/demo_screens.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_expectations.h"

// The text on the terminal at window position (column, row): the table digits are plain ASCII.
std::string shown_at(const PtyTerminal& terminal, int column, int row, int length);

// A table's data column read off the terminal: `rows` rows of `width` digits from window
// (column, first_row) down. A row that is not all binary digits fails the test.
TableDigits shown_table(const PtyTerminal& terminal, int column, int first_row, int rows,
                        int width);

// The cursor shows at window position (column, row).
bool cursor_at(const PtyTerminal& terminal, int column, int row);

// The menu's bar stands on `item`; the menu with the bar on `item` and on no other.
bool bar_on(const PtyTerminal& terminal, int item);
bool menu_with_bar_on(const PtyTerminal& terminal, int item);

// Sends one key and waits until `ready` holds: the program has drawn what the key leads to.
bool press_until(PtyTerminal& terminal, std::string_view key, const std::function<bool()>& ready);

// Sends one key and waits until the terminal shows `picture`; the comparison's result then.
testing::AssertionResult press_until_shown(PtyTerminal& terminal, std::string_view key,
                                           const ScreenPicture& picture);

// From the menu with the bar on item 1, down to `item` and into it; done when the cursor stands
// in the first field at window (field_column, field_row).
bool open_item(PtyTerminal& terminal, int item, int field_column, int field_row);
// The same from the program's start: the title page and the theory pages passed first.
bool start_item(PtyTerminal& terminal, int item, int field_column, int field_row);

// Types a code's digits into the field at window (column, row), each once the previous one shows:
// the cursor moves on after each digit but the last, and is hidden after the last.
bool type_code(PtyTerminal& terminal, std::string_view code, int column, int row);
