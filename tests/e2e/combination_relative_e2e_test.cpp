// The real binary in a pseudo-terminal, read back through libvterm: one repetition of relative
// addressing by combination (menu item 4) and one of relative-indexed addressing (menu item 5).
// Each key is sent only once the screen shows that the program has handled the one before, since
// the program discards keys typed ahead. Positions in the pictures are window positions; the
// terminal shows window (1, 1) at its (2, 2).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_screens.h"
#include "tests/support/demo_terminal.h"
#include "tests/support/e2e_session.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_expectations.h"

namespace {

TEST(CombinationEndToEnd, OneRepetitionShowsThePanelInTextAndColour) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(start_item(terminal, 4, 34, 7)) << terminal.screen_text();
    // The base registers read off their table: they stay through the repetition.
    const TableDigits base_registers = shown_table(terminal, 19, 14, 8, 7);
    for (const std::string& base : base_registers)
        EXPECT_EQ(base.substr(4), "000");
    EXPECT_TRUE(terminal_shows(terminal, combination_entry(base_registers)));

    const std::string b = "110", d = "101";
    ASSERT_TRUE(type_code(terminal, b, 34, 7)) << terminal.screen_text();
    EXPECT_TRUE(
        press_until_shown(terminal, "\r", combination_displacement_entry(base_registers, b)));
    ASSERT_TRUE(terminal.wait_until([&] { return cursor_at(terminal, 40, 7); }))
        << terminal.screen_text();
    ASSERT_TRUE(type_code(terminal, d, 40, 7)) << terminal.screen_text();
    EXPECT_TRUE(press_until_shown(terminal, "\r", combination_result(base_registers, b, d)));
    EXPECT_EQ(terminal.cell(73, 11).ch, U'▲');  // window (72, 10): the byte 0x1E
    EXPECT_EQ(terminal.text_at(48, 8, 4), "    ") << "the prompt is wiped";
    EXPECT_FALSE(terminal.cursor_visible());

    terminal.press(TerminalKey::Escape);
    EXPECT_TRUE(terminal.wait_until([&] { return menu_with_bar_on(terminal, 1); }))
        << terminal.screen_text();
}

TEST(RelativeIndexedEndToEnd, OneRepetitionShowsTheAdderInTextAndColour) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(start_item(terminal, 5, 34, 6)) << terminal.screen_text();
    const TableDigits base_registers = shown_table(terminal, 19, 14, 8, 4);
    const TableDigits index_registers = shown_table(terminal, 46, 14, 8, 4);
    EXPECT_TRUE(terminal_shows(terminal, relative_indexed_entry(base_registers, index_registers)));

    // B and X both 010: the third row of each table.
    const std::string b = "010", x = "010", d = "111";
    ASSERT_TRUE(type_code(terminal, b, 34, 6)) << terminal.screen_text();
    // The X prompt ends in the window's last column, the terminal's column 79.
    EXPECT_TRUE(press_until_shown(
        terminal, "\r", relative_indexed_index_entry(base_registers, index_registers, b)));
    EXPECT_EQ(terminal.cell(80, 7).ch, U'│') << "the frame stays";
    EXPECT_EQ(terminal.text_at(21, 2, 4), "┌───") << "nothing scrolled";
    ASSERT_TRUE(terminal.wait_until([&] { return cursor_at(terminal, 40, 6); }))
        << terminal.screen_text();
    ASSERT_TRUE(type_code(terminal, x, 40, 6)) << terminal.screen_text();
    EXPECT_TRUE(press_until_shown(
        terminal, "\r",
        relative_indexed_displacement_entry(base_registers, index_registers, b, x)));
    EXPECT_EQ(terminal.text_at(53, 7, 27), "<< введите смещение D      ")
        << "the tail of the X prompt is wiped";
    ASSERT_TRUE(terminal.wait_until([&] { return cursor_at(terminal, 46, 6); }))
        << terminal.screen_text();
    ASSERT_TRUE(type_code(terminal, d, 46, 6)) << terminal.screen_text();
    EXPECT_TRUE(press_until_shown(
        terminal, "\r", relative_indexed_result(base_registers, index_registers, b, x, d)));
    EXPECT_EQ(terminal.text_at(52, 7, 27), std::string(27, ' ')) << "no prompt is left";
    EXPECT_FALSE(terminal.cursor_visible());

    terminal.press(TerminalKey::Escape);
    EXPECT_TRUE(terminal.wait_until([&] { return menu_with_bar_on(terminal, 1); }))
        << terminal.screen_text();
}

}  // namespace
