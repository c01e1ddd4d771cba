// The real binary in a pseudo-terminal, read back through libvterm: the frame and the menu, the
// bar moved by both forms of the cursor keys, the exit paths and a terminal one row short. The
// screens are those of tests/expectations/screens.json.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e_session.h"
#include "tests/support/expected_screens.h"
#include "tests/support/named_cases.h"

namespace {

using named_cases::PrintTo;

// Row 25 is never drawn: blank, in the terminal's default background.
void expect_row_25_untouched(const PtyTerminal& t) {
    for (int column = 1; column <= 80; ++column)
        EXPECT_EQ(t.cell(column, 25).ch, U' ') << column;
    EXPECT_TRUE(t.cell(1, 25).bg_default);
}

class MenuEndToEnd : public ::testing::Test {
  protected:
    PtyTerminal terminal{program_options()};
    void SetUp() override { ASSERT_TRUE(pass_to_menu(terminal)) << terminal.screen_text(); }
    void expect_terminal_given_back() {
        EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
        EXPECT_TRUE(terminal.cursor_visible());
    }
};

TEST_F(MenuEndToEnd, FrameAndMenuInTextAndColour) {
    EXPECT_TRUE(terminal_shows(terminal, "menu"));
    expect_row_25_untouched(terminal);
    // No alternate screen: the picture stays where it is drawn.
    EXPECT_EQ(terminal.raw_output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(terminal.raw_output().find("\x1b[?47h"), std::string::npos);
}

TEST_F(MenuEndToEnd, UpAndDownMoveTheBarWithWrapAround) {
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[B"));
    EXPECT_TRUE(terminal_shows(terminal, "menu, bar on item 2"));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1bOA"));  // application cursor mode's Up
    EXPECT_TRUE(terminal_shows(terminal, "menu"));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[A"));
    EXPECT_TRUE(terminal_shows(terminal, "menu, bar on item 5"));
}

struct AltXForm {
    const char* name;
    const char* bytes;
};

class AltXForms : public ::testing::TestWithParam<AltXForm> {};

TEST_P(AltXForms, AltXThenYExitsWithCodeOneAndGivesTheTerminalBack) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(pass_to_menu(terminal));
    ASSERT_TRUE(send_and_wait_for_change(terminal, GetParam().bytes));
    EXPECT_TRUE(terminal_shows(terminal, "menu asking to exit"));
    terminal.send("y");
    EXPECT_EQ(terminal.wait_exit(), 1);
    EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
    EXPECT_TRUE(terminal_shows(terminal, "cleared"));
}

// ESC x, the 8-bit meta byte, and xterm's default form (the byte as the UTF-8 character "ø").
INSTANTIATE_TEST_SUITE_P(Forms, AltXForms,
                         ::testing::Values(AltXForm{"EscX", "\x1bx"}, AltXForm{"MetaByte", "\xf8"},
                                           AltXForm{"Utf8OSlash", "\xc3\xb8"}),
                         named_cases::CaseName());

TEST_F(MenuEndToEnd, AnyOtherAnswerErasesThePrompt) {
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[B"));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1bx"));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "Y"));
    EXPECT_TRUE(terminal_shows(terminal, "menu, bar on item 2"));
    EXPECT_TRUE(terminal.running());
}

TEST_F(MenuEndToEnd, CtrlCWritesCaretCAndExits255LeavingThePicture) {
    terminal.press(U'c', KeyModifiers{.ctrl = true});
    EXPECT_EQ(terminal.wait_exit(), 255);
    expect_terminal_given_back();
    // The picture stays, "^C" on the bar; the shell's prompt starts below it, in column 1 of
    // row 25.
    EXPECT_TRUE(terminal_shows(terminal, "menu after Ctrl+C"));
}

TEST(TerminalSizes, An80x24TerminalShowsAllButRow25) {
    PtyTerminal terminal{program_options(80, 24)};
    ASSERT_TRUE(pass_to_menu(terminal));
    // The whole menu with its frame: nothing scrolled the terminal.
    EXPECT_TRUE(terminal_shows(terminal, "menu"));
}

}  // namespace
