// The real binary in a pseudo-terminal, read back through libvterm: one repetition each of
// indirect register addressing (menu item 2) and indexed register addressing (menu item 3). Every
// key is sent only once the screen shows that the program waits for it. Positions in the pictures
// are window positions; the checker places them on the terminal (window (1, 1) is (2, 2)).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_screens.h"
#include "tests/support/demo_terminal.h"
#include "tests/support/e2e_session.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_expectations.h"

namespace {

TEST(IndirectIndexedEndToEnd, IndirectAddressingOneRepetition) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(start_item(t, 2, 34, 7)) << t.screen_text();
    // The tables' digits read off the terminal, so that their colours are checked too; they stay
    // through the repetition.
    const TableDigits registers = shown_table(t, 21, 14, 8, 4);
    const TableDigits memory = shown_table(t, 68, 6, 16, 4);
    EXPECT_TRUE(terminal_shows(t, indirect_entry(registers, memory)));

    const std::string code = "101";
    ASSERT_TRUE(type_code(t, code, 34, 7)) << t.screen_text();
    EXPECT_TRUE(press_until_shown(t, "\r", indirect_result(registers, memory, code)));
    EXPECT_FALSE(t.cursor_visible());

    ASSERT_TRUE(press_until(t, "\x1b", [&] { return menu_with_bar_on(t, 1); })) << t.screen_text();
}

TEST(IndirectIndexedEndToEnd, IndexedAddressingOneRepetition) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(start_item(t, 3, 34, 7)) << t.screen_text();
    const TableDigits registers = shown_table(t, 27, 14, 8, 3);
    EXPECT_TRUE(terminal_shows(t, indexed_entry(registers)));

    const std::string x = "110", base = "011";
    ASSERT_TRUE(type_code(t, x, 34, 7)) << t.screen_text();
    EXPECT_TRUE(press_until_shown(t, "\r", indexed_base_entry(registers, x)));
    EXPECT_TRUE(t.wait_until([&] { return cursor_at(t, 40, 7); }));

    ASSERT_TRUE(type_code(t, base, 40, 7)) << t.screen_text();
    EXPECT_TRUE(press_until_shown(t, "\r", indexed_result(registers, x, base)));
    EXPECT_FALSE(t.cursor_visible());

    ASSERT_TRUE(press_until(t, "\x1b", [&] { return menu_with_bar_on(t, 1); })) << t.screen_text();
}

}  // namespace
